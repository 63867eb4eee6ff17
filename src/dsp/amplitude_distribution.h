#pragma once
// The amplitude distribution of a channel: a histogram of equal bins over the range of its values
// and its moments.
//
// The histogram follows numpy.histogram on the values as float64, so its counts are the same:
// - the edges are numpy.linspace(min, max, bins + 1) (min ∓ 0.5 and max ± 0.5 when all values are
//   equal; 0 and 1 when there are none);
// - a value's bin is ⌊(x − min)·(bins/(max − min))⌋, then moved down one when x is below that bin's
//   left edge and up one when it is at or above its right edge; every bin holds its left edge and
//   the last one its right edge too;
// - the automatic bin count is the Freedman–Diaconis rule: width 2·IQR·n^(−1/3), with the quartiles
//   by linear interpolation between order statistics (numpy.percentile's default), bins =
//   ⌈(max − min)/width⌉, and 1 bin when the IQR is 0;
// - density divides each count by its bin's width and by the total count.
// Values that are NaN or infinite take no part (numpy refuses them); they are counted apart.
//
// The moments are the population ones (scipy.stats defaults): mean, standard deviation
// √m2, skewness m3/m2^1.5 and excess kurtosis m4/m2² − 3 (Fisher), with m_k the mean of
// (x − mean)^k. Skewness and kurtosis are NaN when m2 ≤ (1e-15·mean)², as scipy's are; every
// moment is NaN without values.

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

#include "dsp/sample_source.h"

namespace dsp {

// More bins than this are refused when asked for, and the automatic count is cut to it (a few
// outliers far from a narrow bulk could otherwise ask for billions).
inline constexpr std::int64_t MAX_HISTOGRAM_BINS = std::int64_t{1} << 24;

struct HistogramOptions {
  std::optional<std::int64_t> bins;  // absent: the Freedman–Diaconis count
  bool density = false;
};

struct Histogram {
  std::vector<double> edges;         // bins + 1
  std::vector<std::int64_t> counts;  // bins
  std::vector<double> density;       // bins, with HistogramOptions::density; else empty
};

struct Moments {
  std::int64_t count = 0;  // finite values
  double mean = 0.0;
  double standard_deviation = 0.0;
  double skewness = 0.0;
  double kurtosis = 0.0;  // excess: 0 for a normal distribution
};

struct AmplitudeDistribution {
  Histogram histogram;
  Moments moments;
  std::int64_t non_finite = 0;  // NaN and infinite values left out
};

// numpy.linspace(first, last, bins + 1): first + i·step with step = (last − first)/bins, the last
// edge exactly `last`.
std::vector<double> histogram_edges(double first, double last, std::int64_t bins);

// The bin of a value in [edges.front(), edges.back()] under numpy's rule (see above).
std::int64_t histogram_bin(double x, std::span<const double> edges, double norm);

// numpy.percentile(values, q) with linear interpolation; reorders `values`, which must not be
// empty or hold NaN.
double percentile(std::span<double> values, double q);

// The Freedman–Diaconis bin count for finite values spanning [first, last] (1 when the IQR is 0,
// at most MAX_HISTOGRAM_BINS); reorders `values`, which must not be empty.
std::int64_t freedman_diaconis_bins(std::span<double> values, double first, double last);

// Histogram and moments of every sample of `source` (a slice() of it for a range), read in two
// passes of blocks. The automatic bin count keeps a copy of the finite values (8 bytes each): the
// quartiles need them all. Throws InvalidValueError for a bin count below 1 or above
// MAX_HISTOGRAM_BINS. Empty when `stop` was requested.
std::optional<AmplitudeDistribution> amplitude_distribution(const SampleSource& source,
                                                            const HistogramOptions& options,
                                                            std::stop_token stop = {});

}  // namespace dsp
