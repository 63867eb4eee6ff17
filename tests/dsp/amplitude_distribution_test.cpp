// The amplitude distribution: numpy's bin edges and its rule for values within a rounding error of
// an edge, the Freedman–Diaconis count and its fall-back, density, the moments, and values that
// take no part.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <stop_token>
#include <vector>

#include "dsp/amplitude_distribution.h"
#include "travine/core/errors.h"

namespace {

using dsp::HistogramOptions;

dsp::AmplitudeDistribution distribution_of(const std::vector<double>& values,
                                           HistogramOptions options = {}) {
  return *dsp::amplitude_distribution(dsp::samples_of(values), options);
}

TEST(AmplitudeDistribution, EdgesAreNumpysLinspace) {
  const std::vector<double> edges = dsp::histogram_edges(0.0, 1.0, 10);
  ASSERT_EQ(edges.size(), 11u);
  EXPECT_EQ(edges[3], 3 * 0.1);  // 0.30000000000000004, as numpy has it
  EXPECT_EQ(edges[7], 7 * 0.1);
  EXPECT_EQ(edges.back(), 1.0);  // the last edge is the maximum itself
  const std::vector<double> shifted = dsp::histogram_edges(-2.5, 7.25, 3);
  EXPECT_EQ(shifted, (std::vector<double>{-2.5, 0.75, 4.0, 7.25}));
}

TEST(AmplitudeDistribution, ValuesNearEdgesGoWhereNumpyPutsThem) {
  // numpy.histogram([0, 0.3, 0.1, 0.7, 1], 10): 0.3 and 0.7 lie just below the edges
  // 0.30000000000000004 and 0.7000000000000001, so in bins 2 and 6 although 0.3·10 is 3 and 0.7·10
  // is 7; 0.1 is its bin's left edge; 1 is in the last bin.
  HistogramOptions options;
  options.bins = 10;
  const dsp::AmplitudeDistribution d = distribution_of({0.0, 0.3, 0.1, 0.7, 1.0}, options);
  EXPECT_EQ(d.histogram.counts, (std::vector<std::int64_t>{1, 1, 1, 0, 0, 0, 1, 0, 0, 1}));

  // Every inner edge belongs to the bin on its right.
  const std::vector<double> edges = dsp::histogram_edges(-1.0, 2.0, 7);
  const double norm = 7.0 / 3.0;
  for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
    EXPECT_EQ(dsp::histogram_bin(edges[i], edges, norm), static_cast<std::int64_t>(i)) << i;
    EXPECT_EQ(dsp::histogram_bin(std::nextafter(edges[i + 1], -10.0), edges, norm),
              static_cast<std::int64_t>(i))
        << i;
  }
  EXPECT_EQ(dsp::histogram_bin(2.0, edges, norm), 6);
}

TEST(AmplitudeDistribution, FreedmanDiaconisCount) {
  // 0 … 99: quartiles 24.75 and 74.25 (linear interpolation), IQR 49.5, width 99·100^(−1/3),
  // bins ⌈99/width⌉ = ⌈100^(1/3)⌉ = 5.
  std::vector<double> ramp(100);
  std::iota(ramp.begin(), ramp.end(), 0.0);
  std::vector<double> copy = ramp;
  EXPECT_EQ(dsp::percentile(copy, 25.0), 24.75);
  EXPECT_EQ(dsp::percentile(copy, 75.0), 74.25);
  EXPECT_EQ(dsp::percentile(copy, 100.0), 99.0);
  EXPECT_EQ(distribution_of(ramp).histogram.counts.size(), 5u);

  // Mostly one value: the IQR is 0 and numpy falls back to one bin.
  std::vector<double> spiky(50, 3.0);
  spiky.push_back(10.0);
  const dsp::AmplitudeDistribution one = distribution_of(spiky);
  EXPECT_EQ(one.histogram.edges, (std::vector<double>{3.0, 10.0}));
  EXPECT_EQ(one.histogram.counts, (std::vector<std::int64_t>{51}));

  // A narrow bulk with a far outlier would ask for billions of bins: the count is capped.
  std::vector<double> bulk(1000);
  for (std::size_t i = 0; i < bulk.size(); ++i) bulk[i] = 1e-12 * static_cast<double>(i);
  bulk.push_back(1e6);
  copy = bulk;
  EXPECT_EQ(dsp::freedman_diaconis_bins(copy, 0.0, 1e6), dsp::MAX_HISTOGRAM_BINS);
}

TEST(AmplitudeDistribution, EqualValuesEmptyInputAndDensity) {
  HistogramOptions options;
  options.bins = 4;
  options.density = true;
  // All equal: the range widens by half a unit each way.
  const dsp::AmplitudeDistribution equal = distribution_of({2.0, 2.0, 2.0}, options);
  EXPECT_EQ(equal.histogram.edges, (std::vector<double>{1.5, 1.75, 2.0, 2.25, 2.5}));
  EXPECT_EQ(equal.histogram.counts, (std::vector<std::int64_t>{0, 0, 3, 0}));
  EXPECT_EQ(equal.histogram.density, (std::vector<double>{0.0, 0.0, 4.0, 0.0}));
  EXPECT_TRUE(std::isnan(equal.moments.skewness));  // no spread, no shape
  EXPECT_EQ(equal.moments.standard_deviation, 0.0);

  // Nothing at all: the range 0 … 1, empty bins, moments NaN.
  const dsp::AmplitudeDistribution empty = distribution_of({}, options);
  EXPECT_EQ(empty.histogram.edges.front(), 0.0);
  EXPECT_EQ(empty.histogram.edges.back(), 1.0);
  EXPECT_EQ(empty.histogram.counts, (std::vector<std::int64_t>(4, 0)));
  EXPECT_EQ(empty.moments.count, 0);
  EXPECT_TRUE(std::isnan(empty.moments.mean));
  EXPECT_EQ(distribution_of({}).histogram.counts.size(), 1u);

  // Density integrates to 1 over bins of any width.
  options.bins = 7;
  const dsp::AmplitudeDistribution spread =
      distribution_of({0.1, 0.5, 0.5, 2.0, 3.3, 9.0}, options);
  double integral = 0.0;
  for (std::size_t i = 0; i < 7; ++i) {
    integral +=
        spread.histogram.density[i] * (spread.histogram.edges[i + 1] - spread.histogram.edges[i]);
  }
  EXPECT_NEAR(integral, 1.0, 1e-15);
}

TEST(AmplitudeDistribution, PopulationMoments) {
  const struct {
    std::vector<double> values;
    double mean, deviation, skewness, kurtosis;
  } cases[] = {
      // Symmetric: no skew; flatter than normal.
      {{1, 2, 3, 4}, 2.5, std::sqrt(1.25), 0.0, 2.5625 / (1.25 * 1.25) - 3.0},
      // One value apart: m2 = 3/16, m3 = 3/32, m4 = 21/256.
      {{0, 0, 0, 1},
       0.25,
       std::sqrt(0.1875),
       0.09375 / std::pow(0.1875, 1.5),
       (21.0 / 256.0) / (0.1875 * 0.1875) - 3.0},
  };
  for (const auto& c : cases) {
    const dsp::Moments m = distribution_of(c.values).moments;
    EXPECT_EQ(m.count, static_cast<std::int64_t>(c.values.size()));
    EXPECT_DOUBLE_EQ(m.mean, c.mean);
    EXPECT_DOUBLE_EQ(m.standard_deviation, c.deviation);
    EXPECT_NEAR(m.skewness, c.skewness, 1e-15);
    EXPECT_DOUBLE_EQ(m.kurtosis, c.kurtosis);
  }
}

TEST(AmplitudeDistribution, NonFiniteValuesAreLeftOutAndCounted) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  HistogramOptions options;
  options.bins = 2;
  const dsp::AmplitudeDistribution d = distribution_of({1.0, nan, 3.0, -inf, inf}, options);
  EXPECT_EQ(d.non_finite, 3);
  EXPECT_EQ(d.moments.count, 2);
  EXPECT_EQ(d.moments.mean, 2.0);
  EXPECT_EQ(d.histogram.edges, (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_EQ(d.histogram.counts, (std::vector<std::int64_t>{1, 1}));
}

TEST(AmplitudeDistribution, BinCountsOutOfBoundsAndStopping) {
  const std::vector<double> values{1.0, 2.0};
  for (const std::int64_t bins : {std::int64_t{0}, dsp::MAX_HISTOGRAM_BINS + 1}) {
    HistogramOptions options;
    options.bins = bins;
    EXPECT_THROW(dsp::amplitude_distribution(dsp::samples_of(values), options),
                 Travine::InvalidValueError);
  }
  std::stop_source stop;
  stop.request_stop();
  EXPECT_FALSE(dsp::amplitude_distribution(dsp::samples_of(values), {}, stop.get_token()));
}

}  // namespace
