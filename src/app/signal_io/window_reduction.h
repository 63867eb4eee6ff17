#pragma once
// A channel's time window as drawing reads it, without a float64 copy of the window: the
// per-pixel-column reduction of its samples (pixel_columns.h), taken from the channel's summary
// levels where they are ready and each column holds many samples, else from the samples
// converted a block at a time; and its smallest and largest finite sample. Whichever way an
// answer goes, it is the same: the levels answer with the indices and values the samples give.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "app/signal_io/level_columns.h"
#include "app/signal_io/pixel_columns.h"
#include "app/signal_io/summary_levels.h"
#include "travine/core/array.h"

namespace kestrion {

// Columns holding fewer samples than this are reduced from the samples even where levels exist:
// below it the levels save less than they cost.
inline constexpr double LEVEL_SAMPLES_PER_COLUMN = 1024.0;

// Samples [start, start + count) of a channel (numeric or boolean, any shape and strides, read
// in row-major order), with the channel's summary levels when they are to be used.
struct ChannelWindow {
  Travine::Array samples;
  std::shared_ptr<const SummaryLevels> levels;  // of `samples`, or null
  std::int64_t start = 0;
  std::int64_t count = 0;  // the window lies inside the channel

  // The points reduce_to_pixel_columns keeps of the window's converted samples under `m`, with
  // their values and extent, into `out` (its buffers reused). `columns` only sizes the result.
  void reduce(const PixelColumnMapping& m, int columns, ReducedCurve& out) const;
  // Every sample of the window as a 64-bit real, into `out` (count values).
  void copy(double* out) const;
  // Sample start + k as a 64-bit real.
  double value_at(std::int64_t k) const;
  // Whether `other` reads the same samples the same way (so reduces to the same points).
  bool reads_as(const ChannelWindow& other) const;
  // The smallest and largest finite sample (NaN and infinities left out); none without one.
  std::optional<std::pair<double, double>> finite_extent() const;
};

// The same reduction as ChannelWindow::reduce, always from the samples, converted a block at a
// time (contiguous float64 samples are read in place).
void reduce_samples_to_pixel_columns(const Travine::Array& samples, std::int64_t start,
                                     std::size_t count, const PixelColumnMapping& m, int columns,
                                     ReducedCurve& out);

}  // namespace kestrion
