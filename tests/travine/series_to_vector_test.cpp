/*
 * Checks how a column, given as its values and a mask of missing cells, becomes one vector. The
 * type decides the result: numbers and booleans widen to float64 where a gap needs NaN, time
 * stamps use NaT, and texts become objects. Storage sharing is checked where no conversion is due.
 */
#include "travine/table/series_to_vector.h"

#include <gtest/gtest.h>

#include <cmath>

#include "travine/core/value.h"

namespace Travine {
namespace {

TEST(SeriesToVector, IntegersAndBooleansKeepTheirTypeUnlessACellIsMissing) {
  const Array ints = Array::from_vector(std::vector<std::uint8_t>{1, 2, 3});
  // A nonzero mask byte marks a missing cell; an empty mask and one of zeros both mean that none
  // is, so the storage is shared instead of copied.
  EXPECT_TRUE(_series_to_vector({ints, {}}).shares_storage_with(ints));
  EXPECT_TRUE(_series_to_vector({ints, {0, 0, 0}}).shares_storage_with(ints));

  // An uint8 cannot hold NaN, so one missing cell widens the whole column.
  const Array widened = _series_to_vector({ints, {0, 1, 0}});
  EXPECT_EQ(widened.dtype().name(), "float64");
  EXPECT_EQ(widened.at<double>(0), 1.0);
  EXPECT_TRUE(std::isnan(widened.at<double>(1)));

  const Array bools = Array::from_bool_bytes({1, 0, 1}, Shape{3});
  EXPECT_EQ(_series_to_vector({bools, {}}).dtype().name(), "bool");
  const Array b = _series_to_vector({bools, {0, 0, 1}});
  EXPECT_EQ(b.dtype().name(), "float64");
  EXPECT_EQ(b.at<double>(0), 1.0);
  EXPECT_EQ(b.at<double>(1), 0.0);
  EXPECT_TRUE(std::isnan(b.at<double>(2)));
}

TEST(SeriesToVector, RealsBecomeFloat64WithNaN) {
  const Array f32 = Array::from_vector(std::vector<float>{0.5f, 2.0f});
  const Array out = _series_to_vector({f32, {1, 0}});
  EXPECT_EQ(out.dtype().name(), "float64");
  EXPECT_TRUE(std::isnan(out.at<double>(0)));
  EXPECT_EQ(out.at<double>(1), 2.0);
  const Array f64 = Array::from_vector(std::vector<double>{1.0});
  EXPECT_TRUE(_series_to_vector({f64, {}}).shares_storage_with(f64));
}

TEST(SeriesToVector, TimeStampsAndOtherColumns) {
  const Array ts = Array::from_vector(std::vector<Datetime64>{{1}, {2}});
  const Array t = _series_to_vector({ts, {0, 1}});
  EXPECT_EQ(t.dtype().name(), "datetime64[ns]");
  EXPECT_EQ(t.at<Datetime64>(0).ns, 1);
  EXPECT_EQ(t.at<Datetime64>(1).ns, Datetime64::NAT);

  const Array texts = _series_to_vector({Array::from_texts({"a", "bc"}), {}});
  EXPECT_EQ(texts.dtype().name(), "object");
  EXPECT_EQ(texts.value_at(1), Value("bc"));

  const Array objects = Array::from_values({Value("x"), Value(NAN)});
  // Object columns come back unchanged even with a cell marked missing.
  EXPECT_TRUE(_series_to_vector({objects, {0, 1}}).shares_storage_with(objects));
  // One mask byte for two cells is rejected.
  EXPECT_THROW(_series_to_vector({objects, {0}}), InvalidValueError);
}

}  // namespace
}  // namespace Travine
