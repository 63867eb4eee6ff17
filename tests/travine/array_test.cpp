/*
 * Checks when an array shares, adopts or copies its storage, how it reads elements of each kind,
 * and what a range scan reports about it. The view cases start from one 2x3 matrix holding 1 to 6,
 * so a wrong axis or stride shows up as a wrong number. Reading by flat index follows the logical
 * row-major order of the view, while the raw data pointer is read here only on contiguous arrays.
 * The range cases compare bounds as text, which also pins how each element type is printed.
 */
#include "travine/core/array.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>

#include "travine/core/array_stats.h"
#include "travine/core/value.h"

namespace Travine {
namespace {

Array matrix_2x3() {
  return Array::from_vector(std::vector<double>{1, 2, 3, 4, 5, 6}, Shape{2, 3});
}

TEST(Array, ZeroDimensionalHoldsOneScalar) {
  const Array a = Array::scalar(8000.0);
  EXPECT_EQ(a.ndim(), 0);
  // An empty shape still means one element, since the product of no dimensions is 1.
  EXPECT_EQ(a.size(), 1);
  EXPECT_EQ(a.at<double>(0), 8000.0);
  EXPECT_EQ(a.dtype().name(), "float64");
}

TEST(Array, ColumnAndTransposeAreViewsOfTheSameStorage) {
  const Array m = matrix_2x3();
  // Fixing axis 1 at index 2 leaves 3 and 6, which lie three elements apart in the matrix, so the
  // view cannot be contiguous.
  const Array col = m.take(1, 2);
  EXPECT_TRUE(col.shares_storage_with(m));
  EXPECT_EQ(col.shape(), Shape{2});
  EXPECT_FALSE(col.is_contiguous());
  EXPECT_EQ(col.at<double>(0), 3.0);
  EXPECT_EQ(col.at<double>(1), 6.0);

  const Array t = m.transpose();
  EXPECT_TRUE(t.shares_storage_with(m));
  EXPECT_EQ(t.shape(), (Shape{3, 2}));
  // Row-major order of the transpose walks the columns of the original.
  std::vector<double> seen;
  for (std::int64_t k = 0; k < t.size(); ++k) seen.push_back(t.at<double>(k));
  EXPECT_EQ(seen, (std::vector<double>{1, 4, 2, 5, 3, 6}));

  const Array flat = t.flatten();  // non-contiguous: copies once
  EXPECT_FALSE(flat.shares_storage_with(m));
  // The copy is laid out in the transpose's order, so slot 1 holds 4, where the original buffer
  // holds 2.
  EXPECT_EQ(flat.data<double>()[1], 4.0);
  const Array row = m.take(0, 1);
  EXPECT_TRUE(row.is_contiguous());
  EXPECT_EQ(row.data<double>()[0], 4.0);
  EXPECT_TRUE(m.flatten().shares_storage_with(m));  // contiguous: a view
}

TEST(Array, FromVectorAdoptsTheBuffer) {
  std::vector<std::int16_t> v{1, 2, 3};
  // The address must be taken before the move; finding it again in the array proves that no
  // element was copied.
  const std::int16_t* p = v.data();
  const Array a = Array::from_vector(std::move(v));
  EXPECT_EQ(a.data<std::int16_t>(), p);
  EXPECT_THROW(a.data<float>(), TypeError);
}

TEST(Array, SqueezeTakeAndBadIndices) {
  const Array a = Array::from_vector(std::vector<float>{1, 2, 3}, Shape{1, 3, 1});
  EXPECT_EQ(a.squeeze().shape(), Shape{3});
  // Each call is just out of bounds: axes run 0 to 2, indices and offsets 0 to 2, and three
  // elements cannot fill a shape of two, nor two values a shape of three.
  EXPECT_THROW(a.take(3, 0), InvalidValueError);
  EXPECT_THROW(a.take(1, 3), InvalidValueError);
  EXPECT_THROW(a.element_offset(3), InvalidValueError);
  EXPECT_THROW(a.reshape(Shape{2}), InvalidValueError);
  EXPECT_THROW(Array::from_vector(std::vector<double>{1, 2}, Shape{3}), InvalidValueError);
}

TEST(Array, TextsBytesAndGeneralValues) {
  const Array t = Array::from_texts({"ab", "", "\xc3\xa9t\xc3\xa9"});
  // The width counts characters, not bytes: the third text is five UTF-8 bytes but three
  // characters.
  EXPECT_EQ(t.dtype().name(), "<U3");
  EXPECT_EQ(t.text_at(0), "ab");
  EXPECT_EQ(t.text_at(1), "");
  EXPECT_EQ(t.text_at(2), "\xc3\xa9t\xc3\xa9");
  // The width never drops below one, even when the only text is empty.
  EXPECT_EQ(Array::from_texts({""}).dtype().name(), "<U1");

  const Array o = Array::from_values({Value("x"), Value(2.5), Value()});
  EXPECT_EQ(o.dtype().name(), "object");
  EXPECT_EQ(o.value_at(0), Value("x"));
  EXPECT_TRUE(o.value_at(2).is_absent());
  const Array zeros(DType(DTypeKind::Object), Shape{2});
  EXPECT_TRUE(zeros.value_at(1).is_absent());

  // Any nonzero byte counts as true, so the 7 reads back as 1.0 and not 7.0.
  const Array b = Array::from_bool_bytes({0, 7, 1}, Shape{3});
  EXPECT_EQ(b.dtype().name(), "bool");
  EXPECT_EQ(b.real_at(1), 1.0);
}

TEST(Array, LargeBuffersAreHugePageAligned) {
  const Array big(DType(DTypeKind::Float64), Shape{1 << 20});  // 8 MiB
  const auto address = reinterpret_cast<std::uintptr_t>(big.storage()->data());
  EXPECT_EQ(address % HUGE_PAGE_BYTES, 0u);
  EXPECT_EQ(big.at<double>((1 << 20) - 1), 0.0);  // zero filled
}

TEST(ArrayRange, RealsSkipNaNAndKeepInfinities) {
  const Array a = Array::from_vector(std::vector<double>{NAN, 1.5, -INFINITY, 3.0, NAN});
  const ArrayRange r = array_range(a);
  EXPECT_EQ(r.nan_count, 2);
  // Only 1.5 and 3.0 are finite; the infinity is left out of this count but still becomes the
  // minimum.
  EXPECT_EQ(r.finite_count, 2);
  EXPECT_EQ(r.min, "-inf");
  EXPECT_EQ(r.max, "3.0");

  const ArrayRange f = array_range(Array::from_vector(std::vector<float>{0.1f, -0.2f}));
  // The text is the shortest for a float; printing 0.1f after widening it to double would give
  // 0.10000000149011612.
  EXPECT_EQ(f.min, "-0.2");
  EXPECT_EQ(f.max, "0.1");

  const ArrayRange i = array_range(matrix_2x3().take(1, 1));  // strided
  EXPECT_EQ(i.min, "2.0");
  EXPECT_EQ(i.max, "5.0");

  const ArrayRange u = array_range(Array::from_vector(std::vector<std::uint8_t>{7, 255, 0}));
  EXPECT_EQ(u.min, "0");
  EXPECT_EQ(u.max, "255");
  EXPECT_THROW(array_range(Array::from_values({Value(1)})), TypeError);
}

// Each element may be the bound whatever its place (the scan runs in lanes with a ragged end),
// and of -0 and 0 the first in order is the one shown.
TEST(ArrayRange, EveryPlaceCanHoldTheBoundsAndTheFirstZeroIsShown) {
  for (std::size_t n : {1u, 3u, 4u, 5u, 9u, 17u}) {
    for (std::size_t at = 0; at < n; ++at) {
      SCOPED_TRACE(testing::Message() << n << " elements, bound at " << at);
      std::vector<double> reals(n, 0.5);
      std::vector<std::int64_t> ints(n, 5);
      std::vector<std::uint64_t> unsigneds(n, 5);
      reals[at] = -INFINITY;
      ints[at] = INT64_MIN;
      unsigneds[at] = UINT64_MAX;
      // A NaN right behind the bound must not hide it; when the bound is last there is no room for
      // one, hence the expected count of 0.
      if (at + 1 < n) reals[at + 1] = NAN;
      EXPECT_EQ(array_range(Array::from_vector(reals)).min, "-inf");
      EXPECT_EQ(array_range(Array::from_vector(reals)).nan_count, at + 1 < n ? 1 : 0);
      EXPECT_EQ(array_range(Array::from_vector(ints)).min, "-9223372036854775808");
      EXPECT_EQ(array_range(Array::from_vector(ints)).max, n == 1 ? "-9223372036854775808" : "5");
      EXPECT_EQ(array_range(Array::from_vector(unsigneds)).max, "18446744073709551615");

      std::vector<double> zeros(n, 1.0);
      std::vector<float> zeros32(n, -1.0f);
      zeros[at] = -0.0;
      zeros32[at] = -0.0f;
      // Negative and positive zero compare equal, so a later 0.0 must not replace the -0.0 found
      // first. The fillers 1.0 and -1.0 make zero the minimum of one array and the maximum of the
      // other.
      for (std::size_t k = at + 1; k < n; ++k) zeros[k] = 0.0, zeros32[k] = 0.0f;
      EXPECT_EQ(array_range(Array::from_vector(zeros)).min, "-0.0");
      EXPECT_EQ(array_range(Array::from_vector(zeros32)).max, "-0.0");
    }
  }
}

}  // namespace
}  // namespace Travine
