// Duda's perfectly flat-top and equiripple cosine window: the coefficients solve a small linear
// system of pass-band, zero-end, flatness and smooth-end constraints.

#include <Eigen/Dense>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "dsp/windows_class.h"
#include "travine/core/errors.h"

namespace dsp {

namespace {

constexpr const char* kDesignName = "Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win";

// Below this reciprocal condition number of the row-equilibrated matrix the system is treated as
// singular: such a design is singular in exact arithmetic and only rounding makes it solvable.
constexpr double kSingularRcond = 1e-13;

[[noreturn]] void fail(const std::string& what) {
  throw Travine::InvalidValueError(std::string(kDesignName) + ": " + what);
}

}  // namespace

FlatTopDesign Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(
    std::int64_t N, std::int64_t M, std::int64_t D0, std::int64_t DN, std::span<const double> delt,
    bool /*normwin*/) {
  if (N < 1) fail("N must be at least 1");
  if (M < 0 || D0 < 0 || DN < 0) fail("M, D0 and DN must not be negative");
  const auto K = static_cast<std::int64_t>(delt.size());
  const std::int64_t rows = K + 1 + D0 + DN;
  if (rows != M + 1) {
    fail(std::to_string(rows) + " constraints for " + std::to_string(M + 1) + " coefficients");
  }

  const std::int64_t size = 2 * N + 1;
  const std::int64_t coefficients = M + 1;
  const double nd = static_cast<double>(N);
  // basis(m, i) = cos(mπn/N) at n = i − N.
  Eigen::MatrixXd basis(coefficients, size);
  for (std::int64_t m = 0; m < coefficients; ++m) {
    for (std::int64_t i = 0; i < size; ++i) {
      const double n = static_cast<double>(i - N);
      basis(m, i) = std::cos(static_cast<double>(m) * std::numbers::pi * n / nd);
    }
  }

  Eigen::MatrixXd C = Eigen::MatrixXd::Zero(coefficients, coefficients);
  Eigen::VectorXd b = Eigen::VectorXd::Zero(coefficients);
  std::vector<double> offset_cos(static_cast<std::size_t>(size));
  // Pass band: the spectrum equals the window's length at each offset.
  for (std::int64_t k = 0; k < K; ++k) {
    const double delta =
        delt[static_cast<std::size_t>(k)] * 2.0 * std::numbers::pi / static_cast<double>(size);
    for (std::int64_t i = 0; i < size; ++i) {
      offset_cos[static_cast<std::size_t>(i)] = std::cos(delta * static_cast<double>(i - N));
    }
    for (std::int64_t m = 0; m < coefficients; ++m) {
      double sum = 0.0;
      for (std::int64_t i = 0; i < size; ++i)
        sum += basis(m, i) * offset_cos[static_cast<std::size_t>(i)];
      C(k, m) = sum;
    }
    b(k) = static_cast<double>(size);
  }
  // Zero ends: w(±N) = 0.
  for (std::int64_t m = 0; m < coefficients; ++m) C(K, m) = (m % 2 == 0) ? 1.0 : -1.0;
  // Flat top: the 2r-th derivatives of the spectrum vanish at 0.
  std::vector<double> power(static_cast<std::size_t>(size));
  for (std::int64_t r = 1; r <= D0; ++r) {
    for (std::int64_t i = 0; i < size; ++i) {
      power[static_cast<std::size_t>(i)] =
          std::pow(static_cast<double>(i - N), static_cast<double>(2 * r));
    }
    for (std::int64_t m = 0; m < coefficients; ++m) {
      double sum = 0.0;
      for (std::int64_t i = 0; i < size; ++i)
        sum += power[static_cast<std::size_t>(i)] * basis(m, i);
      C(K + r, m) = sum;
    }
  }
  // Smooth ends: the 2r-th derivatives of the window vanish at ±N.
  for (std::int64_t r = 1; r <= DN; ++r) {
    for (std::int64_t m = 0; m < coefficients; ++m) {
      const double sign = (m % 2 == 0) ? 1.0 : -1.0;
      C(K + D0 + r, m) = sign * std::pow(static_cast<double>(m), static_cast<double>(2 * r));
    }
  }

  const Eigen::PartialPivLU<Eigen::MatrixXd> lu(C);
  const Eigen::MatrixXd& factors = lu.matrixLU();
  for (std::int64_t i = 0; i < coefficients; ++i) {
    if (factors(i, i) == 0.0) fail("Singular matrix");
  }
  // The rows differ in scale by many orders of magnitude (n^(2r) sums against small integers), so
  // the conditioning is judged with every row scaled to a largest entry of 1.
  Eigen::MatrixXd equilibrated = C;
  for (std::int64_t i = 0; i < coefficients; ++i) {
    const double row_max = equilibrated.row(i).cwiseAbs().maxCoeff();
    if (row_max == 0.0) fail("Singular matrix");
    equilibrated.row(i) /= row_max;
  }
  if (Eigen::PartialPivLU<Eigen::MatrixXd>(equilibrated).rcond() < kSingularRcond)
    fail("Singular matrix");
  const Eigen::VectorXd a = lu.solve(b);

  FlatTopDesign design;
  design.w.resize(static_cast<std::size_t>(size));
  design.n.resize(static_cast<std::size_t>(size));
  design.a.assign(a.data(), a.data() + coefficients);
  for (std::int64_t i = 0; i < size; ++i) {
    double sum = 0.0;
    for (std::int64_t m = 0; m < coefficients; ++m) sum += a(m) * basis(m, i);
    design.w[static_cast<std::size_t>(i)] = sum;
    design.n[static_cast<std::size_t>(i)] = static_cast<double>(i - N);
  }
  return design;
}

}  // namespace dsp
