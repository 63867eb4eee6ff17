#include "dsp/short_time_spectrum.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "dsp/signal_windows.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace dsp {

namespace {

// Below this many transform points in all, starting a thread costs more than it saves.
constexpr std::int64_t MIN_POINTS_TO_SPLIT = 1 << 16;
// A lane reads the samples of consecutive overlapping frames in blocks of up to this many samples
// (or one frame, when frames are longer), so each sample is converted about once.
constexpr std::int64_t READ_BLOCK = 1 << 16;

std::vector<double> catalogue_window(std::int64_t n, std::string_view kind) {
  if (!window_builder(kind)) {
    std::vector<std::string> kinds;
    for (const WindowType& type : WINDOW_TYPES) kinds.emplace_back(type.key);
    throw Travine::InvalidValueError("unknown window kind " +
                                     Travine::quoted_form(std::string(kind)) +
                                     "; kinds: " + Travine::list_form(kinds));
  }
  DftWindowCache cache;
  cache.set_kind(kind);
  return cache.samples(n);
}

// ⌈a / b⌉ for b > 0 and any sign of a.
std::int64_t ceil_div(std::int64_t a, std::int64_t b) {
  const std::int64_t q = a / b;
  return (a % b != 0 && a > 0) ? q + 1 : q;
}

void check_frame_and_hop(std::int64_t frame, std::int64_t hop) {
  if (frame < 1 || hop < 1) {
    throw Travine::InvalidValueError("frames need a length and a hop of at least 1 sample, got " +
                                     std::to_string(frame) + " and " + std::to_string(hop));
  }
}

}  // namespace

std::vector<double> one_sided_frequencies(std::int64_t n, double fs) {
  std::vector<double> frequency(static_cast<std::size_t>(n / 2 + 1));
  for (std::size_t k = 0; k < frequency.size(); ++k) {
    frequency[k] = static_cast<double>(k) * fs / static_cast<double>(n);
  }
  return frequency;
}

namespace {

// 10·log10(p + 1e-300) for a finite p ≥ 0, without branches so that a loop over it vectorises:
// p + 1e-300 = m·2^e with m in [√½, √2), ln m = 2·atanh(s) with s = (m − 1)/(m + 1), |s| < 0.172,
// summed to s^17 (the next term is below 1e-15 of the sum).
double finite_power_to_decibels(double power) {
  const auto bits = std::bit_cast<std::uint64_t>(power + 1e-300);
  constexpr std::uint64_t SQRT_HALF_BITS = 0x3FE6A09E667F3BCDull;
  const std::uint64_t shifted = bits - SQRT_HALF_BITS;
  // The exponent e as a double: its 12 bits (offset by 1024) under the bits of 2^52.
  const double e = std::bit_cast<double>(((shifted + (std::uint64_t{1024} << 52)) >> 52) |
                                         0x4330000000000000ull) -
                   (4503599627370496.0 + 1024.0);
  const double m = std::bit_cast<double>(bits - (shifted & (std::uint64_t{0xFFF} << 52)));
  const double s = (m - 1.0) / (m + 1.0);
  const double s2 = s * s;
  const double series =
      1.0 + s2 * (1.0 / 3 +
                  s2 * (1.0 / 5 +
                        s2 * (1.0 / 7 +
                              s2 * (1.0 / 9 +
                                    s2 * (1.0 / 11 +
                                          s2 * (1.0 / 13 + s2 * (1.0 / 15 + s2 * (1.0 / 17))))))));
  constexpr double TEN_OVER_LN_10 = 4.3429448190325182765;
  constexpr double LN_2 = 0.69314718055994530942;
  return TEN_OVER_LN_10 * (2.0 * s * series + e * LN_2);
}

bool finite_and_not_negative(double power) {
  return power >= 0.0 && power <= std::numeric_limits<double>::max();
}

// The conversion loop is compiled once more for the x86-64 levels with 256- and 512-bit vectors and
// FMA, picked when the program starts by what the processor offers: 4 to 8 times the speed of the
// 128-bit baseline on a spectrogram's millions of values.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KESTRION_WIDE_VECTOR_CLONES \
  __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define KESTRION_WIDE_VECTOR_CLONES
#endif

// True when every value is finite and not negative, tested on the bits so that the loop vectorises:
// a set sign bit, or a carry into it from adding one to the exponent field (all ones for ∞ and
// NaN), marks the others.
KESTRION_WIDE_VECTOR_CLONES bool all_finite_powers(const double* powers, std::size_t count) {
  std::uint64_t marks = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto bits = std::bit_cast<std::uint64_t>(powers[i]);
    marks |= bits | (bits + (std::uint64_t{1} << 52));
  }
  return (marks >> 63) == 0;
}

KESTRION_WIDE_VECTOR_CLONES void finite_powers_to_decibels(double* powers, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) powers[i] = finite_power_to_decibels(powers[i]);
}

}  // namespace

double power_to_decibels(double power) {
  return finite_and_not_negative(power) ? finite_power_to_decibels(power)
                                        : 10.0 * std::log10(power);
}

void power_to_decibels(std::span<double> powers) {
  if (all_finite_powers(powers.data(), powers.size())) {
    finite_powers_to_decibels(powers.data(), powers.size());
  } else {
    for (double& p : powers) p = power_to_decibels(p);
  }
}

int default_thread_count() {
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
}

std::vector<std::int64_t> every_frame_start(std::int64_t length, std::int64_t frame,
                                            std::int64_t hop) {
  check_frame_and_hop(frame, hop);
  if (length < frame) return {};
  std::vector<std::int64_t> starts(static_cast<std::size_t>((length - frame) / hop + 1));
  for (std::size_t k = 0; k < starts.size(); ++k) starts[k] = static_cast<std::int64_t>(k) * hop;
  return starts;
}

FramePlacement view_frame_starts(std::int64_t length, std::int64_t frame, std::int64_t hop,
                                 std::int64_t view_first, std::int64_t view_last,
                                 std::int64_t columns) {
  check_frame_and_hop(frame, hop);
  FramePlacement placement;
  if (length < frame || view_last <= view_first || columns < 1) return placement;
  // Grid frame k has its centre k·hop + frame/2 in [first, last) when
  // 2·first − frame ≤ 2·k·hop < 2·last − frame.
  const std::int64_t k_first = std::max<std::int64_t>(0, ceil_div(2 * view_first - frame, 2 * hop));
  const std::int64_t k_end =
      std::min<std::int64_t>((length - frame) / hop + 1, ceil_div(2 * view_last - frame, 2 * hop));
  const std::int64_t grid_frames = std::max<std::int64_t>(0, k_end - k_first);
  if (grid_frames <= columns) {
    placement.starts.resize(static_cast<std::size_t>(grid_frames));
    for (std::int64_t k = 0; k < grid_frames; ++k) {
      placement.starts[static_cast<std::size_t>(k)] = (k_first + k) * hop;
    }
    return placement;
  }
  placement.one_per_column = true;
  placement.starts.resize(static_cast<std::size_t>(columns));
  const double span = static_cast<double>(view_last - view_first);
  const double half_frame = static_cast<double>(frame) / 2.0;
  for (std::int64_t c = 0; c < columns; ++c) {
    const double centre = static_cast<double>(view_first) +
                          (static_cast<double>(c) + 0.5) * span / static_cast<double>(columns);
    const auto start = static_cast<std::int64_t>(std::floor(centre - half_frame + 0.5));
    placement.starts[static_cast<std::size_t>(c)] =
        std::clamp<std::int64_t>(start, 0, length - frame);
  }
  return placement;
}

ShortTimeSpectrum::ShortTimeSpectrum(std::int64_t frame_length, std::string_view window_kind)
    : dft_(frame_length),
      window_kind_(window_kind),
      window_(catalogue_window(frame_length, window_kind)) {}

std::vector<double> ShortTimeSpectrum::bin_factors(PowerScaling scaling, double fs) const {
  if (!std::isfinite(fs) || fs <= 0.0) {
    throw Travine::InvalidValueError("the sampling frequency must be finite and positive, got " +
                                     Travine::number_form(fs));
  }
  double sum = 0.0;
  double energy = 0.0;
  for (const double w : window_) {
    sum += w;
    energy += w * w;
  }
  const double denominator = scaling == PowerScaling::density ? fs * energy : sum * sum;
  if (denominator == 0.0) {
    throw Travine::InvalidValueError(
        "the " + std::string(window_label(window_kind_)) + " window of " +
        std::to_string(frame_length()) + " samples has " +
        (scaling == PowerScaling::density ? "no energy" : "a sum of 0") +
        ", so its power cannot be scaled");
  }
  const double scale = 1.0 / denominator;
  std::vector<double> factors(static_cast<std::size_t>(bins()), 2.0 * scale);
  factors.front() = scale;
  if (frame_length() % 2 == 0) factors.back() = scale;  // the Nyquist bin has no mirror either
  return factors;
}

int ShortTimeSpectrum::lanes_for(std::size_t frames, int threads) const {
  if (threads <= 0) threads = default_thread_count();
  if (static_cast<std::int64_t>(frames) * frame_length() < MIN_POINTS_TO_SPLIT) return 1;
  return static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(threads), frames));
}

bool ShortTimeSpectrum::for_each_frame(const SampleSource& source,
                                       std::span<const std::int64_t> starts, int threads,
                                       const FrameConsumer& take, std::stop_token stop) const {
  const std::int64_t n = frame_length();
  for (const std::int64_t start : starts) {
    if (start < 0 || start > source.length - n) {
      throw Travine::InvalidValueError("a frame of " + std::to_string(n) + " samples from " +
                                       std::to_string(start) + " leaves the " +
                                       std::to_string(source.length) + " samples");
    }
  }
  const int lanes = lanes_for(starts.size(), threads);
  std::atomic<bool> stopped{false};
  std::atomic<bool> failed{false};
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(lanes));

  const auto run_lane = [&](int lane) {
    const std::size_t begin =
        starts.size() * static_cast<std::size_t>(lane) / static_cast<std::size_t>(lanes);
    const std::size_t end =
        starts.size() * static_cast<std::size_t>(lane + 1) / static_cast<std::size_t>(lanes);
    try {
      RealDft::Workspace work(dft_);
      std::vector<double> power(static_cast<std::size_t>(bins()));
      std::vector<double> block;
      std::int64_t block_first = 0;
      std::int64_t block_end = 0;
      const std::int64_t max_block = std::max(n, READ_BLOCK);
      for (std::size_t i = begin; i < end; ++i) {
        if (stop.stop_requested() || failed.load(std::memory_order_relaxed)) {
          stopped = true;
          return;
        }
        const std::int64_t s = starts[i];
        if (s < block_first || s + n > block_end) {
          // One read for this frame and the following ones that overlap or touch it.
          std::int64_t extent = s + n;
          for (std::size_t j = i + 1; j < end; ++j) {
            const std::int64_t t = starts[j];
            if (t < s || t > extent || t + n - s > max_block) break;
            extent = std::max(extent, t + n);
          }
          block.resize(static_cast<std::size_t>(extent - s));
          source.read(s, extent - s, block.data());
          block_first = s;
          block_end = extent;
        }
        const double* x = block.data() + (s - block_first);
        const std::span<double> input = work.input();
        for (std::size_t m = 0; m < input.size(); ++m) input[m] = x[m] * window_[m];
        work.power(power);
        take(lane, i, power);
      }
    } catch (...) {
      failures[static_cast<std::size_t>(lane)] = std::current_exception();
      failed = true;
    }
  };
  {
    std::vector<std::jthread> helpers;
    helpers.reserve(static_cast<std::size_t>(lanes - 1));
    for (int lane = 1; lane < lanes; ++lane) helpers.emplace_back(run_lane, lane);
    run_lane(0);
  }  // the helpers join here, before anything they use goes away
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return !stopped;
}

bool ShortTimeSpectrum::compute(const SampleSource& source, std::span<const std::int64_t> starts,
                                const FramePowerOptions& options, std::vector<double>& power,
                                std::stop_token stop) const {
  const std::vector<double> factors = bin_factors(options.scaling, options.fs);
  const std::size_t bin_count = factors.size();
  power.resize(starts.size() * bin_count);
  return for_each_frame(
      source, starts, options.threads,
      [&](int, std::size_t index, std::span<const double> frame_power) {
        double* row = power.data() + index * bin_count;
        for (std::size_t k = 0; k < bin_count; ++k) row[k] = frame_power[k] * factors[k];
        if (options.decibels) power_to_decibels(std::span<double>(row, bin_count));
      },
      stop);
}

Spectrogram spectrogram(const SampleSource& source, std::int64_t frame, std::int64_t hop,
                        std::string_view window_kind, const FramePowerOptions& options) {
  const std::vector<std::int64_t> starts = every_frame_start(source.length, frame, hop);
  const ShortTimeSpectrum engine(frame, window_kind);
  Spectrogram result;
  result.fs = options.fs;
  result.frequency = one_sided_frequencies(frame, options.fs);
  result.time.reserve(starts.size());
  for (const std::int64_t start : starts) {
    result.time.push_back((static_cast<double>(start) + static_cast<double>(frame) / 2.0) /
                          options.fs);
  }
  engine.compute(source, starts, options, result.power);
  return result;
}

}  // namespace dsp
