/*
 * Holds SummaryLevels, which answers range questions from precomputed buckets, against answers
 * worked out sample by sample. random_values and channel_of make channels of many element types in
 * four memory layouts, brute_force passes over a range as exactly as it can, and expect_range
 * compares the two. Further tests compare the pixel-column reductions made from levels and from
 * samples with the one made from converted samples. The last group covers shared background
 * builds: who shares them, when their callbacks run and when they stop. The random generators have
 * fixed seeds.
 */
#include "app/signal_io/summary_levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "app/signal_io/channel_samples.h"
#include "app/signal_io/double_double.h"
#include "app/signal_io/level_builds.h"
#include "app/signal_io/level_columns.h"
#include "app/signal_io/pixel_columns.h"
#include "app/signal_io/window_reduction.h"
#include "travine/core/errors.h"

namespace kestrion {
namespace {

using Travine::Array;
using Travine::Float16;
using Travine::Shape;
using Int128 = __int128;
using UInt128 = unsigned __int128;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// ---- Samples ---------------------------------------------------------------------------------

// Boolean channels are stored one byte per element.
struct BoolSample {};
// The tag names the kind of channel and Element what is stored for it. std::uint8_t and BoolSample
// store the same type, so code that must tell them apart has to look at the tag.
template <typename Tag>
using Element = std::conditional_t<std::is_same_v<Tag, BoolSample>, std::uint8_t, Tag>;

template <typename Tag>
Array array_of(std::vector<Element<Tag>> values, Shape shape) {
  if constexpr (std::is_same_v<Tag, BoolSample>) {
    return Array::from_bool_bytes(std::move(values), std::move(shape));
  } else {
    return Array::from_vector(std::move(values), std::move(shape));
  }
}

template <typename T>
constexpr bool is_complex =
    std::is_same_v<T, std::complex<float>> || std::is_same_v<T, std::complex<double>>;
// std::is_floating_point_v is false for Float16 and for complex types, so they are named
// separately.
template <typename Tag>
constexpr bool has_nan =
    std::is_floating_point_v<Tag> || std::is_same_v<Tag, Float16> || is_complex<Tag>;

// Samples in runs of different kinds: the type's whole range, constants and narrow ranges (ties,
// so that "first" matters), offset noise (sums that cancel), NaN runs longer than buckets, and
// with `specials` infinities and signed zeros.
template <typename Tag>
std::vector<Element<Tag>> random_values(std::size_t n, std::mt19937_64& rng, bool specials) {
  using E = Element<Tag>;
  std::vector<E> out;
  out.reserve(n);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  while (out.size() < n) {
    const int k = kind(rng);
    // Kinds 0 and 1 hold the NaN of real channels and may run to 5000 samples, enough to fill
    // whole buckets of 256; the other runs end by 700. The last run is cut so that exactly n
    // samples come out.
    const std::size_t run = std::min<std::size_t>(
        n - out.size(), std::uniform_int_distribution<std::size_t>(1, k < 2 ? 5000 : 700)(rng));
    if constexpr (std::is_integral_v<E>) {
      const auto lowest = static_cast<double>(std::numeric_limits<E>::lowest());
      const auto highest = static_cast<double>(std::numeric_limits<E>::max());
      std::uniform_int_distribution<std::int64_t> pick(0, 2);
      if constexpr (std::is_same_v<Tag, BoolSample>) {
        const bool constant = k < 5;
        const E value = static_cast<E>(pick(rng) & 1);
        for (std::size_t i = 0; i < run; ++i) out.push_back(constant ? value : (rng() & 1));
      } else if (k < 4) {  // anything, the extremes of the type included
        for (std::size_t i = 0; i < run; ++i) {
          const auto r = rng();
          // About one sample in fifty is the lowest value of the type and one in fifty the
          // highest, so that 64-bit types meet them too; plain random bits would hardly ever hit
          // them.
          out.push_back(r % 50 == 0   ? std::numeric_limits<E>::lowest()
                        : r % 50 == 1 ? std::numeric_limits<E>::max()
                                      : static_cast<E>(r));
        }
      } else if (k < 6) {  // one value
        out.insert(out.end(), run, static_cast<E>(rng()));
      } else {  // a few values near a centre
        // The centre stays between 5 and 95 percent of the range. For int8 that is about -115 to
        // 114, so the spread of 3 around it still fits. For 64-bit types it keeps the cast away
        // from highest, which as a double is rounded up past the type's maximum.
        const double centre = lowest + (highest - lowest) * (0.5 + 0.45 * unit(rng));
        for (std::size_t i = 0; i < run; ++i) {
          out.push_back(
              static_cast<E>(std::clamp(std::round(centre + 3.0 * unit(rng)), lowest, highest)));
        }
      }
    } else {
      // Reals (or the parts of complex samples) of the kind of run.
      const double offset = 1000.0 * unit(rng);
      // The spread of a run lies between 0.001 and 1000, against an offset of up to 1000 either
      // way.
      const double scale = std::pow(10.0, 3.0 * unit(rng));
      const auto real = [&](std::size_t i) -> double {
        switch (k) {
          case 0:
            return NaN;
          case 1:
            // Every third sample of the run is NaN, so buckets hold a mixture and their counts
            // fall below 256.
            return i % 3 == 0 ? NaN : offset + unit(rng);
          case 2:
            return std::round(3.0 * unit(rng));  // ties
          case 3:
            if (specials) {
              const double s[] = {INF, -INF, 0.0, -0.0, NaN, 1.0, -1.0};
              return s[rng() % 7];
            }
            return offset;
          default:
            return offset + scale * unit(rng);
        }
      };
      for (std::size_t i = 0; i < run; ++i) {
        const double v = real(i);
        if constexpr (std::is_same_v<E, Float16>) {
          out.push_back(Float16::from_float(static_cast<float>(v)));
        } else if constexpr (is_complex<E>) {
          using F = typename E::value_type;
          // In a run of specials the imaginary part is drawn from the same set on its own, so
          // infinities and NaN occur in either part or in both.
          const double im = k == 3 && specials ? real(i) : scale * unit(rng);
          out.push_back(E(static_cast<F>(v), static_cast<F>(im)));
        } else {
          out.push_back(static_cast<E>(v));
        }
      }
    }
  }
  return out;
}

// The same samples as a channel in different layouts.
enum class Layout { Contiguous, RowOfMatrix, ColumnOfMatrix, Transposed };

// Reading the result in row-major order gives `values` back, whichever layout is chosen. The space
// around them in a matrix holds other random samples, so a wrong offset or stride shows up as
// wrong numbers. That filler comes from the same generator, which therefore advances differently
// for each layout.
template <typename Tag>
Array channel_of(const std::vector<Element<Tag>>& values, Layout layout, std::mt19937_64& rng) {
  using E = Element<Tag>;
  const auto n = static_cast<std::int64_t>(values.size());
  const auto filler = [&rng](std::size_t count) { return random_values<Tag>(count, rng, false); };
  switch (layout) {
    case Layout::Contiguous:
      return array_of<Tag>(values, Shape{n});
    case Layout::RowOfMatrix: {  // a contiguous view that starts inside its storage
      // The values become row 1 of three, so the view begins n elements into the storage.
      std::vector<E> m = filler(values.size());
      m.insert(m.end(), values.begin(), values.end());
      const std::vector<E> after = filler(values.size());
      m.insert(m.end(), after.begin(), after.end());
      return array_of<Tag>(std::move(m), Shape{3, n}).take(0, 1);
    }
    case Layout::ColumnOfMatrix: {  // column 1 of an n x 3 matrix: stride 3
      std::vector<E> m = filler(3 * values.size());
      // Row i of the matrix starts at 3 * i, and column 1 is one further.
      for (std::size_t i = 0; i < values.size(); ++i) m[3 * i + 1] = values[i];
      return array_of<Tag>(std::move(m), Shape{n, 3}).take(1, 1);
    }
    case Layout::Transposed: {  // a (n / 2) x 2 matrix read through its transpose's storage
      // Even positions fill the first half of the storage and odd ones the second. Six values are
      // stored as v0 v2 v4 v1 v3 v5, a 2 x 3 matrix whose transpose reads v0 v1, v2 v3, v4 v5. The
      // length must be even, or the last value would have no place. Unlike the other layouts, this
      // channel has two dimensions.
      std::vector<E> m(values.size());
      const std::size_t rows = values.size() / 2;
      for (std::size_t i = 0; i < rows; ++i) {
        m[i] = values[2 * i];
        m[rows + i] = values[2 * i + 1];
      }
      return array_of<Tag>(std::move(m), Shape{2, static_cast<std::int64_t>(rows)}).transpose();
    }
  }
  // Not reached for the four layouts, all of which return above.
  return {};
}

// ---- A pass over the samples -------------------------------------------------------------------

// The sum of reals rounded once (Shewchuk's partials); infinities and NaN as IEEE sums give them.
double exact_sum(const std::vector<double>& xs) {
  // Together the partials hold the exact sum so far, ordered from small to large magnitude and
  // without overlapping digits.
  std::vector<double> partials;
  double special = 0.0;
  bool any_special = false;
  for (double x : xs) {
    // Infinities and NaN are summed apart, because the error term below would turn an infinity
    // into NaN. Opposite infinities still add up to NaN here, as they should.
    if (!std::isfinite(x)) {
      special += x;
      any_special = true;
      continue;
    }
    std::size_t i = 0;
    for (double y : partials) {
      // The error term two lines below is exact when the first operand has the larger magnitude.
      if (std::abs(x) < std::abs(y)) std::swap(x, y);
      const double hi = x + y;
      const double lo = y - (hi - x);
      // Writing into the vector being walked is sound: a partial read yields at most one low part,
      // so i does not pass the reading position, and the size changes after the loop.
      if (lo != 0.0) partials[i++] = lo;
      x = hi;
    }
    partials.resize(i);
    partials.push_back(x);
  }
  if (any_special) return special;
  if (partials.empty()) return 0.0;
  std::size_t n = partials.size();
  // Adds from the largest partial down and stops at the first rounding error, since the smaller
  // ones can then change the result in just one case, a tie, handled next.
  double hi = partials[--n], lo = 0.0;
  while (n > 0) {
    const double x = hi, y = partials[--n];
    hi = x + y;
    lo = y - (hi - x);
    if (lo != 0.0) break;
  }
  // When lo is exactly half a unit in the last place, hi was rounded to even without regard to
  // what remains. For 1 + 2^-53 + 2^-110, hi is 1, but the rest lies beyond the half, so the
  // result must be 1 + 2^-52. The comparison with y tells whether lo really was such a half.
  if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0))) {
    const double y = 2.0 * lo, x = hi + y;
    if (y == x - hi) hi = x;
  }
  return hi;
}

// The answers of one pass over samples [a, b) of a channel, as exactly as can be had.
struct Reference {
  RangeStats stats;
  RangeExtremes extremes;
  // Measures how much was added before cancelling; close_sum scales its absolute allowance by it.
  double sum_of_magnitudes = 0.0;
};

// y is the same channel converted to doubles and serves the extremes and the real sums. Integers
// are read again from the channel, since a double cannot hold every 64-bit integer.
template <typename Tag>
Reference brute_force(const Array& channel, const std::vector<double>& y, std::int64_t a,
                      std::int64_t b) {
  using E = Element<Tag>;
  Reference r;
  std::vector<double> numbers, squares;
  Int128 integer_sum = 0;
  for (std::int64_t k = a; k < b; ++k) {
    const double v = y[static_cast<std::size_t>(k)];
    if (std::isnan(v)) continue;
    // A negative index means that no number has been met yet. The strict comparison keeps the
    // first of equal samples, and a zero of the other sign counts as equal.
    if (r.extremes.min_index < 0 || v < r.extremes.min) {
      r.extremes.min = v;
      r.extremes.min_index = k;
    }
    if (r.extremes.max_index < 0 || v > r.extremes.max) {
      r.extremes.max = v;
      r.extremes.max_index = k;
    }
    ++r.stats.count;
    r.sum_of_magnitudes += std::abs(v);
    if constexpr (std::is_integral_v<E>) {
      // Integers exactly, from the elements themselves.
      const E e =
          std::is_same_v<Tag, BoolSample> ? (channel.at<bool>(k) ? 1 : 0) : channel.at<E>(k);
      // 128 bits leave ample room: 300000 samples of 64 bits need about 83.
      integer_sum += e;
      const Int128 wide = e;
      const auto m = static_cast<UInt128>(wide < 0 ? -wide : wide);
      const UInt128 sq = m * m;
      const auto hi = static_cast<double>(sq);
      squares.push_back(hi);
      squares.push_back(static_cast<double>(static_cast<Int128>(sq) - static_cast<Int128>(hi)));
    } else {
      numbers.push_back(v);
      // The rounded square and its error go in as separate terms, so rounding is left to
      // exact_sum.
      const DoubleDouble sq = exact_product(v, v);
      squares.push_back(sq.hi);
      squares.push_back(sq.lo);
    }
  }
  r.stats.min = r.extremes.min;
  r.stats.max = r.extremes.max;
  if constexpr (std::is_integral_v<E>) {
    r.stats.sum = static_cast<double>(integer_sum);
  } else {
    r.stats.sum = exact_sum(numbers);
  }
  r.stats.sum_of_squares = exact_sum(squares);
  // With no samples there is no mean, and with an infinite or NaN sum no useful one;
  // squared_deviations then keeps its initial value.
  if (r.stats.count > 0 && std::isfinite(r.stats.sum)) {
    // Σ(x − m)² with every difference and square carried exactly.
    const double m = r.stats.sum / static_cast<double>(r.stats.count);
    std::vector<double> terms;
    for (std::int64_t k = a; k < b; ++k) {
      const double v = y[static_cast<std::size_t>(k)];
      if (std::isnan(v)) continue;
      DoubleDouble d;
      d.add(v);
      d.add(-m);
      const DoubleDouble sq = exact_product(d.hi, d.hi);
      // These are the terms of (hi + lo)² without lo², which is at most about 2^-106 of hi². The
      // difference is carried in two parts because v and m may agree in most of their digits.
      terms.insert(terms.end(), {sq.hi, sq.lo, 2.0 * d.hi * d.lo});
    }
    r.stats.squared_deviations = exact_sum(terms);
  }
  return r;
}

// NaN matches NaN, which == would refuse, and zeros of either sign match each other.
bool same_real(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Whether a sum agrees with the exact one: infinities and NaN as they are, finite sums to within
// `relative` of themselves plus 2^-100 of the magnitudes summed.
bool close_sum(double got, double exact, double relative, double magnitudes) {
  if (!std::isfinite(exact)) return same_real(got, exact);
  // A sum that cancels to nearly zero would leave the relative part no room, so an allowance from
  // the magnitudes is added.
  return std::abs(got - exact) <= relative * std::abs(exact) + 0x1p-100 * magnitudes;
}

// Sums of squares the levels add as plain 64-bit reals (float16 buckets, 64-bit integers) are
// within 256 roundings; the rest are exact or double-double.
template <typename Tag>
constexpr double square_sum_tolerance = std::is_same_v<Tag, Float16> ||
                                                (sizeof(Element<Tag>) == 8 &&
                                                 std::is_integral_v<Tag>)
                                            ? 1e-13
                                            : 0x1p-52;

// The range is clipped first, so callers may pass edges beyond the channel: [256, 513) on 255
// samples becomes the empty range [255, 255), which is checked like any other.
template <typename Tag>
void expect_range(const SummaryLevels& levels, const Array& channel, const std::vector<double>& y,
                  std::int64_t a, std::int64_t b) {
  a = std::clamp<std::int64_t>(a, 0, static_cast<std::int64_t>(y.size()));
  b = std::clamp<std::int64_t>(b, a, static_cast<std::int64_t>(y.size()));
  SCOPED_TRACE("samples [" + std::to_string(a) + ", " + std::to_string(b) + ") of " +
               std::to_string(y.size()));
  const Reference want = brute_force<Tag>(channel, y, a, b);
  const RangeStats got = levels.stats(a, b);
  // A wrong count makes the other comparisons pointless. ASSERT leaves this helper but not the
  // test, so a caller in a long loop has to ask HasFatalFailure.
  ASSERT_EQ(got.count, want.stats.count);
  EXPECT_TRUE(same_real(got.min, want.stats.min)) << got.min << " " << want.stats.min;
  EXPECT_TRUE(same_real(got.max, want.stats.max)) << got.max << " " << want.stats.max;
  if constexpr (std::is_integral_v<Element<Tag>>) {
    EXPECT_EQ(got.sum, want.stats.sum);
  } else {
    EXPECT_TRUE(close_sum(got.sum, want.stats.sum, 0x1p-52, want.sum_of_magnitudes))
        << got.sum << " " << want.stats.sum;
  }
  // Squares cannot cancel, so no allowance for magnitudes is passed. For the types summed in plain
  // doubles, 256 roundings of 2^-53 come to about 2.8e-14, inside the 1e-13 allowed.
  EXPECT_TRUE(
      close_sum(got.sum_of_squares, want.stats.sum_of_squares, square_sum_tolerance<Tag>, 0.0))
      << got.sum_of_squares << " " << want.stats.sum_of_squares;
  if (std::isfinite(want.stats.sum_of_squares) && want.stats.count > 0) {
    // Without cancellation: relative to the deviations themselves where the sums of squares
    // are exact or double-double, to the sum of squares where they are plain.
    const double scale = square_sum_tolerance<Tag> == 0x1p-52 ? want.stats.squared_deviations
                                                              : want.stats.sum_of_squares;
    // The second part is for nearly constant ranges: where all samples are equal the exact
    // deviations are 0, and the first part then allows nothing for the double-double types.
    EXPECT_NEAR(got.squared_deviations, want.stats.squared_deviations,
                1e-12 * scale + 1e-20 * want.stats.sum_of_squares);
  }
  const RangeExtremes e = levels.extremes(a, b);
  // Indices are compared exactly, so among equal extremes the levels must name the first sample.
  EXPECT_EQ(e.min_index, want.extremes.min_index);
  EXPECT_EQ(e.max_index, want.extremes.max_index);
  EXPECT_TRUE(same_real(e.min, want.extremes.min));
  EXPECT_TRUE(same_real(e.max, want.extremes.max));
}

// ---- The levels against a pass over the samples ------------------------------------------------

template <typename Tag>
class SummaryLevelsTest : public ::testing::Test {};

using ElementTypes =
    ::testing::Types<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                     std::uint32_t, std::int64_t, std::uint64_t, BoolSample, Float16, float, double,
                     std::complex<float>, std::complex<double>>;
// Each TYPED_TEST below runs once for each type in the list, with the tag as TypeParam.
TYPED_TEST_SUITE(SummaryLevelsTest, ElementTypes);

TYPED_TEST(SummaryLevelsTest, EveryRangeAnswersAsAPassOverTheSamples) {
  using Tag = TypeParam;
  std::mt19937_64 rng(20240527);
  // Lengths around the bucket sizes and one with three levels, none a multiple of a bucket.
  const std::vector<std::size_t> lengths = {0, 1, 255, 256, 257, 8192 + 37, 4096 * 33 + 511};
  for (const bool specials : {false, true}) {
    // Integers and booleans have no infinities, so a second round would repeat the first kind of
    // data.
    if (specials && !has_nan<Tag>) continue;
    for (const std::size_t n : lengths) {
      const std::vector<Element<Tag>> values = random_values<Tag>(n, rng, specials);
      for (const Layout layout :
           {Layout::Contiguous, Layout::RowOfMatrix, Layout::ColumnOfMatrix, Layout::Transposed}) {
        if (layout == Layout::Transposed && n % 2 != 0) continue;
        SCOPED_TRACE("layout " + std::to_string(static_cast<int>(layout)) +
                     (specials ? " with infinities" : ""));
        const Array channel = channel_of<Tag>(values, layout, rng);
        const std::vector<double> y = samples_as_double(channel);
        const auto levels = SummaryLevels::build(channel);
        ASSERT_TRUE(levels);
        ASSERT_EQ(levels->size(), static_cast<std::int64_t>(n));
        const auto size = static_cast<std::int64_t>(n);
        // Whole buckets only, each level a sixteenth of the one below.
        if (n >= 256) {
          ASSERT_GE(levels->level_count(), 1);
          EXPECT_EQ(levels->bucket_count(0), size / 256);
          for (int l = 1; l < levels->level_count(); ++l) {
            EXPECT_EQ(levels->bucket_count(l), levels->bucket_count(l - 1) / 16);
          }
        } else {
          EXPECT_EQ(levels->level_count(), 0);
        }
        // For the longest length, 135679 samples give 529 whole buckets of 256, then 529 / 16 = 33
        // and 33 / 16 = 2. Another level would have no whole bucket, so there are three.
        if (n > 100000) {
          EXPECT_EQ(levels->level_count(), 3);
        }
        // Reads about a hundred samples spread over the channel. The lower bound of 1 keeps the
        // step from becoming 0, and the loop endless, below 97 samples.
        for (std::int64_t k = 0; k < size; k += std::max<std::int64_t>(1, size / 97)) {
          ASSERT_TRUE(same_real(levels->value_at(k), y[static_cast<std::size_t>(k)]));
        }
        // The whole channel, ranges on and beside bucket edges, random ranges.
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges = {{0, size}, {-5, size + 5}};
        // These are the bucket widths of the three levels, each 16 times the last. From edge - 1
        // to 2 * edge + 1 there is one whole bucket with a stray sample on either side. From edge
        // + 1 to 3 * edge - 1 two buckets are both cut short by one sample, so the answer must
        // come from finer levels and single samples.
        for (const std::int64_t edge : {256, 4096, 65536}) {
          ranges.push_back({edge, size});
          ranges.push_back({edge - 1, 2 * edge + 1});
          ranges.push_back({edge + 1, 3 * edge - 1});
        }
        std::uniform_int_distribution<std::int64_t> at(0, size);
        for (int i = 0; i < 12; ++i) {
          const std::int64_t a = at(rng), b = at(rng);
          ranges.push_back({std::min(a, b), std::max(a, b)});
          ranges.push_back({a, std::min(size, a + at(rng) % 700)});
          ranges.push_back({a, std::min(size, a + at(rng) % 9000)});
        }
        for (const auto& [a, b] : ranges) {
          expect_range<Tag>(*levels, channel, y, a, b);
          // A failed ASSERT inside expect_range has ended just that call, so the test stops here
          // itself.
          if (::testing::Test::HasFatalFailure()) return;
        }
        // Out of the channel is clipped to it.
        EXPECT_EQ(levels->stats(-5, size + 5).count, levels->stats(0, size).count);
        // A range that starts at the end holds nothing and is not an error.
        EXPECT_EQ(levels->stats(size, size + 9).count, 0);
      }
    }
  }
}

TYPED_TEST(SummaryLevelsTest, PickerKeepsWhatTheReductionKeeps) {
  using Tag = TypeParam;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int round = 0; round < 12; ++round) {
    const auto n = static_cast<std::size_t>(300 + rng() % 200000);
    const std::vector<Element<Tag>> values = random_values<Tag>(n, rng, round % 3 == 2);
    const Array channel =
        channel_of<Tag>(values, round % 2 ? Layout::ColumnOfMatrix : Layout::Contiguous, rng);
    const auto levels = SummaryLevels::build(channel);
    ReducedCurve reduced;
    // The same output object serves all eight windows, so anything left over from an earlier one
    // would show in the comparison.
    for (int window = 0; window < 8; ++window) {
      // start lies inside the channel and count runs from 1 to what is left after it, so the
      // window is neither empty nor too long.
      const std::size_t start = rng() % n;
      const std::size_t count = 1 + rng() % (n - start);
      const int columns = 1 + static_cast<int>(rng() % 2000);
      // Column k at p0 + dp * k: any offset, a width that is not a nice fraction of the
      // samples, now and then a few samples per column or a mapping that does not advance.
      PixelColumnMapping m{40.0 * unit(rng) - 3.0,
                           columns / static_cast<double>(count) * (0.5 + unit(rng))};
      // With 0.3 to 1.3 columns per sample, a column holds about three samples at most, far too
      // few for a whole bucket.
      if (window == 6) m.dp = 0.3 + unit(rng);
      if (window == 7 && count < 5000) m.dp = -0.5;
      SCOPED_TRACE("n " + std::to_string(n) + ", start " + std::to_string(start) + ", count " +
                   std::to_string(count) + ", p0 " + std::to_string(m.p0) + ", dp " +
                   std::to_string(m.dp));
      // y begins at the window's start, so the indices in want count from there, and those of
      // reduce_with_levels must do so too.
      const std::vector<double> y = samples_as_double(channel, static_cast<std::int64_t>(start),
                                                      static_cast<std::int64_t>(count));
      std::vector<std::size_t> want;
      reduce_to_pixel_columns(y, m, columns, want);
      reduce_with_levels(*levels, static_cast<std::int64_t>(start), count, m, columns, reduced);
      ASSERT_EQ(reduced.indices, want);
      ASSERT_EQ(reduced.values.size(), want.size());
      // Comparisons with NaN are false, so NaN does not move these. If no number is kept, the
      // reduced curve must still report INF as its minimum and -INF as its maximum.
      double lo = INF, hi = -INF;
      for (std::size_t i = 0; i < want.size(); ++i) {
        ASSERT_TRUE(same_real(reduced.values[i], y[want[i]])) << i;
        if (y[want[i]] < lo) lo = y[want[i]];
        if (y[want[i]] > hi) hi = y[want[i]];
      }
      EXPECT_TRUE(same_real(reduced.min, lo));
      EXPECT_TRUE(same_real(reduced.max, hi));
    }
  }
}

// A window read as drawing reads it, without converting it whole: the reduction from the samples
// a block at a time (columns far wider than a block included) and from the levels, and the finite
// extent, against the converted window.
TYPED_TEST(SummaryLevelsTest, AWindowReadsAsItsConvertedSamples) {
  using Tag = TypeParam;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const Layout layouts[] = {Layout::Contiguous, Layout::ColumnOfMatrix, Layout::Transposed,
                            Layout::RowOfMatrix};
  for (int round = 0; round < 8; ++round) {
    // The length is even because the transposed layout, used in two of the eight rounds, stores
    // its samples in pairs.
    const auto n = static_cast<std::size_t>(2 * (150 + rng() % 150000));
    const std::vector<Element<Tag>> values = random_values<Tag>(n, rng, round % 3 == 2);
    const Array channel = channel_of<Tag>(values, layouts[round % 4], rng);
    const auto levels = SummaryLevels::build(channel);
    ReducedCurve streamed, summarised;
    for (int window = 0; window < 8; ++window) {
      const std::size_t start = rng() % n;
      const std::size_t count = 1 + rng() % (n - start);
      // The first three windows have at most 8 columns, so over a long window a single column
      // spans thousands of samples and more than one block. The others have up to 2000.
      const int columns = 1 + static_cast<int>(rng() % (window < 3 ? 8 : 2000));
      PixelColumnMapping m{20.0 * unit(rng) - 3.0,
                           columns / static_cast<double>(count) * (0.5 + unit(rng))};
      if (window == 7) m.dp = 0.3 + unit(rng);  // a few samples per column
      SCOPED_TRACE("n " + std::to_string(n) + ", start " + std::to_string(start) + ", count " +
                   std::to_string(count) + ", dp " + std::to_string(m.dp));
      const std::vector<double> y = samples_as_double(channel, static_cast<std::int64_t>(start),
                                                      static_cast<std::int64_t>(count));
      std::vector<std::size_t> want;
      reduce_to_pixel_columns(y, m, columns, want);
      reduce_samples_to_pixel_columns(channel, static_cast<std::int64_t>(start), count, m, columns,
                                      streamed);
      // Positions in a ChannelWindow count from its start, as they do in y.
      const ChannelWindow w{channel, levels, static_cast<std::int64_t>(start),
                            static_cast<std::int64_t>(count)};
      w.reduce(m, columns, summarised);
      for (const ReducedCurve* got : {&streamed, &summarised}) {
        ASSERT_EQ(got->indices, want);
        ASSERT_EQ(got->values.size(), want.size());
        double lo = INF, hi = -INF;
        for (std::size_t i = 0; i < want.size(); ++i) {
          ASSERT_TRUE(same_real(got->values[i], y[want[i]])) << i;
          // A NaN is replaced by the bound itself, which leaves the bound as it was.
          lo = std::min(lo, std::isnan(y[want[i]]) ? lo : y[want[i]]);
          hi = std::max(hi, std::isnan(y[want[i]]) ? hi : y[want[i]]);
        }
        EXPECT_TRUE(same_real(got->min, lo));
        EXPECT_TRUE(same_real(got->max, hi));
      }
      // The finite extent, with the levels and without.
      bool any = false;
      double lo = 0.0, hi = 0.0;
      for (const double v : y) {
        // The extent leaves out infinities as well as NaN, whereas the minimum and maximum of a
        // reduced curve above may be infinite.
        if (!std::isfinite(v)) continue;
        lo = any ? std::min(lo, v) : v;
        hi = any ? std::max(hi, v) : v;
        any = true;
      }
      for (const bool with_levels : {true, false}) {
        ChannelWindow seeded = w;
        // Without levels the extent has to be found from the samples, and it must come out the
        // same.
        if (!with_levels) seeded.levels = nullptr;
        const auto extent = seeded.finite_extent();
        // A window without a finite sample has no extent, instead of one from 0 to 0.
        ASSERT_EQ(extent.has_value(), any) << with_levels;
        if (any) {
          EXPECT_EQ(extent->first, lo) << with_levels;
          EXPECT_EQ(extent->second, hi) << with_levels;
        }
      }
      const auto k = static_cast<std::int64_t>(rng() % count);
      EXPECT_TRUE(same_real(w.value_at(k), y[static_cast<std::size_t>(k)]));
    }
  }
}

TYPED_TEST(SummaryLevelsTest, LevelsTakeAtMostFivePercentOfTheSamples) {
  using Tag = TypeParam;
  std::mt19937_64 rng(3);
  // The lengths give one bucket, fifteen buckets with a long tail, an exact multiple of the second
  // bucket width, and a long channel with a tail. The shortest is the tightest: 256 one-byte
  // samples allow 12.8 bytes for their single bucket.
  for (const std::size_t n : {256u, 4095u, 4096u * 32u, 65536u * 32u + 4097u}) {
    const Array channel =
        array_of<Tag>(random_values<Tag>(n, rng, false), Shape{static_cast<std::int64_t>(n)});
    const auto levels = SummaryLevels::build(channel);
    const double sample_bytes = static_cast<double>(n * channel.dtype().itemsize());
    EXPECT_GT(levels->memory_bytes(), 0u);
    EXPECT_LE(static_cast<double>(levels->memory_bytes()), 0.05 * sample_bytes) << n;
  }
}

// ---- Particular values --------------------------------------------------------------------------

// The extremes of a range whose ragged ends (the parts outside its whole buckets) hold, or only
// seem to hold, a new extreme: a bucket's first extreme inside the end or before it, ties with
// the whole buckets before and after them, an all-NaN bucket, the tail after the last whole
// bucket; plain and strided. Every sample not placed is 0, so ties are everywhere.
TEST(SummaryLevels, RaggedEndsGiveTheFirstExtremes) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::int64_t, double>> placed;  // sample, value
    std::int64_t a, b;
  };
  // In the range [100, 5000) the left end is [100, 256), the whole buckets cover [256, 4864) and
  // the right end is [4864, 5000). With -5 at samples 50 and 200, the summary of bucket 0 points
  // to 50, outside the range, so 200 has to be found among the samples themselves. A range ending
  // at 4250 has its right end from 4096 on.
  const std::vector<Case> cases = {
      {"zeros: the first sample of the left end", {}, 100, 5000},
      {"bucket's first minimum in the left end", {{150, -5}}, 100, 5000},
      {"bucket's first minimum before the left end, an equal one in it",
       {{50, -5}, {200, -5}},
       100,
       5000},
      {"bucket's first maximum before the left end, a smaller one in it",
       {{50, 9}, {200, 7}},
       100,
       5000},
      // The other extreme settled by the whole buckets, so only the one in question is read.
      {"bucket's first minimum before the left end, an equal one in it, the maximum inside",
       {{50, -5}, {200, -5}, {3000, 9}},
       100,
       5000},
      {"bucket's first maximum before the left end, a smaller one in it, the minimum inside",
       {{50, 9}, {200, 7}, {3000, -5}},
       100,
       5000},
      {"bucket's first minimum after the right end, the maximum inside",
       {{4900, -5}, {3000, 9}},
       100,
       4880},
      {"a tie in the left end before the whole buckets", {{120, -5}, {300, -5}}, 100, 4250},
      {"a tie in the right end after the whole buckets", {{300, -5}, {4100, -5}}, 100, 4250},
      {"a new minimum in the right end", {{300, -3}, {4100, -5}}, 100, 4250},
      {"bucket's first minimum after the right end", {{4300, -5}}, 100, 4250},
      {"both ends move both extremes", {{110, 8}, {4200, -6}, {2000, 8}, {2100, -6}}, 100, 4250},
      {"extremes in the coarsest buckets, ends of finer levels",
       {{70000, -4}, {69000, 4}, {65000, -4}},
       64000,
       140000},
      {"inside one bucket", {{20, -1}, {199, 3}}, 10, 200},
      {"across two buckets, no whole one", {{260, -2}, {250, 2}}, 200, 300},
      {"the tail after the last whole bucket", {{12350, -9}, {12360, 9}}, 12000, 12388},
      {"all-NaN buckets beside the ends", {{-1, NaN}, {700, 5}}, 100, 9000},
  };
  // This is 48 whole buckets of 256 and a tail of 100 samples that belongs to no bucket.
  const std::int64_t n = 3 * 4096 + 100;
  for (const Case& c : cases) {
    // Long enough for the range that ends at 140000; the vector is cut to n further down for the
    // ranges that fit into it.
    std::vector<double> values(static_cast<std::size_t>(std::max<std::int64_t>(n, 140001)), 0.0);
    for (const auto& [at, v] : c.placed) {
      if (at >= 0) {
        values[static_cast<std::size_t>(at)] = v;
      } else {  // buckets 0 .. 1 and 20 .. 30 missing, but for what else is placed
        std::fill(values.begin(), values.begin() + 512, v);
        std::fill(values.begin() + 20 * 256, values.begin() + 31 * 256, v);
      }
    }
    const bool has_nan_values =
        std::any_of(values.begin(), values.end(), [](double v) { return std::isnan(v); });
    // A NaN fill may cover a sample placed earlier in the list, so the placed values are written
    // once more.
    for (const auto& [at, v] : c.placed) {
      if (at >= 0) values[static_cast<std::size_t>(at)] = v;
    }
    const std::size_t length = c.b > n ? values.size() : static_cast<std::size_t>(n);
    values.resize(length);
    std::mt19937_64 rng(5);
    for (const Layout layout : {Layout::Contiguous, Layout::ColumnOfMatrix}) {
      SCOPED_TRACE(std::string(c.what) + (layout == Layout::Contiguous ? "" : ", strided"));
      // The argument serves to choose E and its value is not used. The same samples are converted
      // to that type, laid out and checked over the case's range.
      const auto check = [&]<typename E>(E) {
        std::vector<E> elements(values.size());
        std::transform(values.begin(), values.end(), elements.begin(),
                       [](double v) { return static_cast<E>(v); });
        const Array channel = channel_of<E>(elements, layout, rng);
        const auto levels = SummaryLevels::build(channel);
        expect_range<E>(*levels, channel, samples_as_double(channel), c.a, c.b);
      };
      // An integer cannot hold NaN, so cases with NaN buckets run as float alone.
      if (!has_nan_values) check(std::int16_t{});
      check(float{});
    }
  }
}

TEST(SummaryLevels, EveryFloat16IsReadAsTheDrawingReadsIt) {
  std::vector<Float16> all(65536);
  for (std::size_t i = 0; i < all.size(); ++i) {
    all[i] = Float16::from_bits(static_cast<std::uint16_t>(i));
  }
  const Array channel = Array::from_vector(all);
  const std::vector<double> y = samples_as_double(channel);
  const auto levels = SummaryLevels::build(channel);
  for (std::int64_t k = 0; k < 65536; ++k) {
    ASSERT_TRUE(same_real(levels->value_at(k), y[static_cast<std::size_t>(k)])) << k;
  }
  // Each bucket of 256 patterns holds one exponent's values of one sign, so the extremes of
  // every bucket and the largest finite value are checked too.
  for (std::int64_t a = 0; a < 65536; a += 256) {
    expect_range<Float16>(*levels, channel, y, a, a + 256);
    // Starts one sample into a bucket, takes in the next one whole and ends inside the third. Near
    // the end of the channel expect_range clips it.
    expect_range<Float16>(*levels, channel, y, a + 1, a + 700);
  }
  expect_range<Float16>(*levels, channel, y, 0, 0x7c00);
  // As a float16 pattern 0x7c00 is positive infinity, so the range holds all finite values from
  // zero up, and its last pattern, 0x7bff, is 65504.
  EXPECT_EQ(levels->stats(0, 0x7c00).max, 65504.0);
}

TEST(SummaryLevels, NanIsNeverAnExtremeAndInfinitiesAre) {
  std::vector<double> values(5000, NaN);
  values[300] = -0.0;
  values[301] = 0.0;
  values[4000] = INF;
  values[4001] = 5.0;
  const auto levels = SummaryLevels::build(Array::from_vector(values));
  const RangeStats s = levels->stats(0, 5000);
  // The two zeros, the infinity and the 5; the other 4996 samples are NaN and count for nothing.
  EXPECT_EQ(s.count, 4);
  EXPECT_EQ(s.max, INF);
  EXPECT_EQ(s.sum, INF);
  const RangeExtremes e = levels->extremes(0, 5000);
  EXPECT_EQ(e.min_index, 300);  // the first zero, whichever its sign
  EXPECT_EQ(e.max_index, 4000);
  // Between the second zero and the infinity there is no number, so there is no index to give,
  // while the count is 0 and the minimum NaN.
  EXPECT_EQ(levels->extremes(302, 4000).min_index, -1);  // all NaN
  EXPECT_EQ(levels->stats(302, 4000).count, 0);
  EXPECT_TRUE(std::isnan(levels->stats(302, 4000).min));
  // Infinities of both signs in one range have no sum, and the levels must say NaN as plain
  // addition does.
  values[4002] = -INF;
  EXPECT_TRUE(std::isnan(SummaryLevels::build(Array::from_vector(values))->stats(0, 5000).sum));
}

TEST(SummaryLevels, DeviationsOfAnOffsetSignalKeepTheirDigits) {
  // A small wobble on a large offset: Σx² − (Σx)²/n in 64-bit reals would lose every digit.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<double> reals(300000);
  std::vector<std::int32_t> integers(reals.size());
  for (std::size_t i = 0; i < reals.size(); ++i) {
    // The squares sum to about 3e17, where neighbouring doubles lie 64 apart, while the squared
    // deviations sum to only about 0.1.
    reals[i] = 1e6 + 1e-3 * unit(rng);
    // Seven neighbouring values near the top of int32; 2000000006 still fits under 2147483647.
    integers[i] = 2000000000 + static_cast<std::int32_t>(rng() % 7);
  }
  const Array real_channel = Array::from_vector(reals);
  const auto real_levels = SummaryLevels::build(real_channel);
  expect_range<double>(*real_levels, real_channel, reals, 0, 300000);
  expect_range<double>(*real_levels, real_channel, reals, 1234, 250000);
  const Array integer_channel = Array::from_vector(integers);
  const std::vector<double> y = samples_as_double(integer_channel);
  const auto integer_levels = SummaryLevels::build(integer_channel);
  expect_range<std::int32_t>(*integer_levels, integer_channel, y, 0, 300000);
  expect_range<std::int32_t>(*integer_levels, integer_channel, y, 99, 299999);
}

TEST(SummaryLevels, OnlyNumbersAreSummarised) {
  EXPECT_THROW(SummaryLevels::build(Array::from_texts({"a", "b"})), Travine::TypeError);
  EXPECT_THROW(shared_summary_levels(Array::from_texts({"a"})), Travine::TypeError);
  const auto levels = SummaryLevels::build(Array::from_vector(std::vector<float>(10, 1.0f)));
  EXPECT_THROW(levels->value_at(10), Travine::InvalidValueError);
  ReducedCurve out;
  // Samples 5 to 10 are asked for, one more than the ten that exist. Unlike stats, which clips its
  // range, the reduction throws.
  EXPECT_THROW(reduce_with_levels(*levels, 5, 6, {0.0, 0.01}, 10, out), Travine::InvalidValueError);
  EXPECT_THROW(reduce_with_levels(*levels, -1, 2, {0.0, 0.01}, 10, out),
               Travine::InvalidValueError);
  // An empty window at the very end is allowed and gives an empty curve.
  reduce_with_levels(*levels, 10, 0, {0.0, 0.01}, 10, out);
  EXPECT_TRUE(out.indices.empty());
}

// ---- Building -----------------------------------------------------------------------------------

TEST(SummaryLevels, ABuildReportsProgressAndStopsWhenAsked) {
  const Array channel = Array::from_vector(std::vector<std::int16_t>(1 << 20, 3));
  LevelBuildProgress progress;
  ASSERT_TRUE(SummaryLevels::build(channel, &progress));
  EXPECT_EQ(progress.samples_done.load(), 1 << 20);
  LevelBuildProgress stopped;
  // The request is in place before the build begins, so it must return null without having counted
  // a sample.
  stopped.cancel.store(true);
  EXPECT_EQ(SummaryLevels::build(channel, &stopped), nullptr);
  EXPECT_EQ(stopped.samples_done.load(), 0);
}

// Waits (a while at most) until `done` holds.
template <typename Done>
bool eventually(Done done) {
  // Up to 3000 waits of 10 ms, about half a minute. `done` is asked once more after the loop, so
  // it must be harmless to call repeatedly.
  for (int i = 0; i < 3000 && !done(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(SummaryLevelBuilds, WindowsOnTheSameSamplesShareOneBuild) {
  std::mt19937_64 rng(5);
  std::vector<std::int16_t> values = random_values<std::int16_t>(3 * 100000, rng, false);
  const Array matrix = Array::from_vector(values, Shape{100000, 3});
  const Array column = matrix.take(1, 1);
  const auto first = shared_summary_levels(column);
  const auto again = shared_summary_levels(matrix.take(1, 1));  // another view, the same samples
  const auto other = shared_summary_levels(matrix.take(1, 2));
  // Pointers are compared: both views of column 1 must lead to the same build object, while column
  // 2, in the same storage but at another offset, must not.
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  const auto levels = first->wait();
  ASSERT_TRUE(levels);
  EXPECT_EQ(first->state(), LevelBuild::State::Ready);
  EXPECT_EQ(first->samples_done(), first->samples_total());
  EXPECT_EQ(levels, first->levels());
  EXPECT_TRUE(first->error().empty());
  const std::vector<double> y = samples_as_double(column);
  expect_range<std::int16_t>(*levels, column, y, 17, 99000);
  // A callback after the build has finished runs at once.
  bool called = false;
  // A plain bool is enough, because the call is expected to happen before on_done returns.
  first->on_done([&called] { called = true; });
  EXPECT_TRUE(called);
  other->wait();
}

TEST(SummaryLevelBuilds, CallbacksRunOnceWhenTheBuildFinishes) {
  const Array channel = Array::from_vector(std::vector<float>(1 << 20, 0.5f));
  const auto build = shared_summary_levels(channel);
  // The counters are atomic because callbacks may run on the thread that builds. They are captured
  // by reference and so must outlive any call.
  std::atomic<int> calls{0}, removed_calls{0};
  build->on_done([&calls] { ++calls; });
  // Removed before or after the build finished: once removal returns it is never called.
  build->remove_done_callback(build->on_done([&removed_calls] { ++removed_calls; }));
  // The build may have finished before the removal, and the callback may then have run once. What
  // must hold is that the count does not rise from here on.
  const int removed_before = removed_calls.load();
  ASSERT_TRUE(build->wait());
  // wait may return before the callbacks have run, so the count is polled and not read once.
  EXPECT_TRUE(eventually([&] { return calls.load() == 1; }));
  EXPECT_EQ(removed_calls.load(), removed_before);
  EXPECT_EQ(build->levels()->stats(0, 1 << 20).sum, 0.5 * (1 << 20));
}

TEST(SummaryLevelBuilds, ABuildNobodyHoldsStopsAndLetsGoOfItsSamples) {
  // Queued builds behind one another; letting go of them frees their samples without waiting
  // for them to be built, and asking again starts a new build.
  std::vector<std::shared_ptr<LevelBuild>> builds;
  // Weak pointers do not keep the samples alive, so expired() shows that the build has let go of
  // them too.
  std::vector<std::weak_ptr<Travine::Storage>> storages;
  for (int i = 0; i < 4; ++i) {
    // The array goes out of scope at the end of each pass, which leaves the build as the holder of
    // its 16 MiB of samples.
    const Array channel = Array::from_vector(std::vector<std::int8_t>(16 << 20, 1));
    builds.push_back(shared_summary_levels(channel));
    storages.push_back(channel.storage());
  }
  // Waits until the first build is at work, so that letting go meets a running build as well as
  // those behind it.
  ASSERT_TRUE(eventually([&] { return builds[0]->samples_done() > 0; }));
  builds.clear();
  for (const auto& storage : storages) {
    EXPECT_TRUE(eventually([&] { return storage.expired(); }));
  }
  const Array channel = Array::from_vector(std::vector<std::int8_t>(1000, 2));
  const auto build = shared_summary_levels(channel);
  // A small build must still get through after the abandoned ones: 1000 samples of 2 sum to 2000.
  EXPECT_EQ(build->wait()->stats(0, 1000).sum, 2000.0);
}

}  // namespace
}  // namespace kestrion
