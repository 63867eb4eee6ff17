#include "dsp/real_dft.h"

#include <fftw3.h>

#include <map>
#include <new>
#include <string>

#include "dsp/fftw_planner_internal.h"
#include "travine/core/errors.h"

namespace dsp {

std::mutex& fftw_planner_mutex() {
  static std::mutex mutex;
  return mutex;
}

namespace {

struct FftwDeleter {
  void operator()(void* p) const { fftw_free(p); }
};
template <typename T>
using FftwArray = std::unique_ptr<T[], FftwDeleter>;

template <typename T>
FftwArray<T> fftw_array(std::size_t count) {
  auto* p = static_cast<T*>(fftw_malloc(sizeof(T) * (count == 0 ? 1 : count)));
  if (p == nullptr) throw std::bad_alloc();
  return FftwArray<T>(p);
}

}  // namespace

// Plans live as long as the process: a program uses a handful of lengths, and a plan's memory is
// small beside the frames it transforms.
struct RealDft::Plan {
  fftw_plan plan = nullptr;
};

RealDft::RealDft(std::int64_t n) : n_(n) {
  if (n < 1 || n > (std::int64_t{1} << 30)) {
    throw Travine::InvalidValueError("a real DFT needs from 1 to 2^30 samples, got " +
                                     std::to_string(n));
  }
  // Never destroyed, so the plans stay reachable until the process ends.
  static auto* const plans = new std::map<std::int64_t, std::shared_ptr<const Plan>>;
  std::lock_guard lock(fftw_planner_mutex());
  std::shared_ptr<const Plan>& cached = (*plans)[n];
  if (!cached) {
    // Planned on buffers of fftw_malloc's alignment, which every Workspace's buffers share, so
    // the plan may run on any of them.
    FftwArray<double> in = fftw_array<double>(static_cast<std::size_t>(n));
    FftwArray<fftw_complex> out = fftw_array<fftw_complex>(static_cast<std::size_t>(n / 2 + 1));
    auto plan = std::make_shared<Plan>();
    plan->plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in.get(), out.get(), FFTW_ESTIMATE);
    if (plan->plan == nullptr) throw std::bad_alloc();
    cached = std::move(plan);
  }
  plan_ = cached;
}

struct RealDft::Workspace::Buffers {
  fftw_plan plan;
  std::int64_t n;
  FftwArray<double> in;
  FftwArray<fftw_complex> out;
};

RealDft::Workspace::Workspace(const RealDft& dft)
    : buffers_(std::make_unique<Buffers>(
          Buffers{dft.plan_->plan, dft.n_, fftw_array<double>(static_cast<std::size_t>(dft.n_)),
                  fftw_array<fftw_complex>(static_cast<std::size_t>(dft.bins()))})) {}

RealDft::Workspace::~Workspace() = default;
RealDft::Workspace::Workspace(Workspace&&) noexcept = default;
RealDft::Workspace& RealDft::Workspace::operator=(Workspace&&) noexcept = default;

std::span<double> RealDft::Workspace::input() {
  return {buffers_->in.get(), static_cast<std::size_t>(buffers_->n)};
}

void RealDft::Workspace::power(std::span<double> out) {
  fftw_execute_dft_r2c(buffers_->plan, buffers_->in.get(), buffers_->out.get());
  const fftw_complex* x = buffers_->out.get();
  const std::size_t bins = static_cast<std::size_t>(buffers_->n / 2 + 1);
  for (std::size_t k = 0; k < bins && k < out.size(); ++k) {
    out[k] = x[k][0] * x[k][0] + x[k][1] * x[k][1];
  }
}

}  // namespace dsp
