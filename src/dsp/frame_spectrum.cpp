/*
 * Turns windowed frames into spectra or lag values, and keeps the transform table in step with the
 * analysis length and the view. A single frame goes through taper lookup, multiplication by the
 * window and one table call that fills the caller's result. A batch takes the same path, but may
 * hand the first half of its equal-length frames to a parked worker thread. The two threads share
 * only the table, the window and the inputs, each writing to its own lane and its own results.
 */
#include "dsp/frame_spectrum.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include "travine/core/errors.h"

namespace dsp {

bool is_lag_view(SpectrumView view) {
  return view == SpectrumView::autocorrelation || view == SpectrumView::autocovariance;
}

std::int64_t transform_length(SpectrumView view, std::int64_t n) {
  return is_lag_view(view) ? 2 * n : n;
}

// A thread that runs one task at a time for the pipeline and waits for the next.
class FramePipeline::Helper {
 public:
  // The thread starts looping at once, so thread_ is declared last: the mutex, condition variables
  // and flags it uses are constructed before it.
  Helper() : thread_([this] { loop(); }) {}
  ~Helper() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // Call it again only after wait() has returned, because the running task is invoked straight
  // from task_ without the lock.
  void start(std::function<void()> task) {
    {
      std::lock_guard lock(mutex_);
      task_ = std::move(task);
      failure_ = nullptr;
    }
    wake_.notify_all();
  }
  // Waits for the task started last; its exception, if any, is thrown here.
  void wait() {
    std::unique_lock lock(mutex_);
    // task_ stays set while it runs and is emptied only afterwards, so an empty task_ means
    // finished, not merely picked up.
    done_.wait(lock, [this] { return !task_; });
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  void loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || task_; });
      // A task still pending at shutdown is run first; the loop ends on the next pass, once task_
      // is empty.
      if (!task_) return;  // stopping with nothing to do
      lock.unlock();
      std::exception_ptr failure;
      try {
        task_();
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      failure_ = failure;
      task_ = nullptr;
      done_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::function<void()> task_;
  std::exception_ptr failure_;
  bool stopping_ = false;
  std::thread thread_;
};

// Defined here, where Helper is a complete type, as the unique_ptr to it requires for deletion.
FramePipeline::~FramePipeline() = default;
FramePipeline::FramePipeline(FramePipeline&&) noexcept = default;
FramePipeline& FramePipeline::operator=(FramePipeline&&) noexcept = default;

FramePipeline::FramePipeline(std::int64_t n, SpectrumView view, std::string_view window_kind)
    : n_(n), view_(view) {
  if (!is_power_of_two(n) || n < MIN_FFT_LENGTH || n > MAX_FFT_LENGTH) {
    throw Travine::InvalidValueError("FramePipeline: N must be a power of two from " +
                                     std::to_string(MIN_FFT_LENGTH) + " to " +
                                     std::to_string(MAX_FFT_LENGTH) + ", got " + std::to_string(n));
  }
  windows_.set_kind(window_kind);
  rebuild_table_if_needed();
}

void FramePipeline::rebuild_table_if_needed() {
  const std::int64_t length = transform_length(view_, n_);
  if (table_ && table_->n() == length) return;
  // The new table is built before the old one is released, so a throwing constructor leaves table_
  // and the count as they were.
  table_ = std::make_unique<FftLookupTable>(length);
  ++table_builds_;
}

void FramePipeline::set_length(std::int64_t n) {
  if (n == n_) return;
  const std::int64_t previous = n_;
  n_ = n;
  // A length the table refuses, such as 1000, throws before table_ is replaced; putting n_ back
  // keeps the two matched.
  try {
    rebuild_table_if_needed();
  } catch (...) {
    n_ = previous;
    throw;
  }
}

void FramePipeline::set_view(SpectrumView view) {
  view_ = view;
  rebuild_table_if_needed();
}

bool FramePipeline::set_window_kind(std::string_view kind) {
  const std::string before = windows_.kind();
  windows_.set_kind(kind);
  // Compared after selection, so the name actually in use decides, not the one requested.
  if (windows_.kind() == before) return false;
  // A window of the new kind could land at the old address, and taper() would then not count it as
  // a build.
  last_taper_ = nullptr;
  return true;
}

const std::vector<double>* FramePipeline::taper(std::int64_t length, TaperFailure on_failure) {
  try {
    const std::vector<double>& window = windows_.samples(length);
    // A build is recognised by a change in the address of the samples.
    if (window.data() != last_taper_) {
      last_taper_ = window.data();
      ++taper_builds_;
    }
    return &window;
  } catch (const Travine::TravineError&) {
    if (on_failure == TaperFailure::propagate) throw;
    return nullptr;
  }
}

void FramePipeline::compute(std::span<const double> frame, FrameSpectrum& out,
                            TaperFailure on_failure) {
  const std::vector<double>* window =
      taper(static_cast<std::int64_t>(used_length(frame)), on_failure);
  compute_in(window, frame, out, lane_);
}

void FramePipeline::compute_all(std::span<const std::span<const double>> frames,
                                std::span<FrameSpectrum* const> outs, TaperFailure on_failure) {
  const std::size_t frame_count = std::min(frames.size(), outs.size());
  // The frames of the first frame's length (all but a last short one, as a rule) share its taper
  // and are split between the two threads; any others follow one by one.
  std::vector<std::size_t> shared, others;
  for (std::size_t i = 0; i < frame_count; ++i) {
    (used_length(frames[i]) == used_length(frames[0]) ? shared : others).push_back(i);
  }
  // Below about 64 k transform points in all, waking a thread costs more than it saves.
  const bool split =
      shared.size() >= 2 && static_cast<std::int64_t>(shared.size()) * table_->n() >= (1 << 16);
  if (!shared.empty()) {
    // Fetched once, before the helper starts, so the window cache is touched by the calling thread
    // alone.
    const std::vector<double>* window =
        taper(static_cast<std::int64_t>(used_length(frames[shared[0]])), on_failure);
    // With 5 shared frames the helper takes the first 2 and this thread the other 3; without a
    // split, half is 0 and this thread takes them all.
    const std::size_t half = split ? shared.size() / 2 : 0;
    if (split) {
      if (!helper_) helper_ = std::make_unique<Helper>();
      helper_->start([&, window, half] {
        for (std::size_t j = 0; j < half; ++j) {
          compute_in(window, frames[shared[j]], *outs[shared[j]], helper_lane_);
        }
      });
    }
    // An exception here must not unwind yet: the helper's task refers to this call's locals. If
    // both threads fail, the helper's exception is the one thrown.
    std::exception_ptr failure;
    try {
      for (std::size_t j = half; j < shared.size(); ++j) {
        compute_in(window, frames[shared[j]], *outs[shared[j]], lane_);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (split) helper_->wait();  // before anything it reads can go away
    if (failure) std::rethrow_exception(failure);
  }
  for (const std::size_t i : others) compute(frames[i], *outs[i], on_failure);
}

void FramePipeline::compute_in(const std::vector<double>* window, std::span<const double> frame,
                               FrameSpectrum& out, Lane& lane) const {
  const std::size_t count = used_length(frame);
  out.rectangular_taper = window == nullptr;
  std::vector<double>& tapered = lane.tapered;
  tapered.resize(count);
  for (std::size_t i = 0; i < count; ++i) tapered[i] = window ? frame[i] * (*window)[i] : frame[i];

  const FftLookupTable& table = *table_;
  switch (view_) {
    case SpectrumView::autocorrelation:
    case SpectrumView::autocovariance:
      // At most N samples in a 2N-point table leave at least N zeros, so no lag below N wraps
      // round. With N = 4, lag 3 would mix with lag 8 − 3 = 5, which is zero for 4 samples.
      table.autocorrelation_into(tapered, n_, view_ == SpectrumView::autocovariance, lane.work,
                                 out.values);
      // The caller may reuse a result that still holds phases from a magnitude_phase view.
      out.phase.clear();
      break;
    case SpectrumView::periodogram:
      table.periodogram_into(tapered, lane.work, out.values);
      out.phase.clear();
      break;
    case SpectrumView::magnitude_phase:
      table.magnitude_phase_into(tapered, lane.work, out.values, out.phase);
      break;
    case SpectrumView::magnitude:
      table.magnitude_into(tapered, lane.work, out.values);
      out.phase.clear();
      break;
  }
}

}  // namespace dsp
