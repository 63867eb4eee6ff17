// The travine tool on CSV files: summary and dump, by extension or --format, with the CSV options.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "support/test_support.h"
#include "tools/cli_runner.h"

namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;

using kestrion_test::RunResult;

// Runs the tool on small CSV files written into a temporary directory and compares its exit
// status, standard output and standard error with exact text or parsed JSON. Every call goes
// through one thin wrapper around the shared command runner. Where a run is meant to succeed, its
// status is asserted before the output is looked at, so that a failed run shows the tool's own
// error text. The failing runs tell a bad file or delimiter (status 1) from a refused option value
// (status 2).
RunResult run_travine(const TempDir& dir, const std::vector<std::string>& args) {
  return kestrion_test::run_cli(dir, args);
}

TEST(TravineCliCsv, SummaryByExtensionAndByFormatWithOptions) {
  TempDir dir;
  const auto csv = dir / "log.csv";
  // The comment line is not a sample, and NA counts as a missing number: v holds 1.5 and nan, so
  // it stays float64 with min and max both 1.5, while t stays int64.
  write_file(csv, "# run 3\nt;v\n0;1.5\n1;NA\n");
  const RunResult r = run_travine(dir, {"summary", csv.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "File: " + csv.string() +
                       "\n"
                       "  samples     : 2\n"
                       "  variables   : 2\n"
                       "  delimiter   : ';'\n"
                       "  has_header  : True\n"
                       "  header      : ['t', 'v']\n"
                       "  comments    : 1 leading line(s)\n"
                       "    [1] run 3\n"
                       "  names       :\n"
                       "    - t: shape=(2,), dtype=int64, min=0, max=1, nan=0\n"
                       "    - v: shape=(2,), dtype=float64, min=1.5, max=1.5, nan=1\n");

  const auto txt = dir / "data.txt";
  // Two rows of numbers with a neutral extension: --format picks the reader, and --has-header yes
  // turns the first row into the names '1' and '2'.
  write_file(txt, "1 2\n3 4\n");
  const RunResult forced =
      run_travine(dir, {"summary", txt.string(), "--format", "csv", "--has-header", "yes"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_NE(forced.out.find(
                "  delimiter   : '\\\\s+'\n  has_header  : True\n  header      : ['1', '2']\n"),
            std::string::npos)
      << forced.out;

  // No line holds a comma, so each is a single field of col_0. With the header refused, "t;v"
  // becomes data too: three samples, the comment line still left out.
  const RunResult split =
      run_travine(dir, {"summary", csv.string(), "--delimiter", ",", "--has-header", "no"});
  ASSERT_EQ(split.status, 0) << split.err;
  EXPECT_NE(split.out.find("    - col_0: shape=(3,), dtype=object\n"), std::string::npos)
      << split.out;
}

// '\t' as typed in a shell is the tab; --encoding reads Latin-1 text; a semicolon table with
// decimal commas is found to be one, without a header.
TEST(TravineCliCsv, TabDelimiterEncodingAndDecimalCommas) {
  TempDir dir;
  const auto tabs = dir / "tabs.csv";
  write_file(tabs, "a\tb,c\n1\t2,5\n");
  // The argument is two characters, a backslash and a t. The comma inside 'b,c' shows that the tab
  // did the splitting.
  const RunResult tab = run_travine(dir, {"summary", tabs.string(), "--delimiter", "\\t"});
  ASSERT_EQ(tab.status, 0) << tab.err;
  EXPECT_NE(
      tab.out.find("  delimiter   : '\\t'\n  has_header  : True\n  header      : ['a', 'b,c']\n"),
      std::string::npos)
      << tab.out;

  const auto latin = dir / "latin.csv";
  // The byte e9 is é in Latin-1; the summary prints it as UTF-8, the two bytes c3 a9.
  write_file(latin, "temp\xe9rature,v\n1,2\n");
  const RunResult encoded = run_travine(dir, {"summary", latin.string(), "--encoding", "latin-1"});
  ASSERT_EQ(encoded.status, 0) << encoded.err;
  EXPECT_NE(encoded.out.find("  header      : ['temp\xc3\xa9rature', 'v']\n"), std::string::npos)
      << encoded.out;

  const auto decimal = dir / "decimal.csv";
  // Splitting the first line at commas would give three fields, "1", "5;2" and "5"; at the
  // semicolon it gives the two numbers 1.5 and 2.5.
  write_file(decimal, "1,5;2,5\n3,5;4,5\n");
  const RunResult semicolons = run_travine(dir, {"summary", decimal.string()});
  ASSERT_EQ(semicolons.status, 0) << semicolons.err;
  EXPECT_NE(
      semicolons.out.find(
          "  samples     : 2\n  variables   : 2\n  delimiter   : ';'\n  has_header  : False\n"),
      std::string::npos)
      << semicolons.out;
}

TEST(TravineCliCsv, DumpHasOneArrayPerColumn) {
  TempDir dir;
  const auto csv = dir / "d.csv";
  // The second row leaves x and name empty. Both are dumped as the string "nan", in the float
  // column as well as in the object column.
  write_file(csv, "n,x,ok,name\n1,0.5,True,a\n2,,False,\n");
  const RunResult r = run_travine(dir, {"dump", csv.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(doc["record"], "CsvDataFile");
  ASSERT_EQ(doc["variables"].size(), 4u);
  EXPECT_EQ(doc["variables"][0].dump(),
            R"({"name":"n","kind":"array","dtype":"int64","shape":[2],"values":[1,2]})");
  EXPECT_EQ(doc["variables"][1]["values"].dump(), R"([0.5,"nan"])");
  EXPECT_EQ(doc["variables"][2]["dtype"], "bool");
  EXPECT_EQ(doc["variables"][3]["dtype"], "object");
  EXPECT_EQ(doc["variables"][3]["values"].dump(), R"(["a","nan"])");
}

TEST(TravineCliCsv, ErrorsAndBadOptions) {
  TempDir dir;
  const auto csv = dir / "bad.csv";
  write_file(csv, "a,b\n1,2,3\n");
  const RunResult wide = run_travine(dir, {"summary", csv.string()});
  EXPECT_EQ(wide.status, 1);
  EXPECT_EQ(wide.err, "error: Expected 2 fields in line 2 of " + csv.string() + ", saw 3\n");
  // The file itself is bad and would give status 1, so status 2 shows that the option is refused
  // first.
  EXPECT_EQ(run_travine(dir, {"summary", csv.string(), "--has-header", "maybe"}).status, 2);
  const RunResult delim = run_travine(dir, {"summary", csv.string(), "--delimiter", "ab"});
  EXPECT_EQ(delim.status, 1);
  // Status 1 alone would not tell this from the file's own error, so the start of the message is
  // checked too.
  EXPECT_EQ(delim.err.rfind("error: Unsupported CSV delimiter 'ab'", 0), 0u) << delim.err;
}

}  // namespace

namespace {

// Every reader feeds the spectrum command: here a CSV column.
TEST(TravineCliCsv, SpectrumOfACsvColumn) {
  TempDir dir;
  const auto csv = dir / "s.csv";
  // Column x is one cosine cycle over 4 samples: bin 1 sums to 1 + 1 = 2, and 2 / 4 = 0.5. Bins
  // run from 0 to N/2 = 2.
  write_file(csv, "t,x\n0,1\n1,0\n2,-1\n3,0\n");
  const RunResult r = run_travine(
      dir, {"spectrum", csv.string(), "--channel", "x", "--view", "magnitude", "--n", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "bin,magnitude\n0,0.0\n1,0.5\n2,0.0\n");
}

}  // namespace
