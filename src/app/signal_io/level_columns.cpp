#include "app/signal_io/level_columns.h"

#include <array>
#include <string>
#include <utility>

#include "travine/core/errors.h"

namespace kestrion {

namespace {

void check_window(const SummaryLevels& levels, std::int64_t start, std::size_t count) {
  if (start < 0 || start > levels.size() ||
      count > static_cast<std::size_t>(levels.size() - start)) {
    throw Travine::InvalidValueError("a window of " + std::to_string(count) + " samples from " +
                                     std::to_string(start) + " is out of range for " +
                                     std::to_string(levels.size()) + " samples");
  }
}

}  // namespace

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
  check_window(levels, start, count);
  out.restart(columns);
  const auto keep = [&out](std::size_t index, double value) { out.keep(index, value); };
  const auto sample = [&](std::size_t k) {
    return levels.value_at(start + static_cast<std::int64_t>(k));
  };
  // A column found from the levels, its ragged ends and its first and last sample on their way.
  struct Column {
    std::size_t begin = 0, end = 0;
    PendingExtremes extremes;
  };
  const auto finish = [&](Column& c) {
    const RangeExtremes e = levels.finish_extremes(c.extremes);
    keep(c.begin, sample(c.begin));
    if (e.min_index >= 0) {  // else every sample is NaN and the first stands for both
      const auto lo = static_cast<std::size_t>(e.min_index - start);
      const auto hi = static_cast<std::size_t>(e.max_index - start);
      if (lo <= hi) {
        keep(lo, e.min);
        keep(hi, e.max);
      } else {
        keep(hi, e.max);
        keep(lo, e.min);
      }
    }
    keep(c.end - 1, sample(c.end - 1));
  };
  // Columns are finished a few behind the walk, so that the samples they read (far apart in a
  // long window) are on their way while earlier columns are finished.
  constexpr std::size_t BEHIND = 8;
  std::array<Column, BEHIND> queued;
  std::size_t walked = 0;
  for_each_pixel_column(m, count, [&](std::size_t begin, std::size_t end) {
    Column& c = queued[walked++ % BEHIND];
    if (walked > BEHIND) finish(c);
    c.begin = begin;
    c.end = end;
    const std::int64_t a = start + static_cast<std::int64_t>(begin);
    const std::int64_t b = start + static_cast<std::int64_t>(end);
    levels.prefetch(a, b);
    levels.start_extremes(a, b, c.extremes);
  });
  for (std::size_t i = walked > BEHIND ? walked - BEHIND : 0; i < walked; ++i) {
    finish(queued[i % BEHIND]);
  }
}

}  // namespace kestrion
