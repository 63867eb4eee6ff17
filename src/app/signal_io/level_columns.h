#pragma once
// The per-pixel-column reduction of a window (pixel_columns.h) answered from summary levels: each
// column's extremes and where they lie come from the coarsest whole buckets inside it and, where
// they could hold a new extreme, its ragged ends; of the samples only each column's first and
// last are read. The result is the same indices and values as reducing the
// window's converted samples, so the curve drawn from it is the same, pixel for pixel.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "app/signal_io/pixel_columns.h"
#include "app/signal_io/summary_levels.h"

namespace kestrion {

// What drawing keeps of a window.
struct ReducedCurve {
  std::vector<std::size_t> indices;  // ascending, from the window's first sample
  std::vector<double> values;        // the samples there as 64-bit reals (NaN breaks the line)
  // The smallest and largest of the values, NaN skipped; min > max when every one is NaN.
  double min = std::numeric_limits<double>::infinity();
  double max = -std::numeric_limits<double>::infinity();

  // Empties the curve for a new reduction, with room for the points of `columns` columns.
  void restart(int columns);

  // Adds a point as the per-column reduction keeps them: in sample order, each once.
  void keep(std::size_t index, double value) {
    if (!indices.empty() && indices.back() >= index) return;
    indices.push_back(index);
    values.push_back(value);
    if (value < min) min = value;
    if (value > max) max = value;  // NaN compares false and is skipped
  }
};

// The points reduce_to_pixel_columns keeps of the window's converted samples, with their values
// and extent, into `out` (its buffers reused). `columns` only sizes the result ahead.
void reduce_with_levels(const SummaryLevels& levels, std::int64_t start, std::size_t count,
                        const PixelColumnMapping& m, int columns, ReducedCurve& out);

}  // namespace kestrion
