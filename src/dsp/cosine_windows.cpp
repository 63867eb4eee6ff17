// The cosine-sum and flat-top builders of Windows_Class.

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "dsp/windows_class.h"

namespace dsp {

namespace {

// Coefficients a0, a1, …; odd-numbered ones are subtracted by the evaluator.
constexpr std::array<double, 3> kBlackmanExact{0.4265907136715391, 0.4965606190885641,
                                               0.07684866723989682};
// The table above rounded to five digits. The end samples are 0.42659 − 0.49656 + 0.076849 =
// 0.006879, so the window does not reach zero.
constexpr std::array<double, 3> kBlackman{0.42659, 0.49656, 0.076849};
// The terms alternate in sign at the ends and all add up at the centre, so a table shows both
// values: here 0.355768 − 0.487396 + 0.144232 − 0.012604 = 0 at the ends and a plain sum of 1 in
// the middle.
constexpr std::array<double, 4> kNuttall{0.355768, 0.487396, 0.144232, 0.012604};
constexpr std::array<double, 4> kBlackmanNuttall{0.3635819, 0.4891775, 0.1365995, 0.0106411};
constexpr std::array<double, 4> kBlackmanHarris4{0.35875, 0.48829, 0.14128, 0.01168};
constexpr std::array<double, 7> kBlackmanHarris7{
    0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
    0.01081174209837, 0.00077658482522, 1.388721735e-05};
constexpr std::array<double, 5> kLowSideLobe{0.323215218, 0.471492057, 0.17553428, 0.028497078,
                                             0.001261367};
// Scaled to a0 = 1, so the average over a full period is 1 and the centre is the sum of the
// coefficients, 4.6392 here. The ends come out slightly negative, at −0.0028.
constexpr std::array<double, 5> kFlatTopIso{1.0, 1.933, 1.286, 0.388, 0.0322};
constexpr std::array<double, 5> kFlatTopEIso{1.0, 1.93293488969227, 1.28349769674027,
                                             0.38130801681619, 0.02929730258511};
constexpr std::array<double, 6> kFlatTopP401{
    1.0, 1.93774046310203, 1.32530734987255, 0.43206975880342, 0.04359135851569, 0.00015175580171};
constexpr std::array<double, 4> kHft70{1.0, 1.90796, 1.07349, 0.18199};
constexpr std::array<double, 5> kHft95{1.0, 1.9383379, 1.3045202, 0.402827, 0.0350665};
constexpr std::array<double, 5> kHft90d{1.0, 1.942604, 1.340318, 0.440811, 0.043097};
constexpr std::array<double, 6> kHft116d{1.0,       1.9575375, 1.4780705,
                                         0.6367431, 0.1228389, 0.0066288};
constexpr std::array<double, 7> kHft144d{1.0,        1.96760033, 1.57983607, 0.81123644,
                                         0.22583558, 0.02773848, 0.0009036};
constexpr std::array<double, 9> kHft196d{1.0,         1.97928042,  1.710288951,
                                         1.081629853, 0.448734314, 0.112376628,
                                         0.015122992, 0.000871252, 1.1896e-05};
constexpr std::array<double, 10> kHft223d{
    1.0,           1.98298997309, 1.75556083063, 1.19037717712, 0.56155440797,
    0.17296769663, 0.03233247087, 0.00324954578, 0.0001380104,  1.32725e-06};
constexpr std::array<double, 11> kHft248d{1.0,
                                          1.985844164102,
                                          1.791176438506,
                                          1.282075284005,
                                          0.667777530266,
                                          0.240160796576,
                                          0.056656381764,
                                          0.008134974479,
                                          0.00062454465,
                                          1.9808998e-05,
                                          1.32974e-07};

}  // namespace

// Evaluates a0 − a1·cos θ + a2·cos 2θ − … with θ running from 0 to 2π inclusive, as many terms as
// the table has. Dividing by N − 1 makes the first and last samples equal, a symmetric window
// rather than a periodic one. With N = 5 and kBlackman the samples are about 0.006879, 0.349741,
// 0.999999, 0.349741 and 0.006879.
std::vector<double> Windows_Class::_cosine_window(std::int64_t N, std::span<const double> coeffs) {
  const std::int64_t length = N;
  // N = 1 would divide by zero below. Zero and negative N also give one sample of 1.0, so the
  // result is never empty.
  if (length < 2)
    return std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(length, 1)), 1.0);
  std::vector<double> window(static_cast<std::size_t>(length));
  const double denominator = static_cast<double>(length - 1);
  for (std::int64_t n = 0; n < length; ++n) {
    const double theta = 2.0 * std::numbers::pi * static_cast<double>(n) / denominator;
    double sum = 0.0;
    for (std::size_t k = 0; k < coeffs.size(); ++k) {
      const double term = coeffs[k] * std::cos(static_cast<double>(k) * theta);
      sum += (k % 2 == 0) ? term : -term;
    }
    window[static_cast<std::size_t>(n)] = sum;
  }
  return window;
}

// Returns a copy; without `normwin` the values pass through unchanged.
std::vector<double> Windows_Class::_maybe_column(std::span<const double> window, bool normwin) {
  std::vector<double> result(window.begin(), window.end());
  if (normwin && !result.empty()) {
    // Taken from the samples and not from the coefficient sum, because an even N has no sample at
    // the centre and its largest value falls short of that sum. The maximum is signed, so negative
    // flat-top samples stay negative.
    const double peak = *std::max_element(result.begin(), result.end());
    // A zero peak leaves the window unscaled instead of filling it with NaN or infinities.
    if (peak != 0.0) {
      for (double& value : result) value /= peak;
    }
  }
  return result;
}

std::vector<double> Windows_Class::Blackman_E_Win(std::int64_t N) {
  return _cosine_window(N, kBlackmanExact);
}
std::vector<double> Windows_Class::Blackman_Win(std::int64_t N) {
  return _cosine_window(N, kBlackman);
}
std::vector<double> Windows_Class::Nuttal_Win(std::int64_t N) {
  return _cosine_window(N, kNuttall);
}
std::vector<double> Windows_Class::Blackman_Nuttal_Win(std::int64_t N) {
  return _cosine_window(N, kBlackmanNuttall);
}
std::vector<double> Windows_Class::Blackman_Harris_4th_Win(std::int64_t N) {
  return _cosine_window(N, kBlackmanHarris4);
}
std::vector<double> Windows_Class::Blackman_Harris_7th_Win(std::int64_t N) {
  return _cosine_window(N, kBlackmanHarris7);
}
std::vector<double> Windows_Class::Low_Side_Lobe_Win(std::int64_t N) {
  return _cosine_window(N, kLowSideLobe);
}

// Without `normwin` an odd N from 3 up peaks at 4.6392. With it the peak is 1 and the mean of a
// long window falls from about 1 to about 0.2156, which matters to a caller that corrects
// amplitudes.
std::vector<double> Windows_Class::Flat_Top_ISO_Win(std::int64_t N, bool normwin) {
  return _maybe_column(_cosine_window(N, kFlatTopIso), normwin);
}
std::vector<double> Windows_Class::Flat_Top_E_ISO_Win(std::int64_t N, bool normwin) {
  return _maybe_column(_cosine_window(N, kFlatTopEIso), normwin);
}
std::vector<double> Windows_Class::Flat_Top_P401_Win(std::int64_t N, bool normwin) {
  return _maybe_column(_cosine_window(N, kFlatTopP401), normwin);
}

// The HFT builders take no `normwin`: their samples keep the scale of a0 = 1, here with a centre
// of 4.16344 for odd N from 3 up.
std::vector<double> Windows_Class::Flat_Top_HFT70_Win(std::int64_t N) {
  return _cosine_window(N, kHft70);
}
std::vector<double> Windows_Class::Flat_Top_HFT95_Win(std::int64_t N) {
  return _cosine_window(N, kHft95);
}
std::vector<double> Windows_Class::Flat_Top_HFT90D_Win(std::int64_t N) {
  return _cosine_window(N, kHft90d);
}
std::vector<double> Windows_Class::Flat_Top_HFT116D_Win(std::int64_t N) {
  return _cosine_window(N, kHft116d);
}
std::vector<double> Windows_Class::Flat_Top_HFT144D_Win(std::int64_t N) {
  return _cosine_window(N, kHft144d);
}
std::vector<double> Windows_Class::Flat_Top_HFT196D_Win(std::int64_t N) {
  return _cosine_window(N, kHft196d);
}
std::vector<double> Windows_Class::Flat_Top_HFT223D_Win(std::int64_t N) {
  return _cosine_window(N, kHft223d);
}
// The longest table, with k up to 10, and the highest centre, about 7.0325.
std::vector<double> Windows_Class::Flat_Top_HFT248D_Win(std::int64_t N) {
  return _cosine_window(N, kHft248d);
}

}  // namespace dsp
