/*
 * Checks the text that print_csv_summary prints for a CSV file, from the header block to the line
 * for each column. The fixture's summary() does the work for the tests: it writes given bytes to a
 * temporary file, parses that file with read_csv_file and returns what was printed. It also leaves
 * the file's path in the fixture, because the printed text begins with that path. Tests that
 * compare the whole text therefore call summary() first and build their expectation after it.
 */
#include "travine/csv/csv_summary.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"

namespace Travine {
namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;

class CsvSummaryTest : public ::testing::Test {
 protected:
  // Goes through a real file, so reading and printing are tested together. A second call in the
  // same test overwrites s.csv.
  std::string summary(const std::string& bytes, bool include_stats = true,
                      std::optional<std::size_t> max_names = std::nullopt) {
    path = dir / "s.csv";
    write_file(path, bytes);
    std::ostringstream out;
    print_csv_summary(
        read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8", std::nullopt, false),
        include_stats, max_names, 160, out);
    return out.str();
  }
  TempDir dir;
  // Empty until summary() has run; expectations that contain the path must be built afterwards.
  std::filesystem::path path;
};

TEST_F(CsvSummaryTest, HeaderCommentsAndStatisticsOverFiniteValues) {
  // The inf in `time` stays out of the range, so max is 0.01, yet it is not counted as nan. In
  // `gap`, with no value at all, the statistics are left off the line.
  const std::string text = summary(
      "# Sensor log, site 4\n"
      "#   rate: 100 Hz\n"
      "time,a,flag,label,gap\n"
      "0.0,1,True,x,\n"
      "0.01,2,False,,\n"
      "inf,-3,True,y,NA\n");
  EXPECT_EQ(text, "File: " + path.string() +
                      "\n"
                      "  samples     : 3\n"
                      "  variables   : 5\n"
                      "  delimiter   : ','\n"
                      "  has_header  : True\n"
                      "  header      : ['time', 'a', 'flag', 'label', 'gap']\n"
                      "  comments    : 2 leading line(s)\n"
                      "    [1] Sensor log, site 4\n"
                      "    [2] rate: 100 Hz\n"
                      "  names       :\n"
                      "    - time: shape=(3,), dtype=float64, min=0.0, max=0.01, nan=0\n"
                      "    - a: shape=(3,), dtype=int64, min=-3, max=2, nan=0\n"
                      "    - flag: shape=(3,), dtype=bool\n"
                      "    - label: shape=(3,), dtype=object\n"
                      "    - gap: shape=(3,), dtype=float64\n");
}

// Ranges of real columns long enough to be scanned in lanes: infinities and NaNs stay out, and of
// equal values the first is shown, which tells -0.0 from 0.0.
TEST_F(CsvSummaryTest, RealRangesKeepTheFirstOfEqualZerosAndSkipWhatIsNotFinite) {
  // In `a` the zeros come as -0.0 and then 0.0, so min shows -0.0; in `b` 0.0 comes first and is
  // the max; in `c` it is -0.0 again.
  const std::string text = summary(
      "a,b,c\n"
      "1,-5,-5\n"
      "-0.0,0.0,-0.0\n"
      "0.0,-0.0,0.0\n"
      "2,-1,-1\n"
      "nan,nan,inf\n"
      "inf,nan,-inf\n"
      "-inf,-inf,nan\n"
      "3,-2,-2\n"
      "0.0,-0.0,-0.0\n");
  EXPECT_NE(text.find("    - a: shape=(9,), dtype=float64, min=-0.0, max=3.0, nan=1\n"
                      "    - b: shape=(9,), dtype=float64, min=-5.0, max=0.0, nan=2\n"
                      "    - c: shape=(9,), dtype=float64, min=-5.0, max=-0.0, nan=1\n"),
            std::string::npos)
      << text;
}

TEST_F(CsvSummaryTest, WhitespaceModeShowsTheMarkerWithADoubledBackslash) {
  // With max_names 1 only col_0 is listed, and the second column is counted in the closing "(1
  // more)".
  const std::string text = summary("1 2.5\n3 nan\n", true, 1);
  EXPECT_EQ(text, "File: " + path.string() +
                      "\n"
                      "  samples     : 2\n"
                      "  variables   : 2\n"
                      "  delimiter   : '\\\\s+'\n"
                      "  has_header  : False\n"
                      "  header      : (none - using generated column names)\n"
                      "  comments    : (none)\n"
                      "  names       :\n"
                      "    - col_0: shape=(2,), dtype=int64, min=1, max=3, nan=0\n"
                      "    ... (1 more)\n");
}

TEST_F(CsvSummaryTest, LongCommentsAreCutTo157CharactersAndDots) {
  const std::string ascii(200, 'c');
  std::string accents;
  // Each é takes two bytes, so 161 of them are 322 bytes; the cut must count characters and must
  // not split one.
  for (int i = 0; i < 161; ++i) accents += "\xC3\xA9";
  // The longest comment that stays whole: 157 characters and three dots also make 160.
  std::string exact(160, 'k');
  const std::string text = summary("# " + ascii + "\n#" + accents + "\n#" + exact + "\nv\n1\n");
  std::string cut_accents;
  for (int i = 0; i < 157; ++i) cut_accents += "\xC3\xA9";
  EXPECT_NE(text.find("  comments    : 3 leading line(s)\n"
                      "    [1] " +
                      std::string(157, 'c') +
                      "...\n"
                      "    [2] " +
                      cut_accents +
                      "...\n"
                      "    [3] " +
                      exact + "\n"),
            std::string::npos)
      << text;
}

TEST_F(CsvSummaryTest, HeaderOnlyFilePrintsNoStatistics) {
  const std::string text = summary("a;b\n", true);
  EXPECT_NE(text.find("  samples     : 0\n"), std::string::npos);
  EXPECT_NE(text.find("    - a: shape=(0,), dtype=object\n    - b: shape=(0,), dtype=object\n"),
            std::string::npos);
  // The same kind of line without min, max and nan, this time because statistics are turned off
  // and not because there are no rows.
  const std::string no_stats = summary("x\n1\n2\n", false);
  EXPECT_NE(no_stats.find("    - x: shape=(2,), dtype=int64\n"), std::string::npos);
}

}  // namespace
}  // namespace Travine
