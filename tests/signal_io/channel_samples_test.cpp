/*
 * Checks that array elements of many types and memory layouts come out as doubles in row-major
 * order of the view being read, whole or as a start and count range. Typed tests run the same
 * expectations over the integer and floating types, and plain tests cover booleans, complex
 * numbers, half precision and refused input. samples_as_double returns a new vector, while
 * copy_samples_as_double writes into memory the caller supplies, so its tests also watch the
 * neighbouring slots.
 */
#include "app/signal_io/channel_samples.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "travine/core/value.h"

namespace kestrion {
namespace {

using Travine::Array;
using Travine::ErrorKind;
using Travine::Shape;

template <typename T>
class SamplesAsDoubleTest : public ::testing::Test {};

using NumericTypes =
    ::testing::Types<std::int8_t, std::int16_t, std::int32_t, std::int64_t, std::uint8_t,
                     std::uint16_t, std::uint32_t, std::uint64_t, float, double>;
TYPED_TEST_SUITE(SamplesAsDoubleTest, NumericTypes);

TYPED_TEST(SamplesAsDoubleTest, EveryLayoutReadsInRowMajorOrder) {
  using T = TypeParam;
  // A 4 x 3 matrix holding 0 .. 11, row-major.
  std::vector<T> values(12);
  // The values 0 to 11 fit in int8 and are exact in float, so one list of expected doubles serves
  // for the whole type list.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<T>(i);
  const Array m = Array::from_vector(values, Shape{4, 3});

  EXPECT_EQ(samples_as_double(m), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  // Elements 5 to 8 span the end of row 1 and all of row 2, so a range need not respect row
  // boundaries.
  EXPECT_EQ(samples_as_double(m, 5, 4), (std::vector<double>{5, 6, 7, 8}));
  // A column is a strided view; a row a contiguous one; the transpose a general layout.
  EXPECT_EQ(samples_as_double(m.take(1, 2)), (std::vector<double>{2, 5, 8, 11}));
  // Start and count are in elements of the view, not of the matrix below it: column 1 holds 1, 4,
  // 7, 10, and two elements from position 1 are 4 and 7.
  EXPECT_EQ(samples_as_double(m.take(1, 1), 1, 2), (std::vector<double>{4, 7}));
  EXPECT_EQ(samples_as_double(m.take(0, 3)), (std::vector<double>{9, 10, 11}));
  EXPECT_EQ(samples_as_double(m.transpose()),
            (std::vector<double>{0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}));
  // Position 3 is the last element of the transpose's first row (0, 3, 6, 9), so the range must
  // step to the next row in the middle of the read.
  EXPECT_EQ(samples_as_double(m.transpose(), 3, 5), (std::vector<double>{9, 1, 4, 7, 10}));
}

TYPED_TEST(SamplesAsDoubleTest, ExtremeValuesKeepTheirMagnitude) {
  using T = TypeParam;
  // lowest() is needed because min() of a floating type is its smallest positive normal value, not
  // the most negative one.
  const T lo = std::numeric_limits<T>::lowest();
  const T hi = std::numeric_limits<T>::max();
  const auto out = samples_as_double(Array::from_vector(std::vector<T>{lo, hi}));
  // The largest 64-bit integers have no exact double, so the expectation goes through the same
  // static_cast: 2^63 - 1 becomes 2^63.
  EXPECT_EQ(out, (std::vector<double>{static_cast<double>(lo), static_cast<double>(hi)}));
}

TEST(SamplesAsDouble, BooleansComplexAndHalfPrecision) {
  // A nonzero byte counts as true, so the stored 7 reads as 1.
  EXPECT_EQ(samples_as_double(Array::from_bool_bytes({1, 0, 7}, Shape{3})),
            (std::vector<double>{1, 0, 1}));
  const Array c = Array::from_vector(std::vector<std::complex<double>>{{3, 4}, {0, -2}, {-1, 0}});
  // Complex samples become their magnitude, which drops sign and phase: 3+4i gives 5, -2i gives 2
  // and -1 gives 1.
  EXPECT_EQ(samples_as_double(c), (std::vector<double>{5, 2, 1}));
  const Array c64 = Array::from_vector(std::vector<std::complex<float>>{{6, 8}, {0, 0}});
  EXPECT_EQ(samples_as_double(c64), (std::vector<double>{10, 0}));
  const Array half = Array::from_vector(std::vector<Travine::Float16>{
      Travine::Float16::from_float(1.5f), Travine::Float16::from_float(-0.25f)});
  EXPECT_EQ(samples_as_double(half), (std::vector<double>{1.5, -0.25}));
}

TEST(SamplesAsDouble, CopiesIntoTheCallersBuffer) {
  const Array m = Array::from_vector(std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}, Shape{3, 2});
  std::vector<double> out(4, -1.0);
  // Column 1 is 2, 4, 6, so the range yields 4 and 6. The -1 on both sides of them shows that
  // nothing outside the two slots is written.
  copy_samples_as_double(m.take(1, 1), 1, 2, out.data() + 1);
  EXPECT_EQ(out, (std::vector<double>{-1, 4, 6, -1}));
  copy_samples_as_double(m, 6, 0, nullptr);  // an empty range at the end is allowed
}

TEST(SamplesAsDouble, RangesOutsideTheArrayAreRejected) {
  const Array a = Array::from_vector(std::vector<double>{1, 2, 3});
  double out[8];
  // With three elements, {0, 4} and {2, 2} run one past the end, and {4, 0} starts past it, which
  // is refused even though it asks for nothing. In the INT64_MAX pairs start + count would
  // overflow, so the bounds check cannot rely on that sum.
  for (const auto& [start, count] : std::vector<std::pair<std::int64_t, std::int64_t>>{
           {-1, 1}, {0, 4}, {2, 2}, {4, 0}, {1, -1}, {INT64_MAX, 2}, {1, INT64_MAX}}) {
    EXPECT_THROW(copy_samples_as_double(a, start, count, out), Travine::InvalidValueError)
        << start << " " << count;
  }
  EXPECT_THROW(samples_as_double(a, 4), Travine::InvalidValueError);
  EXPECT_THROW(samples_as_double(a, 0, 5), Travine::InvalidValueError);
  // A start equal to the size is still valid and gives an empty result, unlike the start of 4
  // above.
  EXPECT_EQ(samples_as_double(a, 3), std::vector<double>{});
}

TEST(SamplesAsDouble, NonNumericElementsAreATypeError) {
  const std::vector<Array> arrays = {
      Array::from_texts({"a", "b"}),
      Array::from_values({Travine::Value(1.0), Travine::Value(2.0)}),
      Array::from_vector(std::vector<Travine::Datetime64>{{0}, {1}}),
  };
  for (const Array& a : arrays) {
    EXPECT_THROW(samples_as_double(a), Travine::TypeError) << a.dtype().name();
    // The element type is checked even for an empty range, so this throws although there is
    // nothing to convert. The array of generic values is refused too, though both of its values
    // are numbers.
    EXPECT_THROW(copy_samples_as_double(a, 0, 0, nullptr), Travine::TypeError);
  }
}

}  // namespace
}  // namespace kestrion
