/*
 * Estimates a power spectrum by summing the per-bin power of overlapping segments and scaling the
 * sums once at the end. The options fix the step and the segment starts, the engine hands each
 * segment's power to a lane, and the lanes' sums are merged after the last segment. A stop request
 * discards the partial sums.
 */
#include "dsp/welch.h"

#include <algorithm>
#include <cmath>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace dsp {

std::int64_t welch_step(std::int64_t segment, double overlap_percent) {
  if (segment < 1) {
    throw Travine::InvalidValueError("a segment needs at least 1 sample, got " +
                                     std::to_string(segment));
  }
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  if (!(overlap_percent >= 0.0 && overlap_percent <= 100.0)) {
    throw Travine::InvalidValueError("the overlap must be from 0 to 100 percent, got " +
                                     Travine::number_form(overlap_percent));
  }
  // N·(100 − P) first: for a whole P it is exact, so the division alone rounds (N·0.7 would not
  // be 70 for N = 100).
  const double step = std::floor(static_cast<double>(segment) * (100.0 - overlap_percent) / 100.0);
  // A step of 0 would never advance: N = 5 at 90 percent gives 0.5, floored to 0 and raised to 1.
  return std::max<std::int64_t>(1, static_cast<std::int64_t>(step));
}

std::optional<PowerSpectralDensity> welch_psd(const SampleSource& source,
                                              const WelchOptions& options, std::stop_token stop) {
  const std::int64_t n = options.segment;
  const std::int64_t step = welch_step(n, options.overlap_percent);
  if (source.length < n) {
    throw Travine::InvalidValueError("Welch: " + std::to_string(source.length) +
                                     " samples are fewer than one segment of " + std::to_string(n));
  }
  const ShortTimeSpectrum engine(n, options.window_kind);
  const std::vector<double> factors = engine.bin_factors(options.scaling, options.fs);
  const std::vector<std::int64_t> starts = every_frame_start(source.length, n, step);
  const std::size_t bins = factors.size();

  // Each lane sums its own segments; the sums are added at the end.
  const int lanes = engine.lanes_for(starts.size(), options.threads);
  std::vector<std::vector<double>> sums(static_cast<std::size_t>(lanes),
                                        std::vector<double>(bins, 0.0));
  // The callback adds without a lock because it touches only the vector of its own lane; power
  // must hold at least one value per factor.
  const bool finished = engine.for_each_frame(
      source, starts, lanes,
      [&sums](int lane, std::size_t, std::span<const double> power) {
        std::vector<double>& sum = sums[static_cast<std::size_t>(lane)];
        for (std::size_t k = 0; k < sum.size(); ++k) sum[k] += power[k];
      },
      stop);
  if (!finished) return std::nullopt;

  PowerSpectralDensity result;
  result.fs = options.fs;
  result.segments = static_cast<std::int64_t>(starts.size());
  result.frequency = one_sided_frequencies(n, options.fs);
  result.psd.assign(bins, 0.0);
  // Floating-point addition depends on order, so another number of lanes can change the last bits
  // of the result.
  for (const std::vector<double>& sum : sums) {
    for (std::size_t k = 0; k < bins; ++k) result.psd[k] += sum[k];
  }
  const double count = static_cast<double>(result.segments);
  // Scaling after the sum costs one multiplication per bin: powers 3 and 5 with factor 0.5 give 8
  // · 0.5 / 2 = 2.
  for (std::size_t k = 0; k < bins; ++k) result.psd[k] = result.psd[k] * factors[k] / count;
  return result;
}

}  // namespace dsp
