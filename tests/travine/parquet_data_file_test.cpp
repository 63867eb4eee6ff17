/*
 * Checks the in-memory table of a Parquet file: its derived counts, its lookup by name and the
 * text summary printed from it. The tests share one six-column table built in memory, so no
 * Parquet file is read. Summaries go to a string stream and are compared whole, so one changed
 * space or digit fails.
 */
#include "travine/table/parquet_data_file.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

#include "support/test_support.h"

namespace Travine {
namespace {

ParquetDataFile sample_table() {
  ParquetDataFile t;
  // The summaries expect /data/run1.parquet, so printing has to drop the `.` part.
  t.path = "/data/./run1.parquet";
  auto add = [&t](const std::string& name, Array a) {
    t.variables.insert_or_assign(name, a);
    t.variable_names.push_back(name);
  };
  const double inf = std::numeric_limits<double>::infinity();
  add("x", Array::from_vector(std::vector<double>{1.5, NAN, inf, -2.0}));
  add("n", Array::from_vector(std::vector<std::int32_t>{3, -7, 0, 9}));
  add("flag", Array::from_bool_bytes({1, 0, 1, 1}, Shape{4}));
  add("label", Array::from_values({Value("a"), Value("b"), Value(NAN), Value("d")}));
  add("allnan", Array::from_vector(std::vector<double>{NAN, NAN, NAN, NAN}));
  add("f32", Array::from_vector(std::vector<float>{0.1f, 0.2f, NAN, 0.3f}));
  return t;
}

TEST(ParquetDataFile, DerivedValuesAndGet) {
  const ParquetDataFile t = sample_table();
  EXPECT_EQ(t.n_samples(), 4);
  EXPECT_EQ(t.n_variables(), 6);
  // Sharing storage shows that get hands out the stored column, not a copy of its values.
  EXPECT_TRUE(t.get("n").shares_storage_with(t.data_vectors().at("n")));
  EXPECT_TRAVINE_ERROR(t.get("it's"), ErrorKind::MissingKey,
                       "Variable \"it's\" not found. Available: ['x', 'n', 'flag', 'label', "
                       "'allnan', 'f32']");
  EXPECT_EQ(ParquetDataFile{}.n_samples(), 0);
}

TEST(PrintFileSummary, StatisticsOnlyForNumbersWithFiniteValues) {
  std::ostringstream out;
  print_file_summary(sample_table(), true, std::nullopt, out);
  // NaN is counted but left out of min and max, while infinity takes part: x gives max=inf, nan=1.
  // A column of NaN alone prints no statistics, not even nan=4.
  EXPECT_EQ(out.str(),
            "File: /data/run1.parquet\n"
            "  samples   : 4\n"
            "  variables : 6\n"
            "  names     :\n"
            "    - x: shape=(4,), dtype=float64, min=-2.0, max=inf, nan=1\n"
            "    - n: shape=(4,), dtype=int32, min=-7, max=9, nan=0\n"
            "    - flag: shape=(4,), dtype=bool\n"
            "    - label: shape=(4,), dtype=object\n"
            "    - allnan: shape=(4,), dtype=float64\n"
            "    - f32: shape=(4,), dtype=float32, min=0.1, max=0.3, nan=1\n");
}

TEST(PrintFileSummary, NameLimitAndNoStatistics) {
  std::ostringstream out;
  // A limit of 2 out of 6 names leaves "... (4 more)".
  print_file_summary(sample_table(), false, 2, out);
  EXPECT_EQ(out.str(),
            "File: /data/run1.parquet\n"
            "  samples   : 4\n"
            "  variables : 6\n"
            "  names     :\n"
            "    - x: shape=(4,), dtype=float64\n"
            "    - n: shape=(4,), dtype=int32\n"
            "    ... (4 more)\n");
}

}  // namespace
}  // namespace Travine
