#pragma once
// Spectral windows: symmetric weight sequences that taper a frame before its DFT. All builders are
// static operations of Windows_Class, which has no instances and no state.
//
// Cosine-sum and flat-top windows (fixed coefficients), the ultraspherical (Gegenbauer) family with
// its Dolph–Chebyshev member, the Gegenbauer-weight window, and Duda's perfectly flat-top and
// equiripple design. A requested length N below 1 gives the single weight 1.0 for the cosine sums.

#include <cstdint>
#include <span>
#include <vector>

namespace dsp {

// The result of the perfectly flat-top design: weights at the positions −N … N and the cosine
// coefficients a_0 … a_M of w(n) = Σ a_m·cos(mπn/N).
struct FlatTopDesign {
  std::vector<double> w;
  std::vector<double> n;
  std::vector<double> a;
};

class Windows_Class {
 public:
  Windows_Class() = delete;

  // w[n] = Σ_k (−1)^k·a_k·cos(2πkn/(L − 1)) for n = 0 … L−1; a single 1.0 for L < 2.
  static std::vector<double> _cosine_window(std::int64_t N, std::span<const double> coeffs);
  // The window as a flat sequence; with normwin on, divided by its largest (signed) value unless
  // that value is 0.
  static std::vector<double> _maybe_column(std::span<const double> window, bool normwin = false);

  // Cosine sums with a peak of about 1 at the centre of an odd length.
  static std::vector<double> Blackman_E_Win(std::int64_t N);
  static std::vector<double> Blackman_Win(std::int64_t N);
  static std::vector<double> Nuttal_Win(std::int64_t N);
  static std::vector<double> Blackman_Nuttal_Win(std::int64_t N);
  static std::vector<double> Blackman_Harris_4th_Win(std::int64_t N);
  static std::vector<double> Blackman_Harris_7th_Win(std::int64_t N);
  static std::vector<double> Low_Side_Lobe_Win(std::int64_t N);

  // Flat-tops with a0 = 1 (peak well above 1), optionally normalised to a unit peak.
  static std::vector<double> Flat_Top_ISO_Win(std::int64_t N, bool normwin = false);
  static std::vector<double> Flat_Top_E_ISO_Win(std::int64_t N, bool normwin = false);
  static std::vector<double> Flat_Top_P401_Win(std::int64_t N, bool normwin = false);

  // The HFT flat-tops, never normalised.
  static std::vector<double> Flat_Top_HFT70_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT95_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT90D_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT116D_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT144D_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT196D_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT223D_Win(std::int64_t N);
  static std::vector<double> Flat_Top_HFT248D_Win(std::int64_t N);

  // The polynomial of degree M at x by the three-term recurrence: (2/M)·T_M(x) for alpha = 0 and
  // M > 0, the Gegenbauer polynomial C_M^(alpha)(x) otherwise; 1 for M = 0. Throws
  // InvalidValueError for a negative whole alpha.
  static double UltraSphericalPoly(double x, std::int64_t M, double alpha);
  static std::vector<double> UltraSphericalPoly(std::span<const double> x, std::int64_t M,
                                                double alpha);
  // UltraSphericalPoly, negated when alpha < 0.
  static double USP(double x, std::int64_t M, double alpha);
  static std::vector<double> USP(std::span<const double> x, std::int64_t M, double alpha);
  // USP(x, M, alpha) − RM.
  static double USP_R(double x, std::int64_t M, double alpha, double RM);
  static std::vector<double> USP_R(std::span<const double> x, std::int64_t M, double alpha,
                                   double RM);
  // An estimate of the k-th largest zero of the degree-M polynomial. Throws DivisionByZeroError for
  // M = 0.
  static double EstZero(std::int64_t k, std::int64_t M, double alpha);
  // The scale point x0 at which the polynomial reaches 10^(RdB/20) times its first side lobe.
  // Throws StateError "UltraSphericalx0: Failed to find a minimum" when there is no side lobe.
  static double UltraSphericalx0(double RdB, std::int64_t M, double alpha);

  // The ultraspherical window of N samples with side lobes RdB below the main lobe, peak 1;
  // alpha = 0 is Dolph–Chebyshev. Fails for N = 1 (division by zero) and N = 2 (no side lobe).
  static std::vector<double> UltraSpherical_Win(std::int64_t N, double RdB, double alpha);
  // The Gegenbauer weight (1 − u²)^(alpha − 1/2) sampled over u ∈ [−1, 1]; needs alpha ≥ 1/2.
  static std::vector<double> UltraSpherical_JH_Win(std::int64_t N, double alpha,
                                                   bool normwin = true);
  // Duda's perfectly flat-top / equiripple cosine window of 2N + 1 samples: M + 1 coefficients
  // fixed by one pass-band row per offset in delt (in DFT bins), zero ends, D0 flatness rows and
  // DN smooth-end rows; K + 1 + D0 + DN must equal M + 1. normwin has no effect. Throws
  // InvalidValueError when the rows do not match the coefficients or the system is singular.
  static FlatTopDesign Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(
      std::int64_t N, std::int64_t M, std::int64_t D0, std::int64_t DN,
      std::span<const double> delt, bool normwin = false);
};

}  // namespace dsp
