/*
 * Checks how a CSV file is judged before its rows are parsed: the delimiter guessed from a text
 * sample, the cut of a line into fields, the test for numeric tokens and, built on that, whether
 * the first content line is a header. The first tests call these steps on plain strings; the
 * fixture's tests then write files and check the record that joins the results with comments and
 * line counts. Failures are compared by error kind and full message, which contains the path where
 * a file is at fault.
 */
#include "travine/csv/csv_inspection.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "travine/csv/csv_data_file.h"

namespace Travine {
namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;
using Fields = std::vector<std::string>;

// Commas between digits need care: "1,5;2,5\n3,5;4,5" has four commas and two semicolons, so
// counting alone would pick the comma. The semicolon wins there because the commas read as decimal
// marks and each line has the same number of semicolons.
TEST(CsvDelimiterGuess, MostFrequentCandidateWinsAndTiesGoToTheEarlier) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a,b,c\n1,2,3", ","},
      {"a;b;c\n1;2;3", ";"},
      {"a\tb\n1\t2", "\t"},
      {"a|b\n1|2", "|"},
      {"a,b;c;d", ";"},
      {"a,b;c", ","},             // tie: comma before semicolon
      {"a|b\tc", "\t"},           // tie: tab before bar
      {"1,5;2,5\n3,5;4,5", ";"},  // decimal commas between semicolons
      {"t;v\n1,5;2,5\n3,5;4,5", ";"},
      {"a,b;c\n1,5;2", ","},      // a comma outside a number: counting decides
      {"1,5;2,5\n3,5;4;5", ","},  // semicolon counts differ: counting decides
      {"\"a,b\";c;d", ";"},
      {"1 2 3\n4 5 6", "\\s+"},
      {"", "\\s+"},
  };
  for (const auto& [sample, expected] : cases)
    EXPECT_EQ(_guess_csv_delimiter(sample), expected) << sample;
}

// Quotes have no meaning to this splitter, so a delimiter inside them still cuts the field. A
// trailing delimiter adds an empty last field, but a line of nothing but white space gives no
// fields at all.
TEST(CsvSplitLine, TrimsTheLineAndEachFieldAndKeepsQuotes) {
  EXPECT_EQ(_split_csv_line("  a , b,c  ", ","), (Fields{"a", "b", "c"}));
  EXPECT_EQ(_split_csv_line("a,,c,", ","), (Fields{"a", "", "c", ""}));
  EXPECT_EQ(_split_csv_line("\"x,y\",z", ","), (Fields{"\"x", "y\"", "z"}));
  EXPECT_EQ(_split_csv_line("  1 \t 2   3 ", "\\s+"), (Fields{"1", "2", "3"}));
  EXPECT_EQ(_split_csv_line("   ", ","), Fields{});
  EXPECT_EQ(_split_csv_line("", "\\s+"), Fields{});
  // Unicode white space trims like ASCII white space: no-break space, em space, ideographic space.
  EXPECT_EQ(_split_csv_line("\u00a0a\u00a0,\u2003b\u3000", ","), (Fields{"a", "b"}));
  EXPECT_EQ(_split_csv_line("\u00a0\u2003", ","), Fields{});
  EXPECT_EQ(_split_csv_line("x\u00e9,\u00e9", ","),
            (Fields{"x\u00e9", "\u00e9"}));  // other characters kept
}

// One comma may stand for the decimal point, so "1,5" passes while "1,000,000" with its two commas
// does not. Truth words are not numeric, and neither is an empty or blank token.
TEST(CsvTokenIsNumeric, DecimalRealsAlsoWithADecimalComma) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"1", true},          {"-1.5", true},
      {"+.5", true},        {"5.", true},
      {"1e5", true},        {"1.5E-3", true},
      {" 7 ", true},        {"inf", true},
      {"-Infinity", true},  {"NaN", true},
      {"nan", true},        {"1,5", true},
      {"-0,25e2", true},    {"", false},
      {" ", false},         {"abc", false},
      {"1,000,000", false}, {"1e", false},
      {".", false},         {"e5", false},
      {"1.2.3", false},     {"0x10", false},
      {"++1", false},       {"infinit", false},
      {"True", false},      {"\u00a02,5\u3000", true},
      {"\u00a0", false},
  };
  for (const auto& [token, expected] : cases)
    EXPECT_EQ(_csv_token_is_numeric(token), expected) << token;
}

TEST(CsvRowLooksLikeHeader, AnyNonNumericFieldMakesAHeader) {
  EXPECT_FALSE(_csv_row_looks_like_header({}));
  EXPECT_FALSE(_csv_row_looks_like_header({"1", "2.5", "nan"}));
  EXPECT_TRUE(_csv_row_looks_like_header({"1", "x"}));
  EXPECT_TRUE(_csv_row_looks_like_header({"1", "", "3"}));  // an empty cell is not numeric
}

class CsvInspectionTest : public ::testing::Test {
 protected:
  // The path is returned because the expected error messages contain it.
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    write_file(p, bytes);
    return p;
  }
  TempDir dir;
};

// The leading blank line and the comments are skipped before the first content line, time;value.
// That line and the three rows give the count of 4, with \r\n, a lone \r and \n each ending a
// line; the late comment is neither collected nor counted. n_rows stays unset because inspection
// does not parse rows.
TEST_F(CsvInspectionTest, CollectsLeadingCommentsOnlyAndDetectsTheHeader) {
  const auto p = file(
      "c.csv", "\n## Title: run 7 \n  #\tfs=100\n\ntime;value\n# late comment\n0;1\r\n1;2\r3;4\n");
  const CsvInspection r = _inspect_csv_file(p);
  EXPECT_EQ(r.comments, (Fields{"Title: run 7", "fs=100"}));
  EXPECT_EQ(r.delimiter, ";");
  EXPECT_TRUE(r.has_header);
  EXPECT_EQ(r.header, (Fields{"time", "value"}));
  EXPECT_EQ(r.n_content_lines, 4);
  EXPECT_FALSE(r.n_rows.has_value());
}

// Both lines are numeric, so the guess is no header. A caller's choice wins even against the
// content: ";" is accepted although the file has no semicolon.
TEST_F(CsvInspectionTest, SettingsOverrideTheGuesses) {
  const auto p = file("s.csv", "1,2\n3,4\n");
  EXPECT_FALSE(_inspect_csv_file(p).has_header);
  EXPECT_FALSE(_inspect_csv_file(p).header.has_value());
  const CsvInspection forced = _inspect_csv_file(p, "auto", true);
  EXPECT_TRUE(forced.has_header);
  EXPECT_EQ(forced.header, (Fields{"1", "2"}));
  EXPECT_EQ(_inspect_csv_file(p, ";").delimiter, ";");
  EXPECT_EQ(_inspect_csv_file(p, "\\s+").delimiter, "\\s+");
}

// The header check has to accept decimal commas as numbers; otherwise 1,5 would turn the first
// data row into a header.
TEST_F(CsvInspectionTest, DecimalCommaFileIsSemicolonSeparatedWithoutHeader) {
  const auto p = file("dc.csv", "1,5;2;3;2,5\n3,25;4;5;-4,0\n");
  const CsvInspection r = _inspect_csv_file(p);
  EXPECT_EQ(r.delimiter, ";");
  EXPECT_FALSE(r.has_header);
}

// Over the whole file commas would win by 90 to 50, so the semicolon shows that the later 30 lines
// do not enter the guess.
TEST_F(CsvInspectionTest, DelimiterGuessSeesOnlyTheFirst50ContentLinesButAllAreCounted) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "1;2\n";
  for (int i = 0; i < 30; ++i) text += "1,2,3,4\n# skipped\n\n";
  const CsvInspection r = _inspect_csv_file(file("many.csv", text));
  EXPECT_EQ(r.delimiter, ";");
  EXPECT_EQ(r.n_content_lines, 80);
}

// Each bad byte becomes U+FFFD on its own: 0xE9 would open a three-byte UTF-8 sequence, yet the
// "mp" after it is kept. In latin-1 the same byte is a valid é.
TEST_F(CsvInspectionTest, UndecodableBytesAreReplacedNotFatal) {
  const auto p = file("bad.csv", "# caf\xff\nname,t\xe9mp\n1,2\n");
  const CsvInspection r = _inspect_csv_file(p);
  EXPECT_EQ(r.comments, Fields{"caf\xEF\xBF\xBD"});
  EXPECT_EQ(r.header, (Fields{"name", "t\xEF\xBF\xBDmp"}));
  const CsvInspection latin = _inspect_csv_file(p, std::nullopt, std::nullopt, "latin-1");
  EXPECT_EQ(latin.header, (Fields{"name", "t\xC3\xA9mp"}));
}

// A file counts as empty when no text is left once a byte order mark is removed. A single line
// break is already text, so it gets the other message.
TEST_F(CsvInspectionTest, EmptyAndContentlessFilesFail) {
  const auto empty = file("empty.csv", "");
  EXPECT_TRAVINE_ERROR(_inspect_csv_file(empty), ErrorKind::InvalidValue,
                       "Empty CSV file: " + empty.string());
  const auto bom = file("bom.csv", "\xEF\xBB\xBF");
  EXPECT_TRAVINE_ERROR(_inspect_csv_file(bom, std::nullopt, std::nullopt, "utf-8-sig"),
                       ErrorKind::InvalidValue, "Empty CSV file: " + bom.string());
  for (const std::string text : {"\n", "\r", "# only\n\n   \n#x", " \t \r\n"}) {
    const auto p = file("none.csv", text);
    EXPECT_TRAVINE_ERROR(_inspect_csv_file(p), ErrorKind::InvalidValue,
                         "No CSV content rows found in: " + p.string());
  }
}

// Quoted "a" and bare a stay distinct here because the quotes are part of the name. Without a
// header, whether switched off or not detected, the result is nullopt and not an empty list.
TEST_F(CsvInspectionTest, ListCsvHeaderKeepsQuotesAndRepeats) {
  const auto p = file("h.csv", "\"a\", a ,b\n1,2,3\n");
  EXPECT_EQ(list_csv_header(p), (Fields{"\"a\"", "a", "b"}));
  EXPECT_EQ(list_csv_header(p, false), std::nullopt);
  EXPECT_EQ(list_csv_header(file("n.csv", "1,2\n")), std::nullopt);
}

TEST_F(CsvInspectionTest, RejectsUnknownEncodingsAndDelimiters) {
  const auto p = file("x.csv", "a,b\n");
  EXPECT_TRAVINE_ERROR(
      _inspect_csv_file(p, std::nullopt, std::nullopt, "klingon"), ErrorKind::InvalidValue,
      "Unsupported CSV encoding 'klingon': use utf-8, utf-8-sig, latin-1 or ascii");
  // The backslash of \s+ appears doubled in the message itself, hence four in this literal.
  EXPECT_TRAVINE_ERROR(
      _inspect_csv_file(p, ",;"), ErrorKind::InvalidValue,
      "Unsupported CSV delimiter ',;': use 'auto', '\\\\s+' or one ASCII character other than a "
      "line break, '\"' and '#'");
}

}  // namespace
}  // namespace Travine
