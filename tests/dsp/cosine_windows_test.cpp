// The cosine-sum and flat-top builders: centre and end values of every row of the coefficient
// table, symmetry, the short lengths, and the peak normalisation.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "dsp/windows_class.h"

namespace {

using dsp::Windows_Class;
using Builder = std::vector<double> (*)(std::int64_t);

// Runs a table of builders through shared checks, each row pairing one builder with its expected
// centre and end values. Three tests walk that table for values, symmetry and short lengths. The
// last three take no rows from it: they check the optional division by the peak and the cosine sum
// itself against numbers worked out by hand. A new window therefore needs just one new row to get
// the shared checks.
struct CosineCase {
  const char* name;
  Builder build;
  // The value at index (length − 1)/2 of an odd length. For the flat-top rows it is well above 1,
  // since those builders are called here without peak normalisation.
  double centre;
  double end;
  double tolerance;  // half a unit of the last decimal given
  // The end value's, where it is zero up to the rounding of the published coefficients.
  double end_tolerance = tolerance;
};

const CosineCase kCases[] = {
    {"Blackman_E_Win", Windows_Class::Blackman_E_Win, 1.0, 0.0068788, 5e-8},
    {"Blackman_Win", Windows_Class::Blackman_Win, 0.999999, 0.006879, 5e-7},
    {"Nuttal_Win", Windows_Class::Nuttal_Win, 1.0, 0.0, 5e-7, 1e-12},
    {"Blackman_Nuttal_Win", Windows_Class::Blackman_Nuttal_Win, 1.0, 0.0003628, 5e-8},
    {"Blackman_Harris_4th_Win", Windows_Class::Blackman_Harris_4th_Win, 1.0, 0.00006, 5e-9},
    {"Blackman_Harris_7th_Win", Windows_Class::Blackman_Harris_7th_Win, 1.0, 5.9e-08, 5e-10},
    {"Low_Side_Lobe_Win", Windows_Class::Low_Side_Lobe_Win, 1.0, 0.00002173, 5e-9},
    {"Flat_Top_ISO_Win", [](std::int64_t n) { return Windows_Class::Flat_Top_ISO_Win(n); }, 4.6392,
     -0.0028, 5e-5},
    {"Flat_Top_E_ISO_Win", [](std::int64_t n) { return Windows_Class::Flat_Top_E_ISO_Win(n); },
     4.6270379, -0.0014479, 5e-8},
    {"Flat_Top_P401_Win", [](std::int64_t n) { return Windows_Class::Flat_Top_P401_Win(n); },
     4.7388607, -0.0010633, 5e-8},
    {"Flat_Top_HFT70_Win", Windows_Class::Flat_Top_HFT70_Win, 4.16344, -0.01646, 5e-6},
    {"Flat_Top_HFT95_Win", Windows_Class::Flat_Top_HFT95_Win, 4.6807516, -0.0015782, 5e-8},
    {"Flat_Top_HFT90D_Win", Windows_Class::Flat_Top_HFT90D_Win, 4.76683, 0.0, 5e-6, 1e-9},
    {"Flat_Top_HFT116D_Win", Windows_Class::Flat_Top_HFT116D_Win, 5.2018188, 0.0, 5e-8, 1e-9},
    {"Flat_Top_HFT144D_Win", Windows_Class::Flat_Top_HFT144D_Win, 5.6131505, 0.0, 5e-8, 1e-9},
    {"Flat_Top_HFT196D_Win", Windows_Class::Flat_Top_HFT196D_Win, 6.3483163, 0.0, 5e-8, 1e-9},
    {"Flat_Top_HFT223D_Win", Windows_Class::Flat_Top_HFT223D_Win, 6.6991714, 0.0, 5e-8, 1e-9},
    {"Flat_Top_HFT248D_Win", Windows_Class::Flat_Top_HFT248D_Win, 7.0324701, 0.0, 5e-8, 1e-9},
};

TEST(CosineWindows, CentreAndEndValues) {
  for (const CosineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Odd lengths only, so that a sample falls exactly on the centre: index 1 of 3, 4 of 9 and 512
    // of 1025.
    for (std::int64_t length : {3, 9, 1025}) {
      const std::vector<double> w = c.build(length);
      ASSERT_EQ(w.size(), static_cast<std::size_t>(length));
      EXPECT_NEAR(w[(length - 1) / 2], c.centre, c.tolerance);
      EXPECT_NEAR(w.front(), c.end, c.end_tolerance);
      EXPECT_NEAR(w.back(), c.end, c.end_tolerance);
    }
    // Two samples: both the end value.
    const std::vector<double> two = c.build(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_NEAR(two[0], c.end, c.end_tolerance);
    EXPECT_EQ(two[0], two[1]);
  }
}

TEST(CosineWindows, SymmetricWithTheCentreAsPeakOfOddLengths) {
  for (const CosineCase& c : kCases) {
    SCOPED_TRACE(c.name);
    // Two even lengths and one odd one. With 4 samples the centre lies between indices 1 and 2,
    // while with 101 it is index 50.
    for (std::int64_t length : {4, 64, 101}) {
      const std::vector<double> w = c.build(length);
      for (std::int64_t n = 0; n < length; ++n) EXPECT_NEAR(w[n], w[length - 1 - n], 1e-12);
      const double peak = *std::max_element(w.begin(), w.end());
      if (length % 2 == 1) {
        EXPECT_DOUBLE_EQ(peak, w[(length - 1) / 2]);
      } else {
        EXPECT_LT(peak, c.centre);  // no sample sits at the centre
      }
    }
  }
}

TEST(CosineWindows, ShortLengthsGiveASingleOne) {
  for (const CosineCase& c : kCases) {
    // Length 1 and lengths below it give the same single 1.0. This holds for the unnormalised flat
    // tops too, which do not return their centre value such as 4.6392 here.
    for (std::int64_t length : {1, 0, -3})
      EXPECT_EQ(c.build(length), std::vector<double>{1.0}) << c.name;
  }
}

TEST(CosineWindows, IsoFlatTopNormalisation) {
  // Three samples are end, centre, end, so the raw window is −0.0028, 4.6392, −0.0028 and the
  // normalised one is each of these over 4.6392.
  const std::vector<double> raw = Windows_Class::Flat_Top_ISO_Win(3, false);
  const std::vector<double> normalised = Windows_Class::Flat_Top_ISO_Win(3, true);
  ASSERT_EQ(normalised.size(), 3u);
  EXPECT_NEAR(raw[1], 4.6392, 1e-12);
  // Exact, because the peak divided by itself is 1 without rounding.
  EXPECT_EQ(normalised[1], 1.0);
  EXPECT_NEAR(normalised[0], -0.0028 / 4.6392, 1e-12);
  EXPECT_NEAR(normalised[2], -0.0028 / 4.6392, 1e-12);
  for (auto build : {Windows_Class::Flat_Top_E_ISO_Win, Windows_Class::Flat_Top_P401_Win}) {
    const std::vector<double> w = build(7, true);
    EXPECT_EQ(*std::max_element(w.begin(), w.end()), 1.0);
  }
}

TEST(CosineWindows, MaybeColumn) {
  const std::vector<double> input{1.0, 4.0, -8.0};
  EXPECT_EQ(Windows_Class::_maybe_column(input), input);
  // The divisor is the largest signed value, 4, and not the largest magnitude, 8. So −8 becomes −2
  // and the result can go beyond ±1.
  EXPECT_EQ(Windows_Class::_maybe_column(input, true), (std::vector<double>{0.25, 1.0, -2.0}));
  const std::vector<double> zeros(4, 0.0);
  // A peak of zero leaves the input as it is; dividing would turn every sample into NaN.
  EXPECT_EQ(Windows_Class::_maybe_column(zeros, true), zeros);
  // The largest signed value, negative here.
  const std::vector<double> negative{-2.0, -4.0};
  EXPECT_EQ(Windows_Class::_maybe_column(negative, true), (std::vector<double>{1.0, 2.0}));
  EXPECT_TRUE(Windows_Class::_maybe_column({}, true).empty());
}

TEST(CosineWindows, CosineWindowEvaluatesTheSumWithAlternatingSigns) {
  // a0 − a1·cos θ + a2·cos 2θ at θ = 0, π/2, π, 3π/2, 2π for L = 5.
  const std::vector<double> coeffs{0.5, 0.25, 0.125};
  const std::vector<double> w = Windows_Class::_cosine_window(5, coeffs);
  // The first is 0.5 − 0.25 + 0.125 = 0.375, and the middle one, where cos θ is −1, is 0.5 + 0.25
  // + 0.125 = 0.875. At π/2 the second term vanishes and the third is negative: 0.5 − 0.125 =
  // 0.375.
  const double expected[] = {0.375, 0.375, 0.875, 0.375, 0.375};
  for (int n = 0; n < 5; ++n) EXPECT_NEAR(w[n], expected[n], 1e-15) << n;
}

}  // namespace
