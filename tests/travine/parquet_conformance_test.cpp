// The Apache Parquet project's test files: the good ones load (with the values their notes give),
// the checksum-corrupted ones and every file of bad_data/ fail with typed errors.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/parquet/parquet_reader.h"

namespace Travine {
namespace {

// Runs the reader over a folder of sample files and checks three outcomes: a clean load, a failure
// with an expected error kind and message, and decoded values that match known ones. Each test
// first calls corpus(), which returns an empty path when the shared data or its parquet-testing
// folder is absent, and the test then skips instead of failing. Files are opened through read(),
// so they all get the same reader arguments. The directory tests compare error texts by prefix,
// while the value tests compare columns with CSV files or with constants.
std::filesystem::path corpus() {
  const auto base = kestrion_test::shared_testdata_dir();
  if (base.empty() || !std::filesystem::is_directory(base / "parquet-testing")) return {};
  return base / "parquet-testing";
}

// Descends into subfolders as well. Directory iteration has no specified order, so the sort keeps
// the order of failures the same from run to run.
std::vector<std::filesystem::path> parquet_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && e.path().extension() == ".parquet") out.push_back(e.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

ParquetDataFile read(const std::filesystem::path& p) {
  return read_parquet_file(p, std::nullopt, std::nullopt, false);
}

// Good files that fail on purpose, with the start of their message.
const std::map<std::string, std::string> EXPECTED_FAILURES = {
    {"datapage_v1-corrupt-checksum.parquet", "Page checksum mismatch in "},
    {"rle-dict-uncompressed-corrupt-checksum.parquet", "Page checksum mismatch in "},
    // Its dictionary page overruns the column chunk.
    {"nation.dict-malformed.parquet", "Corrupt Parquet file "},
    // Two gigabytes of text from a 4 KiB file: past the reader's expansion limit.
    {"large_string_map.brotli.parquet", "Corrupt Parquet file "},
};

TEST(ParquetConformance, GoodFilesLoadAndCorruptChecksumsFail) {
  const auto dir = corpus();
  if (dir.empty()) GTEST_SKIP() << "parquet-testing corpus not found under the shared test data";
  int loaded = 0;
  for (const auto& p : parquet_files(dir / "data")) {
    const std::string name = p.filename().string();
    SCOPED_TRACE(name);
    // The end iterator means the file must load; any other result carries the message prefix it
    // must fail with.
    auto expected = EXPECTED_FAILURES.find(name);
    try {
      const ParquetDataFile f = read(p);
      EXPECT_EQ(expected, EXPECTED_FAILURES.end()) << "loaded, but should fail";
      // The summary text is discarded: the call only has to finish, and a TravineError from it
      // lands in the same handler as one from read().
      std::ostringstream sink;
      print_file_summary(f, true, std::nullopt, sink);
      ++loaded;
    } catch (const TravineError& e) {
      // This has to be an ASSERT, because expected->second is dereferenced below. It leaves the
      // test at once, so the remaining files are not visited.
      ASSERT_NE(expected, EXPECTED_FAILURES.end()) << e.what();
      EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
      // rfind with position 0 can match only at the start, so this is a prefix test: 0 on a match,
      // npos otherwise.
      EXPECT_EQ(std::string(e.what()).rfind(expected->second, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("column '"), std::string::npos) << e.what();
    }
  }
  // Without a minimum, an empty data folder would pass with nothing checked. At least 41 files
  // must load.
  EXPECT_GT(loaded, 40);
}

TEST(ParquetConformance, ChecksumErrorsNameColumnAndPage) {
  const auto dir = corpus();
  if (dir.empty()) GTEST_SKIP() << "parquet-testing corpus not found under the shared test data";
  const auto p = dir / "data" / "datapage_v1-corrupt-checksum.parquet";
  // The whole message is compared, not just its prefix. Byte 4 is where the first page starts,
  // right after the four-byte PAR1 magic.
  EXPECT_TRAVINE_ERROR(
      read(p), ErrorKind::InvalidValue,
      "Page checksum mismatch in " + path_form(p) +
          ": column 'a', row group 0, page 0 at byte 4: stored CRC 3150855069, computed 256863498");
  // The same pages with correct checksums read.
  for (const char* good : {"datapage_v1-uncompressed-checksum.parquet",
                           "datapage_v1-snappy-compressed-checksum.parquet",
                           "plain-dict-uncompressed-checksum.parquet"}) {
    EXPECT_GT(read(dir / "data" / good).n_samples(), 0) << good;
  }
}

TEST(ParquetConformance, BadFilesFailWithTypedErrors) {
  const auto dir = corpus();
  if (dir.empty()) GTEST_SKIP() << "parquet-testing corpus not found under the shared test data";
  // A one-entry dictionary indexed with 0-bit indices: it crashed other readers, but its content
  // is consistent, and it decodes to its single value.
  const std::set<std::string> decodable = {"ARROW-GH-43605.parquet"};
  for (const auto& p : parquet_files(dir / "bad_data")) {
    const std::string name = p.filename().string();
    SCOPED_TRACE(name);
    if (decodable.count(name)) {
      EXPECT_NO_THROW(read(p));
      continue;
    }
    // Returning normally is the failure here. ADD_FAILURE does not throw, so the loop goes on to
    // the next file.
    try {
      read(p);
      ADD_FAILURE() << "loaded a corrupt file";
    } catch (const TravineError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
      EXPECT_EQ(std::string(e.what()).find("Corrupt Parquet file " + path_form(p) + ": "), 0u)
          << e.what();
    }
  }
}

// The *_expect.csv files: one header line, then one line per row.
std::vector<std::vector<std::string>> read_csv(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::vector<std::string>> rows;
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    // A quote flips the state and is dropped, so commas between quotes stay in the cell: "a,b",c
    // gives the cells a,b and c.
    for (char c : line) {
      if (c == '"')
        quoted = !quoted;
      else if (c == ',' && !quoted)
        cells.push_back(std::exchange(cell, ""));
      else
        cell += c;
    }
    // No comma follows the last cell, so it is added here; a line ending in a comma thus gets an
    // empty last cell.
    cells.push_back(cell);
    rows.push_back(cells);
  }
  return rows;
}

// Applied to both the file's column names and the CSV header so that they match: " c_id: " becomes
// "c_id". A leading colon is kept.
std::string trim_name(std::string s) {
  while (!s.empty() && (s.back() == ':' || s.back() == ' ')) s.pop_back();
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  return s;
}

// The parameter is a file stem, which selects both the .parquet file and its _expect.csv partner.
class ParquetExpectedValues : public ::testing::TestWithParam<const char*> {};

TEST_P(ParquetExpectedValues, MatchTheExpectCsv) {
  const auto dir = corpus();
  if (dir.empty()) GTEST_SKIP() << "parquet-testing corpus not found under the shared test data";
  const std::string stem = GetParam();
  const ParquetDataFile f = read(dir / "data" / (stem + ".parquet"));
  const auto rows = read_csv(dir / "data" / (stem + "_expect.csv"));
  ASSERT_GT(rows.size(), 1u);
  std::map<std::string, Array> by_name;
  for (const auto& [name, a] : f.variables) by_name[trim_name(name)] = a;
  int mismatches = 0;
  for (std::size_t j = 0; j < rows[0].size(); ++j) {
    const std::string col = trim_name(rows[0][j]);
    // Stops before by_name[col], which would otherwise insert an empty entry for an unknown name.
    ASSERT_TRUE(by_name.count(col)) << col;
    const Array& a = by_name[col];
    // Keeps k in range below: CSV row i, counted after the header, is array index i - 1.
    ASSERT_EQ(a.size(), static_cast<std::int64_t>(rows.size() - 1)) << col;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      const std::string& want = rows[i][j];
      const auto k = static_cast<std::int64_t>(i - 1);
      bool same;
      if (a.dtype().is_object()) {
        const Value v = a.at<Value>(k);
        // An empty cell stands for a null, so an empty text value does not match it.
        same = want.empty() ? v.is_absent() : (v.is_text() && v.as_text() == want);
      } else if (want.empty()) {
        // A null in a numeric column shows as NaN, so only a real dtype can satisfy an empty cell.
        same = a.dtype().is_real() && std::isnan(a.real_at(k));
      } else {
        // Compared without tolerance. NaN equals nothing, so a null where a number is expected
        // counts as a mismatch.
        same = a.real_at(k) == std::stod(want);
      }
      // The increment runs only on a mismatch, so the first four are reported one by one and later
      // ones are just counted for the final check.
      if (!same && ++mismatches < 5) ADD_FAILURE() << col << " row " << k << ": expected " << want;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The stem becomes the test name, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Corpus, ParquetExpectedValues,
                         ::testing::Values("delta_binary_packed", "delta_byte_array",
                                           "delta_encoding_required_column"),
                         [](const auto& info) { return std::string(info.param); });

TEST(ParquetConformance, ValuesTheNotesDescribe) {
  const auto dir = corpus();
  if (dir.empty()) GTEST_SKIP() << "parquet-testing corpus not found under the shared test data";
  const auto data = dir / "data";
  {
    const ParquetDataFile f = read(data / "int32_with_null_pages.parquet");
    const Array a = f.get("int32_field");
    // Nulls turn the integer column into float64. Every int32 fits a double exactly, so the
    // extremes below can be compared with ==.
    EXPECT_EQ(f.meta.at("dtypes").as_map().at("int32_field"), Value("float64"));
    int nan = 0;
    // Starting from opposite infinities lets the first non-NaN value set both bounds.
    double lo = INFINITY, hi = -INFINITY;
    for (std::int64_t i = 0; i < a.size(); ++i) {
      const double v = a.at<double>(i);
      if (std::isnan(v))
        ++nan;
      else
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    EXPECT_EQ(a.size(), 1000);
    EXPECT_EQ(nan, 275);
    EXPECT_EQ(lo, -2136906554.0);
    EXPECT_EQ(hi, 2145722375.0);
  }
  {
    const Array a = read(data / "fixed_length_byte_array.parquet").get("flba_field");
    int absent = 0;
    for (std::int64_t i = 0; i < a.size(); ++i) absent += a.at<Value>(i).is_absent();
    EXPECT_EQ(absent, 105);
  }
  // Nested values are compared through their text form; the outermost brackets belong to row 0's
  // own list.
  EXPECT_EQ(value_form(read(data / "old_list_structure.parquet").get("a").at<Value>(0)),
            "[[1, 2], [3, 4]]");
  // A map reads as a list of key and value pairs, with None where there is no value.
  EXPECT_EQ(value_form(read(data / "map_no_value.parquet").get("my_map_no_v").at<Value>(0)),
            "[[1, None], [2, None], [3, None]]");
  EXPECT_EQ(value_form(read(data / "nested_lists.snappy.parquet").get("a").at<Value>(0)),
            "[[['a', 'b'], ['c']], [None, ['d']]]");
  const ParquetDataFile all = read(data / "alltypes_plain.snappy.parquet");
  EXPECT_EQ(all.get("id").at<std::int32_t>(1), 7);
  EXPECT_EQ(all.meta.at("dtypes").as_map().at("timestamp_col"), Value("datetime64[ns]"));
  EXPECT_EQ(read(data / "single_nan.parquet").n_samples(), 1);
}

}  // namespace
}  // namespace Travine
