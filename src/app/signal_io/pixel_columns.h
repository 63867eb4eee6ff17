#pragma once
// The per-pixel-column reduction of a dense uniform curve. Sample k of the curve falls in pixel
// column floor(p0 + dp * k); drawing keeps of every column its first point, its first smallest
// and first largest point (in sample order) and its last point, which rasterises to the same
// picture as the polyline through every sample. The plot layer reduces converted samples with it,
// and the summary levels reproduce it without converting them (level_columns.h).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <utility>
#include <vector>

namespace kestrion {

// Where the samples of a uniform curve fall: pixel column floor(p0 + dp * k) for sample k.
struct PixelColumnMapping {
  double p0 = 0.0;
  double dp = 0.0;
  bool operator==(const PixelColumnMapping&) const = default;
};

// Calls column(begin, end) for every run [begin, end) of the samples 0 .. n - 1 that fall in one
// pixel column, in order. The runs are those of the mapping's own rounding: each column's last
// sample is estimated from the mapping and then corrected by evaluating it. A mapping that does
// not advance (dp <= 0 or NaN) gives every sample a run of its own.
template <typename Column>
void for_each_pixel_column(const PixelColumnMapping& m, std::size_t n, Column&& column) {
  const auto column_of = [&m](std::size_t k) {
    return std::floor(m.p0 + m.dp * static_cast<double>(k));
  };
  std::size_t k = 0;
  while (k < n) {
    const double at = column_of(k);
    std::size_t end = k + 1;
    if (m.dp >= 0.25) {
      // A few points per column: stepping to the next column is cheaper than estimating it.
      while (end < n && column_of(end) == at) ++end;
    } else if (m.dp > 0.0) {
      const double next = std::ceil((at + 1.0 - m.p0) / m.dp);
      end = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0.0, next)), k + 1, n);
      while (end < n && column_of(end) == at) ++end;
      while (end > k + 1 && column_of(end - 1) != at) --end;
    }
    column(k, end);
    k = end;
  }
}

// Indices of the first smallest and the first largest of y[begin .. end), NaN never chosen (begin
// itself when every value is NaN). The extremes are found in four independent lanes, which keeps
// the comparisons from waiting on each other, and then located in a second pass over the same
// few values.
inline std::pair<std::size_t, std::size_t> column_extremes(const double* y, std::size_t begin,
                                                           std::size_t end) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[4] = {inf, inf, inf, inf};
  double hi[4] = {-inf, -inf, -inf, -inf};
  std::size_t i = begin;
  for (; i + 4 <= end; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      const double v = y[i + static_cast<std::size_t>(lane)];
      lo[lane] = v < lo[lane] ? v : lo[lane];
      hi[lane] = v > hi[lane] ? v : hi[lane];
    }
  }
  for (; i < end; ++i) {
    lo[0] = y[i] < lo[0] ? y[i] : lo[0];
    hi[0] = y[i] > hi[0] ? y[i] : hi[0];
  }
  const double y_lo = std::min({lo[0], lo[1], lo[2], lo[3]});
  const double y_hi = std::max({hi[0], hi[1], hi[2], hi[3]});
  std::size_t at_lo = begin, at_hi = begin;
  if (y_lo <= y_hi) {
    while (y[at_lo] != y_lo) ++at_lo;
    while (y[at_hi] != y_hi) ++at_hi;
  }
  return {at_lo, at_hi};
}

// Appends a column's first, extreme and last sample to `kept` in sample order, each once (and
// none already at or before the end of `kept`).
inline void keep_column_points(std::vector<std::size_t>& kept, std::size_t first, std::size_t lo,
                               std::size_t hi, std::size_t last) {
  const std::size_t picks[4] = {first, std::min(lo, hi), std::max(lo, hi), last};
  for (const std::size_t pick : picks) {
    if (kept.empty() || kept.back() < pick) kept.push_back(pick);
  }
}

// The indices of y that drawing keeps under mapping `m`: per column its first, extreme and last
// samples, ascending. `columns` only sizes the result ahead.
inline void reduce_to_pixel_columns(std::span<const double> y, const PixelColumnMapping& m,
                                    int columns, std::vector<std::size_t>& kept) {
  kept.clear();
  kept.reserve(static_cast<std::size_t>(4 * std::max(columns, 0)) + 8);
  for_each_pixel_column(m, y.size(), [&](std::size_t begin, std::size_t end) {
    const auto [lo, hi] = column_extremes(y.data(), begin, end);
    keep_column_points(kept, begin, lo, hi, end - 1);
  });
}

}  // namespace kestrion
