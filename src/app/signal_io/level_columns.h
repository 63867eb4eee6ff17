#pragma once
// The per-pixel-column reduction of a window (pixel_columns.h) answered from summary levels: each
// column's extremes come from the coarsest whole buckets inside it and its ragged ends, and only
// the samples kept are converted. The result is the same indices and values as reducing the
// window's converted samples, so the curve drawn from it is the same, pixel for pixel.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/signal_io/pixel_columns.h"
#include "app/signal_io/summary_levels.h"

namespace kestrion {

// One pixel column of a window, as indices from the window's first sample: its first and last
// sample and its first smallest and first largest (both the first sample when every one is NaN).
struct PixelColumnPicks {
  std::size_t first = 0;
  std::size_t lo = 0;
  std::size_t hi = 0;
  std::size_t last = 0;
};

// Calls column(picks) for every pixel column of the window of `count` samples from `start`
// under mapping `m`, in order. Throws Travine::InvalidValueError when the window leaves the
// channel.
template <typename Column>
void pick_pixel_columns(const SummaryLevels& levels, std::int64_t start, std::size_t count,
                        const PixelColumnMapping& m, Column&& column);

// What drawing keeps of a window.
struct ReducedCurve {
  std::vector<std::size_t> indices;  // ascending, from the window's first sample
  std::vector<double> values;        // the samples there as 64-bit reals (NaN breaks the line)
  // The smallest and largest of the values, NaN skipped; min > max when every one is NaN.
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();

  // Empties the curve for a new reduction, with room for the points of `columns` columns.
  void restart(int columns);
};

// The points reduce_to_pixel_columns keeps of the window's converted samples, with their values
// and extent, into `out` (its buffers reused). `columns` only sizes the result ahead.
void reduce_with_levels(const SummaryLevels& levels, std::int64_t start, std::size_t count,
                        const PixelColumnMapping& m, int columns, ReducedCurve& out);

// ---- Implementation -------------------------------------------------------------------------

namespace detail {
void check_window(const SummaryLevels& levels, std::int64_t start, std::size_t count);
}

template <typename Column>
void pick_pixel_columns(const SummaryLevels& levels, std::int64_t start, std::size_t count,
                        const PixelColumnMapping& m, Column&& column) {
  detail::check_window(levels, start, count);
  const auto pick = [&](std::size_t begin, std::size_t end) {
    const RangeExtremes e = levels.extremes(start + static_cast<std::int64_t>(begin),
                                            start + static_cast<std::int64_t>(end));
    PixelColumnPicks picks{begin, begin, begin, end - 1};
    if (e.min_index >= 0) {
      picks.lo = static_cast<std::size_t>(e.min_index - start);
      picks.hi = static_cast<std::size_t>(e.max_index - start);
    }
    column(picks);
  };
  // One column behind the walk: the samples of the next column are on their way while the
  // current one is answered.
  std::size_t pending_begin = 0, pending_end = 0;
  for_each_pixel_column(m, count, [&](std::size_t begin, std::size_t end) {
    levels.prefetch(start + static_cast<std::int64_t>(begin),
                    start + static_cast<std::int64_t>(end));
    if (pending_end > pending_begin) pick(pending_begin, pending_end);
    pending_begin = begin;
    pending_end = end;
  });
  if (pending_end > pending_begin) pick(pending_begin, pending_end);
}

}  // namespace kestrion
