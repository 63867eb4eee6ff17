#pragma once
// A channel's samples as 64-bit reals, read on demand: only the samples being drawn are
// converted, and a contiguous float64 channel is read in place. A window over many large
// channels therefore costs no more memory than the record it shows. A long channel can also be
// summarised in the background (summary levels shared by every window showing it), so that a
// time window of any length is drawn from the levels rather than from all its samples.

#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "app/signal_io/window_reduction.h"
#include "travine/core/array.h"

namespace kestrion {

class LevelBuild;

// All samples of `array` as 64-bit reals in row-major order; complex samples become their
// magnitude, integers and booleans are converted.
std::vector<double> _as_float_vector(const Travine::Array& array);

// For n points, 2n points that drawn as separate two-point segments make each sample a vertical
// segment from zero: x0, x0, x1, x1, ... and 0, y0, 0, y1, ....
std::pair<std::vector<double>, std::vector<double>> _stem_segments(std::span<const double> x,
                                                                   std::span<const double> y);
// The same segments for samples at x = (first + k) / divisor, written into `xs` and `ys` and
// reusing their storage, so that a window redrawing stems allocates nothing once they have grown.
void _stem_segments(double first, double divisor, std::span<const double> y,
                    std::vector<double>& xs, std::vector<double>& ys);

class ChannelSignal {
 public:
  explicit ChannelSignal(Travine::Array array);

  std::int64_t size() const { return array_.size(); }
  // Samples [start, start + count) clipped to the signal, as `_as_float_vector` would give them.
  // Points into the array for contiguous float64 samples, else into `scratch`.
  std::span<const double> slice(std::int64_t start, std::int64_t count,
                                std::vector<double>& scratch) const;
  // The number of samples of the slice from `start` of at most `count`.
  std::int64_t slice_size(std::int64_t start, std::int64_t count) const;
  // Writes the same samples into `out` (slice_size values).
  void copy_slice(std::int64_t start, std::int64_t count, double* out) const;

  // Asks for the channel's summary levels: the shared background build for these samples (see
  // level_builds.h) is joined or started. Channels shorter than SUMMARISED_LENGTH are not
  // summarised: every window over them is cheap to draw from the samples.
  static constexpr std::int64_t SUMMARISED_LENGTH = std::int64_t{1} << 16;
  void summarise();
  // The build asked for, or null.
  const std::shared_ptr<LevelBuild>& level_build() const { return build_; }
  // The slice from `start` of at most `count` samples as drawing reads it, with the levels when
  // they are ready and `with_levels` is set.
  ChannelWindow window(std::int64_t start, std::int64_t count, bool with_levels = true) const;

 private:
  Travine::Array array_;
  const double* direct_ = nullptr;  // contiguous float64 data, read in place
  std::shared_ptr<LevelBuild> build_;
};

}  // namespace kestrion
