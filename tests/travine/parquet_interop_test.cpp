// Files written by the Parquet writer, read back by independent readers (hyparquet and DuckDB,
// run under Node.js from packages installed into the build tree).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/outside_parquet_readers.h"
#include "support/test_support.h"
#include "travine/core/value.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {
namespace {

using json = nlohmann::json;
using kestrion_test::dump_parquet_with;

// Three rows in which most columns pair plain values with one that a careless reader or writer
// would change: a NaN, the smallest int32, the largest uint8, a missing time, a missing text.
OrderedMap<Array> sample_table() {
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{1.5, NAN, -3.0}));
  t.insert_or_assign("f32", Array::from_vector(std::vector<float>{0.25f, 1.0f, -2.0f}));
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
  // anywhere would show as ...992.
  t.insert_or_assign("n", Array::from_vector(std::vector<std::int64_t>{1, -2, 9007199254740993}));
  t.insert_or_assign("i32", Array::from_vector(std::vector<std::int32_t>{7, INT32_MIN, 0}));
  t.insert_or_assign("u8", Array::from_vector(std::vector<std::uint8_t>{1, 2, 255}));
  t.insert_or_assign("flag", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  t.insert_or_assign("when", Array::from_vector(std::vector<Datetime64>{
                                 {1700000000123456789}, {Datetime64::NAT}, {0}}));
  t.insert_or_assign("s", Array::from_values({Value("a"), Value(), Value("ü")}));
  return t;
}

TEST(ParquetInterop, IndependentReadersSeeTheSameTable) {
  // The readers are optional: without them the test is skipped with the reason, not failed.
  if (auto why = kestrion_test::outside_parquet_readers_missing())
    GTEST_SKIP() << *why << "; skipping the independent-reader check";
  kestrion_test::TempDir dir;
  for (const char* codec : {"snappy", "gzip", "zstd", "none"}) {
    SCOPED_TRACE(codec);
    const auto path = dir / (std::string(codec) + ".parquet");
    _write_parquet_table(sample_table(), path, std::string(codec));

    const json duck = dump_parquet_with("duckdb_dump.mjs", path);
    // UTINYINT and TIMESTAMP_NS show that the file records the narrow unsigned type and the
    // nanosecond unit, not just the wider integers that Parquet stores them in.
    const json expected_columns = json::parse(R"([
      {"name": "x", "type": "DOUBLE"}, {"name": "f32", "type": "FLOAT"}, {"name": "n", "type": "BIGINT"},
      {"name": "i32", "type": "INTEGER"}, {"name": "u8", "type": "UTINYINT"}, {"name": "flag", "type": "BOOLEAN"},
      {"name": "when", "type": "TIMESTAMP_NS"}, {"name": "s", "type": "VARCHAR"}])");
    EXPECT_EQ(duck["columns"], expected_columns);
    // The 64-bit integers are compared as texts, which keeps all their digits in JSON. NaN is the
    // text "NaN" since JSON has no such number, and it must stay distinct from the null of a
    // missing time or text.
    const json expected_rows = json::parse(R"([
      {"x": 1.5, "f32": 0.25, "n": "1", "i32": 7, "u8": 1, "flag": true, "when": "2023-11-14 22:13:20.123456789", "s": "a"},
      {"x": "NaN", "f32": 1, "n": "-2", "i32": -2147483648, "u8": 2, "flag": false, "when": null, "s": null},
      {"x": -3, "f32": -2, "n": "9007199254740993", "i32": 0, "u8": 255, "flag": true, "when": "1970-01-01 00:00:00", "s": "ü"}])");
    EXPECT_EQ(duck["rows"], expected_rows);

    const json hy = dump_parquet_with("hyparquet_dump.mjs", path);
    EXPECT_EQ(hy["num_rows"], 3);
    // Stops here on a wrong count, as the checks below index columns 6 and 7.
    ASSERT_EQ(hy["columns"].size(), 8u);
    EXPECT_EQ(hy["columns"][6],
              json::parse(R"({"name": "when", "type": "INT64", "logical": "TIMESTAMP"})"));
    EXPECT_EQ(hy["columns"][7],
              json::parse(R"({"name": "s", "type": "BYTE_ARRAY", "logical": "STRING"})"));
    EXPECT_EQ(hy["rows"][0]["n"], "1");
    EXPECT_EQ(hy["rows"][1]["x"], "NaN");
    EXPECT_EQ(hy["rows"][1]["s"], nullptr);
    EXPECT_EQ(hy["rows"][2]["s"], "ü");
    EXPECT_EQ(hy["rows"][2]["n"], "9007199254740993");
    EXPECT_EQ(hy["rows"][1]["i32"], INT32_MIN);
  }
}

}  // namespace
}  // namespace Travine
