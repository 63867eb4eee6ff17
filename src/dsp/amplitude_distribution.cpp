/*
 * Computes a histogram and the moments of a sample source by reading it twice in blocks. The first
 * pass settles the range, the count and the mean; the edges and the scale follow from these, and
 * the second pass sorts values into bins and sums powers of their deviations. That order is fixed,
 * since the deviations need the finished mean. Both passes must see the same samples, and a stop
 * request discards the partial result.
 */
#include "dsp/amplitude_distribution.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "travine/core/errors.h"

namespace dsp {

namespace {

constexpr std::int64_t READ_BLOCK = 1 << 16;

// Reads the source block by block into `block` and hands each block to `use`; false when `stop`
// was requested between blocks.
template <typename Use>
bool for_each_block(const SampleSource& source, std::vector<double>& block, std::stop_token stop,
                    Use use) {
  // A source of 100000 samples gives blocks of 65536 and 34464; an empty one never calls `use`.
  for (std::int64_t start = 0; start < source.length; start += READ_BLOCK) {
    if (stop.stop_requested()) return false;
    const std::int64_t count = std::min(READ_BLOCK, source.length - start);
    block.resize(static_cast<std::size_t>(count));
    source.read(start, count, block.data());
    use(std::span<const double>(block));
  }
  // Checked once more so that a request made during the last block also counts as a stop.
  return !stop.stop_requested();
}

// A sum with the rounding error of each addition carried along (Neumaier), so the mean of many
// values stays as accurate as numpy's pairwise sum.
class CompensatedSum {
 public:
  void add(double x) {
    const double t = sum_ + x;
    // The rounding loss is recovered from the smaller operand: 1e16 + 1 stays 1e16 and the lost 1
    // goes to compensation_, so adding −1e16 next still leaves value() at 1. Compiler options that
    // reassociate floating-point sums would cancel this term.
    compensation_ += std::fabs(sum_) >= std::fabs(x) ? (sum_ - t) + x : (x - t) + sum_;
    sum_ = t;
  }
  double value() const { return sum_ + compensation_; }

 private:
  double sum_ = 0.0;
  double compensation_ = 0.0;
};

void check_bins(std::int64_t bins) {
  if (bins < 1 || bins > MAX_HISTOGRAM_BINS) {
    throw Travine::InvalidValueError("a histogram needs from 1 to " +
                                     std::to_string(MAX_HISTOGRAM_BINS) + " bins, got " +
                                     std::to_string(bins));
  }
}

}  // namespace

std::vector<double> histogram_edges(double first, double last, std::int64_t bins) {
  check_bins(bins);
  std::vector<double> edges(static_cast<std::size_t>(bins + 1));
  const double delta = last - first;
  const double divisions = static_cast<double>(bins);
  const double step = delta / divisions;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const double position = static_cast<double>(i);
    // A step that underflows to 0 is taken as (i/bins)·delta instead.
    edges[i] = (step == 0.0 ? position / divisions * delta : position * step) + first;
  }
  // The product i·step can round to just beside `last`; pinning it keeps the largest value inside
  // the edges.
  edges.back() = last;
  return edges;
}

// `norm` must be bins / (last − first) of the same edges. With edges 0, 1, 2, 3, 4 and norm 1, x =
// 2.5 gives bin 2, while x = 4 gives 4 and is brought back to 3. x must be finite, since
// converting NaN to an integer is undefined.
std::int64_t histogram_bin(double x, std::span<const double> edges, double norm) {
  const auto bins = static_cast<std::int64_t>(edges.size()) - 1;
  auto index = static_cast<std::int64_t>((x - edges[0]) * norm);
  index = std::clamp<std::int64_t>(index, 0, bins);
  if (index == bins) --index;
  // The multiplication can land one bin off within a rounding error of an edge.
  if (x < edges[static_cast<std::size_t>(index)]) {
    --index;
  } else if (x >= edges[static_cast<std::size_t>(index + 1)] && index != bins - 1) {
    ++index;
  }
  return std::clamp<std::int64_t>(index, 0, bins - 1);
}

double percentile(std::span<double> values, double q) {
  const auto n = static_cast<std::int64_t>(values.size());
  const double virtual_index = static_cast<double>(n - 1) * (q / 100.0);
  // Also catches a single value. Past this point i + 1 is a valid index, so the tail searched for
  // `b` is not empty.
  if (virtual_index >= static_cast<double>(n - 1))
    return *std::max_element(values.begin(), values.end());
  if (virtual_index < 0.0) return *std::min_element(values.begin(), values.end());
  const double previous = std::floor(virtual_index);
  const auto i = static_cast<std::size_t>(previous);
  // A partial ordering is enough: nothing after position i is smaller than values[i], so the least
  // of that tail is the next order statistic. For 1, 2, 3, 4 and q = 25 the index is 0.75, a = 1,
  // b = 2, and the result is 2 − 1·0.25 = 1.75.
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(i), values.end());
  const double a = values[i];
  const double b =
      *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(i) + 1, values.end());
  const double gamma = virtual_index - previous;
  // Interpolated from the nearer end, as numpy does.
  const double difference = b - a;
  return gamma >= 0.5 ? b - difference * (1.0 - gamma) : a + difference * gamma;
}

// The values 0 to 6 and 20 have quartiles 1.75 and 5.25, so the width is 2·3.5·8^(−1/3) = 3.5 and
// the range of 20 needs ⌈5.71⌉ = 6 bins.
std::int64_t freedman_diaconis_bins(std::span<double> values, double first, double last) {
  const double upper = percentile(values, 75.0);
  const double lower = percentile(values, 25.0);
  const double width =
      2.0 * (upper - lower) * std::pow(static_cast<double>(values.size()), -1.0 / 3.0);
  if (width == 0.0) return 1;
  const double bins = std::ceil((last - first) / width);
  // Compared as doubles first, because converting a quotient too large for int64 would be
  // undefined.
  return bins >= static_cast<double>(MAX_HISTOGRAM_BINS)
             ? MAX_HISTOGRAM_BINS
             : std::max<std::int64_t>(1, static_cast<std::int64_t>(bins));
}

std::optional<AmplitudeDistribution> amplitude_distribution(const SampleSource& source,
                                                            const HistogramOptions& options,
                                                            std::stop_token stop) {
  if (options.bins) check_bins(*options.bins);
  AmplitudeDistribution result;
  std::vector<double> block;

  // First pass: the range, the count and the mean; the values themselves for the automatic count.
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  CompensatedSum sum;
  std::int64_t count = 0;
  std::vector<double> finite_values;
  const bool automatic = !options.bins;
  const bool first_pass = for_each_block(source, block, stop, [&](std::span<const double> xs) {
    for (const double x : xs) {
      if (!std::isfinite(x)) {
        ++result.non_finite;
        continue;
      }
      low = std::min(low, x);
      high = std::max(high, x);
      sum.add(x);
      ++count;
      if (automatic) finite_values.push_back(x);
    }
  });
  if (!first_pass) return std::nullopt;

  double first = count > 0 ? low : 0.0;
  double last = count > 0 ? high : 1.0;
  // A constant channel at 3 gets the range 2.5 to 3.5; a zero range would make `norm` a division
  // by zero.
  if (first == last) {
    first -= 0.5;
    last += 0.5;
  }
  std::int64_t bins = 1;
  if (options.bins) {
    bins = *options.bins;
  } else if (count > 0) {
    bins = freedman_diaconis_bins(finite_values, first, last);
  }
  finite_values = {};
  Histogram& histogram = result.histogram;
  histogram.edges = histogram_edges(first, last, bins);
  histogram.counts.assign(static_cast<std::size_t>(bins), 0);
  const double norm = static_cast<double>(bins) / (last - first);
  const double mean = count > 0 ? sum.value() / static_cast<double>(count)
                                : std::numeric_limits<double>::quiet_NaN();

  // Second pass: the bins and the central moments, summed per block and then across blocks.
  CompensatedSum m2_sum, m3_sum, m4_sum;
  const bool second_pass = for_each_block(source, block, stop, [&](std::span<const double> xs) {
    double s2 = 0.0, s3 = 0.0, s4 = 0.0;
    for (const double x : xs) {
      if (!std::isfinite(x)) continue;
      ++histogram.counts[static_cast<std::size_t>(histogram_bin(x, histogram.edges, norm))];
      const double d = x - mean;
      const double d2 = d * d;
      s2 += d2;
      s3 += d2 * d;
      s4 += d2 * d2;
    }
    // Plain sums cover one block of at most 65536 terms; compensating the block totals keeps the
    // error from growing with the number of blocks.
    m2_sum.add(s2);
    m3_sum.add(s3);
    m4_sum.add(s4);
  });
  if (!second_pass) return std::nullopt;

  if (options.density) {
    histogram.density.resize(static_cast<std::size_t>(bins));
    const auto total = static_cast<double>(count);
    for (std::size_t i = 0; i < histogram.density.size(); ++i) {
      const double width = histogram.edges[i + 1] - histogram.edges[i];
      // Counts 1 and 3 in bins of width 0.5 give 0.5 and 1.5, so the area is 0.25 + 0.75 = 1.
      histogram.density[i] = static_cast<double>(histogram.counts[i]) / width / total;
    }
  }

  Moments& moments = result.moments;
  moments.count = count;
  moments.mean = mean;
  const auto n = static_cast<double>(count);
  // Without finite values this is 0/0, a NaN that carries into the moments; the negated comparison
  // below then also counts as flat.
  const double m2 = m2_sum.value() / n;
  const double m3 = m3_sum.value() / n;
  const double m4 = m4_sum.value() / n;
  moments.standard_deviation = std::sqrt(m2);
  // As scipy.stats: no shape without spread beyond the rounding of the mean.
  const bool flat = !(m2 > (1e-15 * mean) * (1e-15 * mean));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  moments.skewness = flat ? nan : m3 / std::pow(m2, 1.5);
  moments.kurtosis = flat ? nan : m4 / (m2 * m2) - 3.0;
  return result;
}

}  // namespace dsp
