// The designed windows and their solvers: the ultraspherical polynomial and window, the
// Gegenbauer-weight window, the perfectly flat-top design, and the minimiser and zero finder.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "dsp/solvers.h"
#include "dsp/windows_class.h"
#include "support/test_support.h"

namespace {

using dsp::Windows_Class;
using Travine::ErrorKind;

// Checks the designed windows from the bottom up: the polynomial and its zero estimate first, then
// the solved x0 and the windows built on it, then the flat-top design and the bare solvers.
// Expected values come from closed forms, short worked windows and properties such as symmetry,
// unit peak or a sum equal to the length. Failures are checked by kind and full message, so
// rewording an error breaks a test. The helper compares sizes before it indexes; a mismatch ends
// the helper but not the test that called it.
void expect_samples(const std::vector<double>& actual, const std::vector<double>& expected,
                    double tolerance) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << "sample " << i;
}

TEST(UltraSphericalPoly, LowDegreesAndRecurrence) {
  // Points on both sides of ±1 as well as inside, since the window solver evaluates the polynomial
  // beyond 1, for example at x0 = 1.65.
  for (double x : {-1.5, -0.3, 0.0, 0.7, 2.0}) {
    for (double alpha : {0.0, 0.5, 1.0, 2.5, -0.5}) {
      EXPECT_EQ(Windows_Class::UltraSphericalPoly(x, 0, alpha), 1.0);
    }
    // Alpha 0 is a case of its own: the general first degree 2·alpha·x would be 0 everywhere, so
    // the scaled Chebyshev form 2x is expected instead.
    EXPECT_DOUBLE_EQ(Windows_Class::UltraSphericalPoly(x, 1, 0.0), 2.0 * x);
    EXPECT_DOUBLE_EQ(Windows_Class::UltraSphericalPoly(x, 1, 2.5), 2.0 * 2.5 * x);
    // (2/M)·T_M(x) for alpha = 0: T_3 = 4x³ − 3x.
    EXPECT_NEAR(Windows_Class::UltraSphericalPoly(x, 3, 0.0), (2.0 / 3.0) * (4 * x * x * x - 3 * x),
                1e-12);
    // C_2^(1)(x) = U_2(x) = 4x² − 1; C_3^(1) = 8x³ − 4x.
    EXPECT_NEAR(Windows_Class::UltraSphericalPoly(x, 2, 1.0), 4 * x * x - 1, 1e-12);
    EXPECT_NEAR(Windows_Class::UltraSphericalPoly(x, 3, 1.0), 8 * x * x * x - 4 * x, 1e-12);
  }
  const std::vector<double> xs{0.1, 0.2};
  const std::vector<double> values = Windows_Class::UltraSphericalPoly(xs, 1, 0.0);
  // Exact comparison works because doubling a double does not round.
  EXPECT_EQ(values, (std::vector<double>{0.2, 0.4}));
}

TEST(UltraSphericalPoly, UspNegatesForNegativeAlphaAndUspRShifts) {
  EXPECT_DOUBLE_EQ(Windows_Class::USP(0.4, 2, -0.5),
                   -Windows_Class::UltraSphericalPoly(0.4, 2, -0.5));
  EXPECT_DOUBLE_EQ(Windows_Class::USP(0.4, 2, 0.5), Windows_Class::UltraSphericalPoly(0.4, 2, 0.5));
  // USP_R is USP less a target value, so a zero of USP_R is a point where USP reaches that target.
  EXPECT_DOUBLE_EQ(Windows_Class::USP_R(0.4, 2, 0.5, 3.0), Windows_Class::USP(0.4, 2, 0.5) - 3.0);
  const std::vector<double> xs{0.4, 0.9};
  const std::vector<double> shifted = Windows_Class::USP_R(xs, 3, 0.0, 1.0);
  EXPECT_DOUBLE_EQ(shifted[1], Windows_Class::USP(0.9, 3, 0.0) - 1.0);
}

TEST(UltraSphericalPoly, OverflowSaturatesInsteadOfTurningIntoNan) {
  // T_M grows like cosh(M·arccosh x): far past the largest double for M = 65535 at x = 1.03.
  const double above = Windows_Class::UltraSphericalPoly(1.03, 65535, 0.0);
  // Subtracting one infinity from another gives NaN, and a NaN would give a root search no sign to
  // follow. The result must therefore stay infinite with the sign of the true value.
  EXPECT_TRUE(std::isinf(above) && above > 0.0);
  const double below = Windows_Class::UltraSphericalPoly(-1.03, 65535, 0.0);
  EXPECT_TRUE(std::isinf(below) && below < 0.0);  // odd degree
  // An even degree is positive on both sides. The comparison accepts any positive value, infinity
  // included, but fails for NaN.
  EXPECT_GT(Windows_Class::UltraSphericalPoly(-1.03, 65534, 0.0), 0.0);
}

TEST(UltraSphericalPoly, NegativeWholeAlphaFails) {
  // Only whole negative values are refused: −0.5 is a valid alpha in the tests above.
  for (double alpha : {-1.0, -2.0}) {
    EXPECT_TRAVINE_ERROR(Windows_Class::UltraSphericalPoly(0.5, 3, alpha), ErrorKind::InvalidValue,
                         "UltraSphericalPoly: alpha cannot be a negative integer");
  }
}

TEST(UltraSphericalPoly, EstZero) {
  for (std::int64_t M : {3, 7, 100}) {
    const double md = static_cast<double>(M);
    // For alpha 0 the k-th zero from the top is cos((k − 1/2)·π/M), and for alpha 1 it is
    // cos(k·π/(M + 1)). With M = 3 and k = 2 both give cos(π/2) = 0, the middle zero.
    EXPECT_NEAR(Windows_Class::EstZero(2, M, 0.0), std::cos(1.5 * std::numbers::pi / md), 1e-15);
    EXPECT_NEAR(Windows_Class::EstZero(2, M, 1.0), std::cos(2.0 * std::numbers::pi / (md + 1.0)),
                1e-15);
    EXPECT_NEAR(Windows_Class::EstZero(1, M, 0.0), std::cos(0.5 * std::numbers::pi / md), 1e-15);
  }
  // The degree is a divisor, so degree 0 has to be reported as an error instead of yielding an
  // infinite angle.
  EXPECT_TRAVINE_ERROR(Windows_Class::EstZero(2, 0, 0.0), ErrorKind::DivisionByZero,
                       "EstZero: division by zero (degree 0)");
}

TEST(UltraSphericalWin, DolphChebyshevExamples) {
  // 60 dB is a ratio of 10^(60/20) = 1000, and degree 7 belongs to a window of 8 samples, one less
  // than its length.
  EXPECT_NEAR(Windows_Class::UltraSphericalx0(60.0, 7, 0.0), 1.6497765932723, 1e-12);
  // The closed form: T_7(x0) = 10^3.
  EXPECT_NEAR(Windows_Class::UltraSphericalx0(60.0, 7, 0.0), std::cosh(std::acosh(1000.0) / 7.0),
              1e-12);
  expect_samples(Windows_Class::UltraSpherical_Win(8, 60.0, 0.0),
                 {0.068476, 0.303219, 0.686847, 1, 1, 0.686847, 0.303219, 0.068476}, 5e-7);
  // For degree 2, 2x² − 1 = 1000 gives x = ±√500.5 = ±22.37, and the solver returns the negative
  // root. The polynomial is even, so the window of 3 below is the same for either sign.
  EXPECT_NEAR(Windows_Class::UltraSphericalx0(60.0, 2, 0.0), -22.3718573, 5e-8);
  expect_samples(Windows_Class::UltraSpherical_Win(3, 60.0, 0.0), {0.501001, 1, 0.501001}, 5e-7);
  expect_samples(Windows_Class::UltraSpherical_Win(4, 60.0, 0.0), {0.341840, 1, 1, 0.341840}, 5e-7);
}

TEST(UltraSphericalWin, PeakIsOneAndWindowSymmetric) {
  for (std::int64_t length : {5, 16, 17, 100, 257}) {
    for (double alpha : {0.0, 0.5, 1.0}) {
      const std::vector<double> w = Windows_Class::UltraSpherical_Win(length, 50.0, alpha);
      ASSERT_EQ(w.size(), static_cast<std::size_t>(length));
      // Exactly 1, whereas the mirrored samples below need only agree to 1e-9.
      EXPECT_EQ(*std::max_element(w.begin(), w.end()), 1.0) << length << " " << alpha;
      for (std::int64_t n = 0; n < length; ++n)
        EXPECT_NEAR(w[n], w[length - 1 - n], 1e-9) << length;
    }
  }
}

TEST(UltraSphericalWin, ShortLengthsFail) {
  // Each short length fails at a different step. Length 1 means degree 0, which the zero estimate
  // divides by. Length 2 means degree 1, a straight line with no minimum to find. Length 0 is
  // refused by the window builder itself.
  EXPECT_TRAVINE_ERROR(Windows_Class::UltraSpherical_Win(1, 60.0, 0.0), ErrorKind::DivisionByZero,
                       "EstZero: division by zero (degree 0)");
  EXPECT_TRAVINE_ERROR(Windows_Class::UltraSpherical_Win(2, 60.0, 0.0), ErrorKind::StateError,
                       "UltraSphericalx0: Failed to find a minimum");
  EXPECT_TRAVINE_ERROR(Windows_Class::UltraSpherical_Win(0, 60.0, 0.0), ErrorKind::InvalidValue,
                       "UltraSpherical_Win: N must be at least 1");
}

TEST(UltraSphericalWin, LongChebyshevWindowIsFiniteWithUnitPeak) {
  // Lengths where the polynomial overflows during the root search.
  for (std::int64_t length : {3000, 4097, 65536}) {
    const std::vector<double> w = Windows_Class::UltraSpherical_Win(length, 60.0, 0.0);
    ASSERT_EQ(w.size(), static_cast<std::size_t>(length));
    // ASSERT stops at the first bad sample, so a broken window of 65536 does not print thousands
    // of failures.
    for (double v : w) ASSERT_TRUE(std::isfinite(v)) << length;
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), 1.0);
    EXPECT_NEAR(w.front(), w.back(), 1e-9);
    EXPECT_GT(w.front(), 0.0);
  }
}

TEST(UltraSphericalJhWin, HalfCircleExamples) {
  EXPECT_EQ(Windows_Class::UltraSpherical_JH_Win(1, 1.0), std::vector<double>{1.0});
  // Both samples are end points, u = −1 and 1, where 1 − u² is 0. The peak is then 0, and the
  // window has to come back as zeros, not as 0/0.
  EXPECT_EQ(Windows_Class::UltraSpherical_JH_Win(2, 1.0), (std::vector<double>{0.0, 0.0}));
  expect_samples(Windows_Class::UltraSpherical_JH_Win(3, 1.0), {0, 1, 0}, 1e-15);
  // The exponent is alpha − 1/2, so alpha 1 is a square root: at u = ±0.5 it gives √0.75 =
  // 0.866025.
  expect_samples(Windows_Class::UltraSpherical_JH_Win(5, 1.0), {0, 0.866025, 1, 0.866025, 0}, 5e-7);
  // Without normalisation and with another alpha: (1 − u²)^1.5 at u = −1, −1/3, 1/3, 1.
  const double inner = std::pow(1.0 - 1.0 / 9.0, 1.5);
  expect_samples(Windows_Class::UltraSpherical_JH_Win(4, 2.0, false), {0, inner, inner, 0}, 1e-15);
  // Alpha 0.5 makes the exponent 0, and 0 to the power 0 counts as 1, so the ends are 1 as well.
  EXPECT_EQ(Windows_Class::UltraSpherical_JH_Win(4, 0.5), (std::vector<double>{1, 1, 1, 1}));
}

TEST(UltraSphericalJhWin, Failures) {
  // Alpha 0.25 makes the exponent −0.25 while the base is 0 at both ends. Alpha 0.5 is therefore
  // the smallest that works for this length.
  EXPECT_TRAVINE_ERROR(Windows_Class::UltraSpherical_JH_Win(4, 0.25), ErrorKind::DivisionByZero,
                       "UltraSpherical_JH_Win: 0.0 cannot be raised to a negative power");
  EXPECT_TRAVINE_ERROR(Windows_Class::UltraSpherical_JH_Win(0, 1.0), ErrorKind::InvalidValue,
                       "UltraSpherical_JH_Win: N must be at least 1");
}

TEST(PerfectlyFlatTop, CatalogueDesignWithN4) {
  const double offsets[] = {0.0};
  const dsp::FlatTopDesign d =
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(4, 4, 2, 1, offsets);
  // The second argument, 4, gives five coefficients, a[0] to a[4]. They add up to the centre
  // sample: 1.125 + 2.245127 + 2.056043 + 1.285088 + 0.349172 = 7.0604.
  expect_samples(d.a, {1.125000, 2.245127, 2.056043, 1.285088, 0.349172}, 5e-7);
  expect_samples(d.w, {0, 0.0970, -0.5819, 1.4547, 7.0604, 1.4547, -0.5819, 0.0970, 0}, 5e-5);
  // N counts the samples on one side, so the window has 2N + 1 = 9 of them, indexed from −4 to 4.
  // A tolerance of 0 demands exact indices.
  expect_samples(d.n, {-4, -3, -2, -1, 0, 1, 2, 3, 4}, 0.0);
  // The samples sum to the window's length, so their mean is 1.
  EXPECT_NEAR(std::accumulate(d.w.begin(), d.w.end(), 0.0), 9.0, 1e-12);
}

TEST(PerfectlyFlatTop, ThreeFreeSamplesGiveACentreSpike) {
  const double offsets[] = {0.0};
  const dsp::FlatTopDesign d =
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(3, 4, 2, 1, offsets);
  // The sum must be 7, the length, and here the centre sample carries all of it.
  expect_samples(d.w, {0, 0, 0, 7, 0, 0, 0}, 1e-9);
}

TEST(PerfectlyFlatTop, LargeDesignSumsToItsLength) {
  const double offsets[] = {0.0};
  const dsp::FlatTopDesign d =
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(1000, 4, 2, 1, offsets);
  ASSERT_EQ(d.w.size(), 2001u);
  EXPECT_NEAR(std::accumulate(d.w.begin(), d.w.end(), 0.0), 2001.0, 1e-6);
  EXPECT_NEAR(d.w.front(), 0.0, 1e-9);
}

TEST(PerfectlyFlatTop, SingularAndMismatchedDesignsFail) {
  const double offsets[] = {0.0};
  for (std::int64_t N : {1, 2}) {
    EXPECT_TRAVINE_ERROR(
        Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(N, 4, 2, 1, offsets),
        ErrorKind::InvalidValue, "Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win: Singular matrix")
        << N;
  }
  // One offset leads to five constraints, but a second argument of 5 asks for six coefficients, so
  // the system is not square.
  EXPECT_TRAVINE_ERROR(
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(8, 5, 2, 1, offsets),
      ErrorKind::InvalidValue,
      "Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win: 5 constraints for 6 coefficients");
  EXPECT_TRAVINE_ERROR(
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(0, 4, 2, 1, offsets),
      ErrorKind::InvalidValue,
      "Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win: N must be at least 1");
}

TEST(PerfectlyFlatTop, TwoOffsetsWidenThePassBand) {
  // The second offset adds the sixth constraint, which is why the second argument can be 5 here.
  const double offsets[] = {0.0, 0.5};
  const dsp::FlatTopDesign d =
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(16, 5, 2, 1, offsets);
  ASSERT_EQ(d.a.size(), 6u);
  // The spectrum equals the length at both offsets.
  for (double offset : {0.0, 0.5}) {
    // Offsets are counted in bins of the window's 33 samples: 0.5 is half of 2π/33, about 0.095
    // radians per sample.
    const double delta = offset * 2.0 * std::numbers::pi / 33.0;
    double spectrum = 0.0;
    // A cosine sum is enough, because the window is symmetric about n = 0 and its sine terms
    // cancel.
    for (std::size_t i = 0; i < d.w.size(); ++i) spectrum += d.w[i] * std::cos(delta * d.n[i]);
    EXPECT_NEAR(spectrum, 33.0, 1e-9) << offset;
  }
}

TEST(Solvers, MinimiserFindsParabolaVertex) {
  const auto [x, fx] =
      dsp::_fminbnd([](double v) { return (v - 0.3) * (v - 0.3) - 2.0; }, -1.0, 2.0);
  // The position has a looser tolerance than the value: at a vertex an error of 1e-7 in x changes
  // the function by only its square, 1e-14.
  EXPECT_NEAR(x, 0.3, 1e-7);
  EXPECT_NEAR(fx, -2.0, 1e-14);
  // A monotone function ends next to the bound, not on it.
  const auto [edge, f_edge] = dsp::_fminbnd([](double v) { return v; }, 0.0, 1.0);
  EXPECT_GT(edge, 0.0);
  EXPECT_LT(edge, 1e-7);
  // The second result is the function at the returned point, not at a neighbouring one.
  EXPECT_EQ(f_edge, edge);
  // One pass only: the best point so far, without an error.
  int calls = 0;
  dsp::_fminbnd(
      [&calls](double v) {
        ++calls;
        return std::cos(v);
      },
      0.0, 6.0, 1e-14, 1);
  // With the limit at one pass, the function is evaluated just twice, and running out of passes is
  // not an error.
  EXPECT_EQ(calls, 2);
}

TEST(Solvers, ZeroFinder) {
  int calls = 0;
  // A start that is already a zero is returned after a single evaluation, without a search for a
  // bracket.
  EXPECT_EQ(dsp::_fzero(
                [&calls](double v) {
                  ++calls;
                  return v - 2.0;
                },
                2.0),
            2.0);
  EXPECT_EQ(calls, 1);
  EXPECT_NEAR(dsp::_fzero([](double v) { return v * v * v - 8.0; }, 1.0), 2.0, 1e-14);
  // The zeros at −π/2 and π/2 are equally far from the start, so the result shows which side is
  // tried first. Changing that order would change which root a caller gets.
  EXPECT_NEAR(dsp::_fzero([](double v) { return std::cos(v); }, 0.0), -std::numbers::pi / 2.0,
              1e-14);  // lower end first
  // v² + 1 is positive everywhere, so no sign change exists and the widening search has to end in
  // an error. Its text names UltraSphericalx0 even when the finder is called directly.
  EXPECT_TRAVINE_ERROR(dsp::_fzero([](double v) { return v * v + 1.0; }, 0.5),
                       ErrorKind::StateError, "UltraSphericalx0: Failed to bracket a root");
}

}  // namespace
