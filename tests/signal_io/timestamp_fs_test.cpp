/*
 * Checks how a sampling frequency in hertz is derived from time stamps stored as numbers,
 * date-times, texts or objects. Stamps are turned into seconds, with the unit of plain real
 * numbers judged from their size, and the frequency is the reciprocal of the first positive
 * spacing. Input that yields no such spacing gives an empty optional instead of an error. The
 * tests cover the whole path first, then the unit choice, the conversion to seconds and the lookup
 * of stamps in a mapping.
 */
#include "app/signal_io/timestamp_fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "signal_io/record_values.h"
#include "travine/core/value.h"

namespace kestrion {
namespace {

using Travine::Array;
using Travine::Datetime64;
using Travine::Shape;
using Travine::Value;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

using kestrion_test::reals;

// Goes through from_values so that the array holds objects. The distinction matters: arrays made
// by Array::from_texts are expected to give no result, even for numeric texts.
Array texts_as_objects(const std::vector<std::string>& texts) {
  std::vector<Value> values;
  for (const auto& t : texts) values.emplace_back(t);
  return Array::from_values(std::move(values));
}

// k * step + first for k = 0 .. n - 1.
std::vector<double> ramp(double first, double step, int n = 100) {
  std::vector<double> out;
  // Multiplying by k, instead of adding step repeatedly, keeps rounding errors from piling up
  // along the ramp.
  for (int k = 0; k < n; ++k) out.push_back(first + k * step);
  return out;
}

TEST(TimestampFs, FrequencyFromTheFirstPositiveSpacing) {
  struct Case {
    std::string what;
    Value stamps;
    std::optional<double> fs;
  };
  // Doubles near 1.7e18 are 256 apart, so converting t0 and t0 + 1'000'000 to double before
  // subtracting would give a spacing of 999'936 ns and miss the expected 1000 Hz. Integer stamps
  // have to be subtracted as integers.
  const std::int64_t t0 = 1'700'000'000'000'000'000;
  // Several rows pin down details. INT32_MAX + 5 does not fit in int32, so the difference needs a
  // wider type. UINT64_MAX - 10 and UINT64_MAX become the same double, yet must give 10 ns, or 1e8
  // Hz. The transposed matrix reads 0, 0.5, 0.25, 0.75 in row-major order, hence 2 Hz, where
  // storage order would give 4. The two offset texts are 12:00:00.000 and 12:00:00.001 in UTC, 1
  // ms apart.
  const std::vector<Case> cases = {
      {"milliseconds since 1970", reals(ramp(1.7e12, 1)), 1000.0},
      {"nanoseconds since 1970", Array::from_vector(std::vector<std::int64_t>{t0, t0 + 1'000'000}),
       1000.0},
      {"int32 seconds", Array::from_vector(std::vector<std::int32_t>{-5, -5, INT32_MAX}),
       1.0 / (INT32_MAX + 5.0)},
      {"uint64 nanoseconds",
       Array::from_vector(std::vector<std::uint64_t>{UINT64_MAX - 10, UINT64_MAX}), 1e8},
      {"microseconds", reals(ramp(1.7e15, 250)), 4000.0},
      {"seconds", reals(ramp(0, 0.001)), 1000.0},
      {"first two stamps equal", reals({0, 0, 0.01, 0.02, 0.03}), 100.0},
      {"non-finite stamps passed over", reals({NaN, 5, Inf, 5.5, 6}), 2.0},
      {"only the first spacing counts", reals({0, 0.5, 0.6, 10}), 2.0},
      {"decreasing, then rising", reals({3, 2, 2.25}), 4.0},
      {"never rising", reals({3, 3, 2, 1}), std::nullopt},
      {"one finite stamp", reals({NaN, 1, NaN}), std::nullopt},
      {"one stamp", reals({1}), std::nullopt},
      {"row-major order of a matrix",
       Array::from_vector(std::vector<double>{0, 0.25, 0.5, 0.75}, Shape{2, 2}).transpose(), 2.0},
      {"date-time elements",
       Array::from_vector(std::vector<Datetime64>{{Datetime64::NAT}, {t0}, {t0}, {t0 + 2'000'000}}),
       500.0},
      {"date-time texts with Z",
       texts_as_objects({"2024-03-01T12:00:00.000Z", "2024-03-01T12:00:00.001Z"}), 1000.0},
      {"date-time texts with offsets",
       texts_as_objects({"2024-03-01T14:00:00.000+02:00", "2024-03-01T07:00:00.001-0500"}), 1000.0},
      {"date-time texts without zone",
       texts_as_objects({"2024-03-01 12:00:00", "2024-03-01 12:00:00", "2024-03-01 12:00:00.01"}),
       100.0},
      {"a missing cell among date-time texts",
       Array::from_values(
           {Value("2024-03-01T12:00:00"), Value(NaN), Value("2024-03-01T12:00:00.5")}),
       2.0},
      {"zone and no zone mixed: numbers, none",
       texts_as_objects({"2024-03-01T12:00:00Z", "2024-03-01T12:00:01"}), std::nullopt},
      {"numeric texts", texts_as_objects({"0.0", " 0.25 ", "junk"}), 4.0},
      {"integers in objects are nanoseconds",
       Array::from_values({Value(t0), Value(t0 + 1'000'000'000)}), 1.0},
      {"time stamps in objects",
       Array::from_values(
           {Value(Travine::Timestamp{t0, "UTC"}), Value(Travine::Timestamp{t0 + 10'000'000, ""})}),
       100.0},
      {"one-element object array stands for its element",
       Array::from_values({Value(reals({0, 0.1}))}), 10.0},
      {"a sequence", Value(Travine::Sequence{Value(0.0), Value(0.02)}), 50.0},
      {"text elements", Array::from_texts({"0", "1"}), std::nullopt},
      {"booleans", Array::from_bool_bytes({0, 1}, Shape{2}), std::nullopt},
      {"absent", Value(), std::nullopt},
      {"a scalar", Value(3.0), std::nullopt},
  };
  for (const auto& c : cases) {
    const auto fs = _fs_from_timestamp_array(c.stamps);
    // A mismatch here ends the test, so later rows do not run. Once it passes, checking fs alone
    // is enough to dereference both optionals.
    ASSERT_EQ(fs.has_value(), c.fs.has_value()) << c.what;
    if (fs) {
      EXPECT_DOUBLE_EQ(*fs, *c.fs) << c.what;
    }
  }
}

// Near 738000 adjacent doubles are about 1.2e-10 days, or 1e-5 s, apart, so the one-second spacing
// is inexact and the check needs a tolerance.
TEST(TimestampFs, DayNumbersGiveOneHertz) {
  std::vector<double> days;
  for (int k = 0; k < 100; ++k) days.push_back(738000 + k / 86400.0);
  const auto fs = _fs_from_timestamp_array(reals(days));
  ASSERT_TRUE(fs.has_value());
  EXPECT_NEAR(*fs, 1.0, 1e-4);
}

TEST(TimestampFs, UnitFromTheMedianOfTheFirst64FiniteValues) {
  struct Case {
    double magnitude;
    double seconds_per_unit;
  };
  // The lower bounds are inclusive: 1e17 is already nanoseconds while 9.9e16 is still
  // microseconds, and 2e4 is days while 19999 is seconds. The last row shows that the sign is
  // ignored.
  for (const auto& [m, unit] : std::vector<Case>{{1e17, 1e-9},
                                                 {9.9e16, 1e-6},
                                                 {1e14, 1e-6},
                                                 {1e11, 1e-3},
                                                 {9.9e10, 1},
                                                 {3e6, 1},
                                                 {2e4, 86400},
                                                 {19999, 1},
                                                 {-1e12, 1e-3}}) {
    // The NaN must not affect the median, but it keeps its place in the result.
    const auto scaled = _scale_numeric_timestamps({m, NaN, m});
    EXPECT_DOUBLE_EQ(scaled[0], m * unit) << m;
    EXPECT_TRUE(std::isnan(scaled[1]));
  }
  // Median of an even count: the mean of the middle two (1 and 1e12 gives 5e11: milliseconds).
  EXPECT_DOUBLE_EQ(_scale_numeric_timestamps({1, 1e12})[1], 1e9);
  // Values after the 64th finite one do not count.
  std::vector<double> mostly_small(64, 1.0);
  // Over all 264 values the median would be 1e12, meaning milliseconds, and the last value would
  // become 1e9.
  mostly_small.insert(mostly_small.end(), 200, 1e12);
  EXPECT_DOUBLE_EQ(_scale_numeric_timestamps(mostly_small).back(), 1e12);
  EXPECT_TRUE(std::isnan(_scale_numeric_timestamps({NaN, NaN})[0]));
}

TEST(TimestampFs, SecondsKeepOnlyFiniteStamps) {
  EXPECT_EQ(_timestamp_to_seconds(reals({1.7e12, NaN, 1.7e12 + 500})),
            (std::vector<double>{1.7e9, 1.7e9 + 0.5}));
  // Date-time elements are always nanoseconds: judged by size, 2'000'000'000 would count as
  // seconds.
  EXPECT_EQ(_timestamp_to_seconds(Array::from_vector(
                std::vector<Datetime64>{{2'000'000'000}, {Datetime64::NAT}, {3'500'000'000}})),
            (std::vector<double>{2, 3.5}));
  EXPECT_EQ(
      _timestamp_to_seconds(texts_as_objects({"1970-01-01T00:00:01Z", "1970-01-01T00:00:02.5Z"})),
      (std::vector<double>{1, 2.5}));
  EXPECT_EQ(_timestamp_to_seconds(texts_as_objects({"0.5", "x", "1.5"})),
            (std::vector<double>{0.5, 1.5}));
  // Only one text is a number, and fewer than two finite stamps give no result.
  EXPECT_FALSE(_timestamp_to_seconds(texts_as_objects({"0.5", "x", "y"})).has_value());
  EXPECT_FALSE(_timestamp_to_seconds(reals({NaN, 4})).has_value());
  EXPECT_FALSE(_timestamp_to_seconds(Array::from_texts({"1", "2"})).has_value());
  EXPECT_FALSE(_timestamp_to_seconds(Value()).has_value());
}

TEST(TimestampFs, MappingsUseTheirFirstTimeStampEntry) {
  // The three spacings would give 1, 2 and 4 Hz, so the result tells which entry was used. "time"
  // is passed over, while "Time Stamp" matches despite its capitals and space.
  Travine::ValueMap entries;
  entries.insert_or_assign("time", Value(reals({0, 1})));
  entries.insert_or_assign("Time Stamp", Value(reals({0, 0.5})));
  entries.insert_or_assign("timestamps", Value(reals({0, 0.25})));
  EXPECT_EQ(_fs_from_timestamp_mapping(entries), 2.0);
  EXPECT_EQ(_fs_from_timestamp_mapping(Value(entries)), 2.0);
  // The first time-stamp entry is the one taken, even when it gives nothing.
  Travine::ValueMap unusable;
  unusable.insert_or_assign("timestamp", Value(reals({1})));
  // Falling through to this entry would give 4 Hz.
  unusable.insert_or_assign("timestamps", Value(reals({0, 0.25})));
  EXPECT_FALSE(_fs_from_timestamp_mapping(unusable).has_value());
  // The array alone would give 1 Hz, but a value that is not a mapping gives nothing here.
  EXPECT_FALSE(_fs_from_timestamp_mapping(Value(reals({0, 1}))).has_value());
}

}  // namespace
}  // namespace kestrion
