#include "app/signal_io/level_columns.h"

#include <string>

#include "travine/core/errors.h"

namespace kestrion {

namespace detail {

void check_window(const SummaryLevels& levels, std::int64_t start, std::size_t count) {
  if (start < 0 || start > levels.size() ||
      count > static_cast<std::size_t>(levels.size() - start)) {
    throw Travine::InvalidValueError("a window of " + std::to_string(count) + " samples from " +
                                     std::to_string(start) + " is out of range for " +
                                     std::to_string(levels.size()) + " samples");
  }
}

}  // namespace detail

void ReducedCurve::restart(int columns) {
  const std::size_t reserve = static_cast<std::size_t>(4 * std::max(columns, 0)) + 8;
  indices.clear();
  indices.reserve(reserve);
  values.clear();
  values.reserve(reserve);
  min = std::numeric_limits<double>::infinity();
  max = -min;
}

void reduce_with_levels(const SummaryLevels& levels, std::int64_t start, std::size_t count,
                        const PixelColumnMapping& m, int columns, ReducedCurve& out) {
  out.restart(columns);
  pick_pixel_columns(levels, start, count, m, [&](const PixelColumnPicks& p) {
    keep_column_points(out.indices, p.first, p.lo, p.hi, p.last);
    // The values while their samples are still in the cache.
    while (out.values.size() < out.indices.size()) {
      const double v =
          levels.value_at(start + static_cast<std::int64_t>(out.indices[out.values.size()]));
      out.values.push_back(v);
      if (v < out.min) out.min = v;
      if (v > out.max) out.max = v;  // NaN compares false and is skipped
    }
  });
}

}  // namespace kestrion
