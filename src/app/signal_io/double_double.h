#pragma once
// A sum carried as an unevaluated pair hi + lo of 64-bit reals: every addition keeps its rounding
// error in lo (Knuth's two-sum), so long sums of reals with cancellation stay accurate to about
// 2^-104 of the magnitudes added instead of 2^-53 times their count. Needs strict IEEE arithmetic
// (no -ffast-math); the error-free steps use no multiplication, so contraction cannot touch them.

#include <cmath>

namespace kestrion {

struct DoubleDouble {
  double hi = 0.0;
  double lo = 0.0;

  // The pair rounded to one real. A sum that overflowed or met an infinity is hi alone (lo then
  // holds the NaN of inf - inf and means nothing).
  double value() const { return std::isfinite(hi) ? hi + lo : hi; }

  // Adds x; hi takes the rounded sum and lo its error. lo is not folded back into hi here, which
  // keeps the step short in inner loops; `normalized` does that.
  void add(double x) {
    const double s = hi + x;
    const double b = s - hi;
    lo += (hi - (s - b)) + (x - b);
    hi = s;
  }

  // The same value with lo below half an ulp of hi.
  DoubleDouble normalized() const {
    if (!std::isfinite(hi)) return {hi, 0.0};
    const double s = hi + lo;
    return {s, lo - (s - hi)};
  }

  DoubleDouble& operator+=(const DoubleDouble& o) {
    add(o.hi);
    lo += o.lo;
    *this = normalized();
    return *this;
  }
  DoubleDouble& operator+=(double x) {
    add(x);
    return *this;
  }
  friend DoubleDouble operator+(DoubleDouble a, const DoubleDouble& b) { return a += b; }
  DoubleDouble operator-() const { return {-hi, -lo}; }
};

// a * b with its rounding error, exactly (fma is exact in software where the processor lacks it).
inline DoubleDouble exact_product(double a, double b) {
  const double p = a * b;
  return {p, std::isfinite(p) ? std::fma(a, b, -p) : 0.0};
}

// x * y for a pair and a real, to about 2^-104 relative.
inline DoubleDouble product(const DoubleDouble& x, double y) {
  DoubleDouble p = exact_product(x.hi, y);
  p.lo += x.lo * y;
  return p.normalized();
}

// x / y for a pair and a real, to about 2^-104 relative.
inline DoubleDouble quotient(const DoubleDouble& x, double y) {
  const double q = x.hi / y;
  if (!std::isfinite(q)) return {q, 0.0};
  // The remainder x - q * y, exactly up to the pair's own rounding, gives the correction.
  DoubleDouble r = x + -exact_product(q, y);
  return DoubleDouble{q, r.value() / y}.normalized();
}

}  // namespace kestrion
