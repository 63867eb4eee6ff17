// The designed windows of Windows_Class: the ultraspherical (Gegenbauer) family and the
// Gegenbauer-weight window, with the polynomial helpers that the design solves on.

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <mutex>
#include <new>
#include <numbers>

#include "dsp/fftw_planner_internal.h"
#include "dsp/solvers.h"
#include "dsp/windows_class.h"
#include "travine/core/errors.h"

namespace dsp {

namespace {

// The recurrence at x >= 0. Stops at the first overflow and returns it (±inf): carrying an
// infinity through the recurrence would turn it into inf − inf = NaN, which no sign test can use.
double ultraspherical_poly_nonnegative(double x, std::int64_t M, double alpha) {
  if (M <= 0) return 1.0;
  double y_prev = 1.0;
  double y = alpha == 0.0 ? x : 2.0 * alpha * x;
  for (std::int64_t m = 2; m <= M && std::isfinite(y); ++m) {
    double next;
    if (alpha == 0.0) {
      next = 2.0 * x * y - y_prev;
    } else {
      const double md = static_cast<double>(m);
      next = (2.0 * (md + alpha - 1.0) * x * y - (md + 2.0 * alpha - 2.0) * y_prev) / md;
    }
    y_prev = y;
    y = next;
  }
  return alpha == 0.0 ? (2.0 / static_cast<double>(M)) * y : y;
}

void check_alpha(double alpha) {
  if (alpha < 0.0 && alpha == std::floor(alpha)) {
    throw Travine::InvalidValueError("UltraSphericalPoly: alpha cannot be a negative integer");
  }
}

// (2/M)·T_M(x) in closed form. The window samples the polynomial at L frequencies, and the
// recurrence would make that O(L²); the closed form is also the more accurate for large M.
double scaled_chebyshev(double x, std::int64_t M) {
  const double md = static_cast<double>(M);
  double t;
  if (std::fabs(x) <= 1.0) {
    t = std::cos(md * std::acos(x));
  } else {
    t = std::cosh(md * std::acosh(std::fabs(x)));
    if (x < 0.0 && M % 2 != 0) t = -t;
  }
  return (2.0 / md) * t;
}

struct FftwFree {
  void operator()(fftw_complex* p) const { fftw_free(p); }
};
using FftwBuffer = std::unique_ptr<fftw_complex[], FftwFree>;

FftwBuffer fftw_buffer(std::size_t n) {
  auto* p = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  if (p == nullptr) throw std::bad_alloc();
  return FftwBuffer(p);
}

// Re((1/L)·Σ_k H_k·e^(+i2πkn/L)) for n = 0 … L−1, any L. Windows may be built on any thread, so
// the plan is made and destroyed under the planner lock.
std::vector<double> real_inverse_dft(const std::vector<std::complex<double>>& spectrum) {
  const std::size_t length = spectrum.size();
  FftwBuffer in = fftw_buffer(length);
  FftwBuffer out = fftw_buffer(length);
  fftw_plan plan = nullptr;
  {
    std::lock_guard lock(fftw_planner_mutex());
    plan = fftw_plan_dft_1d(static_cast<int>(length), in.get(), out.get(), FFTW_BACKWARD,
                            FFTW_ESTIMATE);
  }
  if (plan == nullptr) throw std::bad_alloc();
  for (std::size_t k = 0; k < length; ++k) {
    in[k][0] = spectrum[k].real();
    in[k][1] = spectrum[k].imag();
  }
  fftw_execute(plan);
  {
    std::lock_guard lock(fftw_planner_mutex());
    fftw_destroy_plan(plan);
  }
  std::vector<double> result(length);
  const double scale = static_cast<double>(length);
  for (std::size_t n = 0; n < length; ++n) result[n] = out[n][0] / scale;
  return result;
}

}  // namespace

double Windows_Class::UltraSphericalPoly(double x, std::int64_t M, double alpha) {
  check_alpha(alpha);
  // P(−x) = (−1)^M·P(x) holds exactly in floating point (negation is exact), and evaluating at
  // |x| keeps an overflow's sign known.
  const double value = ultraspherical_poly_nonnegative(std::fabs(x), M, alpha);
  return (x < 0.0 && M % 2 != 0) ? -value : value;
}

std::vector<double> Windows_Class::UltraSphericalPoly(std::span<const double> x, std::int64_t M,
                                                      double alpha) {
  check_alpha(alpha);
  std::vector<double> result(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) result[i] = UltraSphericalPoly(x[i], M, alpha);
  return result;
}

double Windows_Class::USP(double x, std::int64_t M, double alpha) {
  const double value = UltraSphericalPoly(x, M, alpha);
  return alpha < 0.0 ? -value : value;
}

std::vector<double> Windows_Class::USP(std::span<const double> x, std::int64_t M, double alpha) {
  std::vector<double> result = UltraSphericalPoly(x, M, alpha);
  if (alpha < 0.0) {
    for (double& value : result) value = -value;
  }
  return result;
}

double Windows_Class::USP_R(double x, std::int64_t M, double alpha, double RM) {
  return USP(x, M, alpha) - RM;
}

std::vector<double> Windows_Class::USP_R(std::span<const double> x, std::int64_t M, double alpha,
                                         double RM) {
  std::vector<double> result = USP(x, M, alpha);
  for (double& value : result) value -= RM;
  return result;
}

double Windows_Class::EstZero(std::int64_t k, std::int64_t M, double alpha) {
  if (M == 0) throw Travine::DivisionByZeroError("EstZero: division by zero (degree 0)");
  const double kd = static_cast<double>(k);
  const double md = static_cast<double>(M);
  const double x0 = std::cos(std::numbers::pi * (kd - 0.5) / md);  // zero of T_M
  const double x1 = std::cos(std::numbers::pi * kd / (md + 1.0));  // zero of U_M
  const double denominator = alpha * x0 + (1.0 - alpha) * x1;
  if (denominator == 0.0) throw Travine::DivisionByZeroError("EstZero: division by zero");
  return x0 * x1 / denominator;
}

double Windows_Class::UltraSphericalx0(double RdB, std::int64_t M, double alpha) {
  const double lower = EstZero(2, M, alpha);
  const double upper = 1.0;
  // The first side lobe: the minimum between the two largest zeros.
  const auto [x_min, side_lobe] =
      _fminbnd([M, alpha](double x) { return USP(x, M, alpha); }, lower, upper, 1e-14, 500);
  if (x_min == lower || x_min == upper || side_lobe >= 0.0) {
    throw Travine::StateError("UltraSphericalx0: Failed to find a minimum");
  }
  const double target = std::pow(10.0, RdB / 20.0) * std::fabs(side_lobe);
  return _fzero([M, alpha, target](double x) { return USP_R(x, M, alpha, target); }, 1.0, 1e-14);
}

std::vector<double> Windows_Class::UltraSpherical_Win(std::int64_t N, double RdB, double alpha) {
  const std::int64_t length = N;
  if (length < 1) throw Travine::InvalidValueError("UltraSpherical_Win: N must be at least 1");
  const std::int64_t degree = length - 1;
  const double x0 = UltraSphericalx0(RdB, degree, alpha);

  const auto count = static_cast<std::size_t>(length);
  const double ld = static_cast<double>(length);
  std::vector<std::complex<double>> spectrum(count);
  for (std::size_t k = 0; k < count; ++k) {
    const double omega = 2.0 * std::numbers::pi * static_cast<double>(k) / ld;
    const double x = x0 * std::cos(omega / 2.0);
    const double amplitude =
        alpha == 0.0 ? scaled_chebyshev(x, degree) : UltraSphericalPoly(x, degree, alpha);
    spectrum[k] = std::polar(1.0, -omega * static_cast<double>(degree) / 2.0) * amplitude;
  }
  std::vector<double> h = real_inverse_dft(spectrum);
  if (alpha < 0.0) {
    for (double& value : h) value = -value;
  }
  return _maybe_column(h, true);
}

std::vector<double> Windows_Class::UltraSpherical_JH_Win(std::int64_t N, double alpha,
                                                         bool normwin) {
  const std::int64_t length = N;
  if (length < 1) throw Travine::InvalidValueError("UltraSpherical_JH_Win: N must be at least 1");
  if (length == 1) return {1.0};
  const double exponent = alpha - 0.5;
  // The end samples sit at u = ±1, where a negative power divides by zero.
  if (exponent < 0.0) {
    throw Travine::DivisionByZeroError(
        "UltraSpherical_JH_Win: 0.0 cannot be raised to a negative power");
  }
  std::vector<double> window(static_cast<std::size_t>(length));
  const double c = static_cast<double>(length - 1) / 2.0;
  const auto last = static_cast<std::int64_t>(std::floor(c));
  for (std::int64_t k = 0; k <= last; ++k) {
    const double u = (static_cast<double>(k) - c) / c;
    const double value = std::pow(1.0 - u * u, exponent);
    window[static_cast<std::size_t>(k)] = value;
    window[static_cast<std::size_t>(length - 1 - k)] = value;
  }
  return _maybe_column(window, normwin);
}

}  // namespace dsp
