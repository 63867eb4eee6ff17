/*
 * Derives the limits of a manual vertical range: seeding them from samples, stepping them around
 * their centre, and ordering and padding them for display.
 */
#include "app/plot/navigation/vertical_range.h"

#include <algorithm>
#include <cmath>

namespace kestrion::nav {

void RangeSeed::add(std::span<const double> samples) {
  // Missing samples (NaN) and infinities have no place in a range the fields can hold; a slice
  // of nothing else adds nothing.
  for (const double v : samples) {
    if (!std::isfinite(v)) continue;
    if (!any_) {
      lo_ = hi_ = v;
      any_ = true;
    } else if (v < lo_) {
      lo_ = v;
    } else if (v > hi_) {
      hi_ = v;
    }
  }
}

YRange RangeSeed::seeded() const {
  if (!any_) return {-1.0, 1.0};
  if (lo_ != hi_) return {lo_, hi_};
  // A flat signal still needs a span above zero: a constant -4 gets a pad of 0.2 and yields (-4.2,
  // -3.8).
  const double pad = lo_ == 0.0 ? 1.0 : 0.05 * std::abs(lo_);
  return {lo_ - pad, hi_ + pad};
}

YRange nudged_range(YRange fields, YRange base, int direction, int gain_percent) {
  const double base_span = base.hi - base.lo;
  // The negated comparison also turns away a NaN span.
  if (!(base_span > 0.0)) return fields;
  const double fraction = std::max(1, gain_percent) / 100.0;
  const double centre = (fields.lo + fields.hi) / 2.0;
  // With fields and base both (-1, 1), a step of -1 at 10 % takes half from 1 to 0.9; repeated
  // narrowing stops at 0.01, so the range cannot collapse or invert.
  const double half = std::max(
      (fields.hi - fields.lo) / 2.0 + direction * fraction * base_span / 2.0, 0.005 * base_span);
  return {centre - half, centre + half};
}

YRange ordered_manual_range(YRange fields) {
  if (fields.hi <= fields.lo) fields.hi = fields.lo + 1.0;
  return fields;
}

YRange padded_manual_range(YRange fields) {
  const double pad = 0.02 * (fields.hi - fields.lo);
  return {fields.lo - pad, fields.hi + pad};
}

}  // namespace kestrion::nav
