#pragma once
// The manual vertical range of the time plots: seeding it from the samples shown, the gain step
// around a fixed centre and the rule that keeps max above min.

#include <span>

namespace kestrion::nav {

struct YRange {
  double lo = -1.0;
  double hi = 1.0;
  bool operator==(const YRange&) const = default;
};

inline constexpr double MANUAL_RANGE_LIMIT = 1e18;  // the manual fields' bounds

// Collects the smallest and largest finite sample of the slices shown (NaN, a missing sample, and
// infinities are skipped), then `seeded` turns them into the range the manual controls start
// from.
class RangeSeed {
 public:
  void add(std::span<const double> samples);
  // (-1, 1) without finite samples; a flat signal is padded by 1.0 when it is 0, else by 5 % of
  // |lo|.
  YRange seeded() const;

 private:
  bool any_ = false;
  double lo_ = 0.0;
  double hi_ = 0.0;
};

// One gain step (+1 widens, -1 narrows) of the fields' range (lo, hi) by gain % of the base span,
// around the centre; never narrower than 1 % of the base span. Nothing when the base span is not
// positive.
YRange nudged_range(YRange fields, YRange base, int direction, int gain_percent);

// max <= min becomes min + 1.
YRange ordered_manual_range(YRange fields);
// The range a plot shows for the manual fields: 2 % of the span added on each side.
YRange padded_manual_range(YRange fields);

}  // namespace kestrion::nav
