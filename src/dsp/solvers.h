#pragma once
// Scalar solvers of the window designs: Brent's bounded minimiser and a zero finder that brackets
// a sign change outward from a guess before Brent's zero-in. Their iteration rules are part of
// the designs' results, so they are kept exactly as documented below.

#include <cstdint>
#include <functional>
#include <utility>

namespace dsp {

using ScalarFunction = std::function<double(double)>;

// Minimises func over [ax, bx] by golden-section steps combined with parabolic interpolation.
// Returns (x, func(x)). Running out of the maxfun passes is not an error: the best point so far is
// returned.
std::pair<double, double> _fminbnd(const ScalarFunction& func, double ax, double bx,
                                   double xtol = 1e-14, std::int64_t maxfun = 500);

// A zero of func searched outward from x0: the interval grows by √2 per step, lower end first,
// until func changes sign (a value counts as positive only when above 0). Then Brent's zero-in.
// Throws StateError "UltraSphericalx0: Failed to bracket a root" when maxiter steps find no sign
// change; running out of zero-in iterations returns the current point.
double _fzero(const ScalarFunction& func, double x0, double xtol = 1e-14,
              std::int64_t maxiter = 500);

}  // namespace dsp
