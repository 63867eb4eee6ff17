/*
 * Finds a minimum or a zero of a one-variable function from its values alone, without derivatives.
 * Each search shrinks an interval with one new function value per pass, taking an interpolated
 * step where it passes the checks and a fixed-ratio cut otherwise. All working state is local to
 * the call, so two calls share nothing beyond what func itself touches.
 */
#include "dsp/solvers.h"

#include <algorithm>
#include <cmath>

#include "travine/core/errors.h"

namespace dsp {

namespace {

// +1 for zero, so that a step from the midpoint still moves.
double sign_or_plus(double value) { return value < 0.0 ? -1.0 : 1.0; }

// The sign test of the zero finder: zero counts with the negative values.
bool is_positive(double value) { return value > 0.0; }

}  // namespace

std::pair<double, double> _fminbnd(const ScalarFunction& func, double ax, double bx, double xtol,
                                   std::int64_t maxfun) {
  const double golden = (3.0 - std::sqrt(5.0)) / 2.0;
  const double eps = std::sqrt(2.2e-16);
  double a = ax;
  double b = bx;
  double x = a + golden * (b - a);
  double w = x;
  double v = x;
  double d = 0.0;
  double e = 0.0;
  double fx = func(x);
  double fw = fx;
  double fv = fx;

  for (std::int64_t pass = 0; pass < maxfun; ++pass) {
    const double m = (a + b) / 2.0;
    const double tol1 = eps * std::fabs(x) + xtol / 3.0;
    const double tol2 = 2.0 * tol1;
    // The distance from x to the farther end is |x - m| + (b - a)/2, so this stops once both ends
    // lie within tol2 of x.
    if (std::fabs(x - m) <= tol2 - (b - a) / 2.0) return {x, fx};

    bool take_golden_step = true;
    if (std::fabs(e) > tol1) {
      double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      r = e;
      e = d;
      // The parabola's step p/q is taken only if it is shorter than half the step before last and
      // lands inside (a, b).
      if (std::fabs(p) < std::fabs(q * r / 2.0) && q * (a - x) < p && p < q * (b - x)) {
        d = p / q;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = tol1 * sign_or_plus(m - x);
        take_golden_step = false;
      }
    }
    if (take_golden_step) {
      e = x >= m ? a - x : b - x;
      d = golden * e;
    }

    // Moves at least tol1, because rounding could hide the difference between fx and a value taken
    // any closer.
    const double u = x + sign_or_plus(d) * std::max(std::fabs(d), tol1);
    const double fu = func(u);
    if (fu <= fx) {
      if (u >= x) {
        a = x;
      } else {
        b = x;
      }
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x) {
        a = u;
      } else {
        b = u;
      }
      // The equality tests let a worse u replace a point that still coincides with another, as all
      // three do at the start.
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
  return {x, fx};
}

double _fzero(const ScalarFunction& func, double x0, double xtol, std::int64_t maxiter) {
  double a = x0;
  double fa = func(a);
  if (fa == 0.0) return a;

  double dx = a == 0.0 ? 0.02 : std::fabs(a) / 50.0;
  double b = a;
  double fb = fa;
  bool bracketed = false;
  for (std::int64_t step = 0; step < maxiter; ++step) {
    if (is_positive(fa) != is_positive(fb)) {
      bracketed = true;
      break;
    }
    // From x0 = 1, dx grows from 0.02 to 0.0283, so the first ends are about 0.9717 and 1.0283.
    dx *= std::sqrt(2.0);
    a = x0 - dx;
    fa = func(a);
    if (is_positive(fa) != is_positive(fb)) {
      bracketed = true;
      break;
    }
    b = x0 + dx;
    fb = func(b);
  }
  if (!bracketed) throw Travine::StateError("UltraSphericalx0: Failed to bracket a root");

  if (a > b) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  double c = a;
  double fc = fa;
  double d = b - a;
  double e = d;

  for (std::int64_t iteration = 0; iteration < maxiter; ++iteration) {
    // Keeps the sign change between b and c: if the new b has c's sign, the previous point a has
    // the other one.
    if (is_positive(fb) == is_positive(fc)) {
      c = a;
      fc = fa;
      d = b - a;
      e = d;
    }
    if (std::fabs(fc) < std::fabs(fb)) {
      a = b;
      fa = fb;
      b = c;
      fb = fc;
      c = a;
      fc = fa;
    }
    const double tol = 4.4e-16 * std::fabs(b) + xtol / 2.0;
    const double m = (c - b) / 2.0;
    if (std::fabs(m) <= tol || fb == 0.0) return b;

    if (std::fabs(e) >= tol && std::fabs(fa) > std::fabs(fb)) {
      const double s = fb / fa;
      double p;
      double q;
      // Two distinct points allow only a secant step: values -3 at a = 0 and 1 at b = 4 give p =
      // 4/3, q = -4/3 and a step of -1 to 3.
      if (a == c) {
        p = 2.0 * m * s;
        q = 1.0 - s;
      } else {
        q = fa / fc;
        const double r = fb / fc;
        p = s * (2.0 * m * q * (q - r) - (b - a) * (r - 1.0));
        q = (q - 1.0) * (r - 1.0) * (s - 1.0);
      }
      if (p > 0.0) q = -q;
      p = std::fabs(p);
      if (2.0 * p < std::min(3.0 * m * q - std::fabs(tol * q), std::fabs(e * q))) {
        e = d;
        d = p / q;
      } else {
        d = m;
        e = m;
      }
    } else {
      d = m;
      e = m;
    }
    a = b;
    fa = fb;
    // A step of at least tol towards c keeps b from creeping when the interpolated step is tiny.
    b = std::fabs(d) > tol ? b + d : b + (m > 0.0 ? tol : -tol);
    fb = func(b);
  }
  return b;
}

}  // namespace dsp
