/*
 * Follows CSV bytes through the reader to typed columns: decoding, delimiter and header detection,
 * quoting, column names, element types and the record's meta entries. Reads also enter their
 * columns in the global DATA_VECTORS unless told not to, so the fixture clears it before and after
 * each test, and its short read helper stays out of it. Other tests look columns up through that
 * registry, compare a large file read in halves with the same file read whole, and load folders.
 * Failures are compared by kind and exact message, and several tests also check what is left in
 * the registry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/csv/csv_data_file.h"
#include "travine/csv/csv_dataframe.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;
using Names = std::vector<std::string>;

// The column's elements in their value form: 1, 2.5, nan, True, 'x'.
std::string elements(const Array& a) {
  std::string out;
  // value_form puts quotes round text, which is how the tests below tell the number 2 from the
  // text '2'.
  for (std::int64_t k = 0; k < a.size(); ++k) out += (k ? " " : "") + value_form(a.value_at(k));
  return out;
}

class CsvReaderTest : public ::testing::Test {
 protected:
  // DATA_VECTORS outlives a single test. An entry left over would break lookups without a key,
  // which need exactly one load, and the checks that the registry is empty.
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  // The name matters beyond the path: without an explicit store key, the file's stem becomes its
  // key in DATA_VECTORS, so rec.csv is stored as "rec".
  std::filesystem::path file(const std::string& name, const std::string& bytes) {
    const auto p = dir / name;
    write_file(p, bytes);
    return p;
  }
  // Reuses the name t.csv for each call. The final false keeps the result out of DATA_VECTORS; the
  // arguments before it are the columns to pick, the encoding and the store key.
  CsvDataFile read(const std::string& bytes, const std::optional<bool>& has_header = std::nullopt,
                   const std::optional<std::string>& delimiter = std::nullopt) {
    return read_csv_file(file("t.csv", bytes), has_header, delimiter, std::nullopt, "utf-8",
                         std::nullopt, false);
  }
  TempDir dir;
};

// Numeric columns of a few rows are views into one block; each still reads as its own column,
// with the element type, gaps and registry entry it would have on its own. Columns of other kinds,
// and numeric columns of many rows, keep storage of their own.
TEST_F(CsvReaderTest, NumericColumnsOfAFewRowsShareOneBlock) {
  clear_data_vectors();
  const CsvDataFile f =
      read_csv_file(file("few.csv", "a,b,c,d,e,f,a\n1,2.5,,true,x,7,-1\n3,4,5,false,y,,-2\n"),
                    std::nullopt, std::nullopt, std::nullopt, "utf-8", std::string("few"));
  // The empty cells in c and f turn these integer columns into float64 with nan in the gap, while
  // a and the repeated a, renamed a.1, stay int64. The shared block therefore holds columns of
  // both element types.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"a", "1 3"},     {"b", "2.5 4.0"}, {"c", "nan 5.0"}, {"d", "True False"},
      {"e", "'x' 'y'"}, {"f", "7.0 nan"}, {"a.1", "-1 -2"}};
  ASSERT_EQ(f.variable_names.size(), expected.size());
  for (const auto& [name, values] : expected) {
    EXPECT_EQ(elements(f.get(name)), values) << name;
    EXPECT_EQ(elements(get_csv_variable(name, "few")), values) << name;
    EXPECT_EQ(f.meta.at("dtypes").as_map().at(name).as_text(), f.get(name).dtype().name());
  }
  const Array a = f.get("a");
  for (const char* name : {"b", "c", "f", "a.1"}) EXPECT_TRUE(a.shares_storage_with(f.get(name)));
  for (const char* name : {"d", "e"}) EXPECT_FALSE(a.shares_storage_with(f.get(name)));
  EXPECT_EQ(f.get("c").dtype().name(), "float64");
  EXPECT_EQ(f.get("a.1").dtype().name(), "int64");

  // Two rows share a block and 33 do not; the test leaves open where between them the limit lies.
  // Row 32 is the last one, so its value also shows that the column was filled to the end.
  std::string tall = "x,y\n";
  for (int i = 0; i < 33; ++i) tall += std::to_string(i) + "," + std::to_string(-i) + "\n";
  const CsvDataFile t = read(tall);
  EXPECT_FALSE(t.get("x").shares_storage_with(t.get("y")));
  EXPECT_EQ(t.get("y").at<std::int64_t>(32), -32);
}

// A semicolon table with decimal commas: found as ";" without a header; its numbers stay text by
// default and are numbers with decimal ",".
TEST_F(CsvReaderTest, DecimalCommasAreTextByDefaultAndNumbersWithTheCommaMark) {
  // Commas and semicolons are tied at two each, and a tie would go to the comma. The semicolon is
  // found only because the commas stand inside numbers. With the comma mark, -3,25e1 reads as
  // -3.25 times 10, which is -32.5.
  const auto path = file("eu.csv", "1,5;2\n-3,25e1;4\n");
  const CsvDataFile plain =
      read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8", std::nullopt, false);
  EXPECT_EQ(plain.delimiter, ";");
  EXPECT_FALSE(plain.has_header);
  EXPECT_EQ(elements(plain.get("col_0")), "'1,5' '-3,25e1'");
  EXPECT_EQ(elements(plain.get("col_1")), "2 4");
  const CsvDataFile comma = read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8",
                                          std::nullopt, false, ",");
  EXPECT_EQ(comma.get("col_0").dtype().name(), "float64");
  EXPECT_EQ(elements(comma.get("col_0")), "1.5 -32.5");
  EXPECT_EQ(elements(comma.get("col_1")), "2 4");
  // With the comma mark a point is no decimal mark, and missing words stay missing.
  const auto mixed = file("mixed.csv", "a;b\n1.5;NA\n2;0,5\n");
  const CsvDataFile m = read_csv_file(mixed, std::nullopt, std::nullopt, std::nullopt, "utf-8",
                                      std::nullopt, false, ",");
  // One cell that is no number makes the whole column text, so the 2 below 1.5 comes back as '2'
  // and not as an integer.
  EXPECT_EQ(elements(m.get("a")), "'1.5' '2'");
  EXPECT_EQ(elements(m.get("b")), "nan 0.5");

  EXPECT_TRAVINE_ERROR(read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8",
                                     std::nullopt, false, "x"),
                       ErrorKind::InvalidValue, "Unsupported CSV decimal mark 'x': use '.' or ','");
  // With one character in both roles, 1,5 could be one number or two fields, so the combination is
  // refused.
  EXPECT_TRAVINE_ERROR(read_csv_file(path, std::nullopt, std::string(","), std::nullopt, "utf-8",
                                     std::nullopt, false, ","),
                       ErrorKind::InvalidValue,
                       "The CSV decimal mark ',' cannot also be the delimiter");
}

// Header names trim Unicode white space as well.
TEST_F(CsvReaderTest, HeaderNamesTrimUnicodeWhiteSpace) {
  const CsvDataFile f = read("\u00a0time\u00a0,\u3000x\n1,2\n");
  EXPECT_EQ(f.variable_names, (Names{"time", "x"}));
}

TEST_F(CsvReaderTest, InfersEachColumnsElementType) {
  struct Case {
    std::string cells;  // one column, one cell per line
    std::string dtype;
    std::string values;
  };
  // One type has to hold for the whole column. Integers stay int64 only without gaps and within
  // range; a gap, a real or a larger integer gives float64. Truth words give bool only when no
  // cell is missing: with a gap they stay truth values in an object column, but mixed with other
  // cells they become text. A column with nothing but missing cells is float64.
  const std::vector<Case> cases = {
      {"1\n-2\n+3\n 4 ", "int64", "1 -2 3 4"},
      {"1\n2.5\n-3e2", "float64", "1.0 2.5 -300.0"},
      {"1\nNA\n3", "float64", "1.0 nan 3.0"},  // a gap turns integers into reals
      {"1\nNA\nn/a\nnull\n-nan\n<NA>\nN/A\nNone\n\"-1.#IND\"\n\"#N/A\"", "float64",
       "1.0 nan nan nan nan nan nan nan nan nan"},
      {"-1.#IND", "float64", "-1.0"},  // "#" starts a comment: quote such words
      {"inf\n-Infinity\nINF\n1", "float64", "inf -inf inf 1.0"},
      {"9223372036854775807\n-9223372036854775808", "int64",
       "9223372036854775807 -9223372036854775808"},
      {"1\n9223372036854775808", "float64", "1.0 9.223372036854776e+18"},  // beyond int64
      {"1e400\n-1e400\n1e-400", "float64", "inf -inf 0.0"},
      {"True\nfalse\nTRUE", "bool", "True False True"},
      {"True\nNA\nFalse", "object", "True nan False"},  // truth words with a gap
      {"True\n1", "object", "'True' '1'"},
      {"x\nNULL\n2\nNaN", "object", "'x' nan '2' nan"},
      {"1,5\n2,5", "object", "'1,5' '2,5'"},  // decimal comma is text
      {"NAN\n1", "object", "'NAN' '1'"},      // not a missing word
      {"\n\"\"\nNA", "float64", "nan nan"},   // the blank line is skipped
      {"a b \n c", "object", "'a b ' 'c'"},   // spaces after a separator go
  };
  for (const auto& c : cases) {
    // The header and delimiter are fixed so that no guess interferes: with ";" as separator, the
    // comma in 1,5 and the spaces in "a b " stay inside the cell.
    const CsvDataFile f = read("v\n" + c.cells + "\n", true, ";");
    const Array a = f.get("v");
    EXPECT_EQ(a.dtype().name(), c.dtype) << c.cells;
    EXPECT_EQ(elements(a), c.values) << c.cells;
    EXPECT_EQ(f.meta.at("dtypes").as_map().at("v"), Value(c.dtype)) << c.cells;
  }
}

TEST_F(CsvReaderTest, QuotesCommentsBlankLinesAndShortRows) {
  // Row 2 runs over two lines because its line break is quoted, and the space before its comment
  // stays in 'x '. Row 3 is one field short, so its note is missing. In row 4 the text after the
  // closing quote is joined on, giving qtail, and a quoted empty cell counts as missing like a
  // bare one. \n, \r\n and a lone \r each end a row.
  const CsvDataFile f = read(
      "# header comment\n"
      "id, name ,note\n"
      "\n"
      "1,\"Smith, J\",\"said \"\"hi\"\"\"\n"
      "2,\"two\nlines\",x # trailing comment\n"
      "   # indented comment line\n"
      "3,plain\r\n"
      "4,\"q\"tail,\"\"\r"
      "5,\"\",#\n");
  EXPECT_EQ(f.variable_names, (Names{"id", "name", "note"}));
  EXPECT_EQ(elements(f.get("id")), "1 2 3 4 5");
  EXPECT_EQ(elements(f.get("name")), "'Smith, J' 'two\\nlines' 'plain' 'qtail' nan");
  EXPECT_EQ(elements(f.get("note")), "'said \"hi\"' 'x ' nan nan nan");
  EXPECT_EQ(f.comments, Names{"header comment"});
  EXPECT_EQ(f.meta.at("n_rows"), Value(5));
}

TEST_F(CsvReaderTest, WhitespaceDelimitedFiles) {
  // With none of the other candidate delimiters in the text, the guess falls back to white space.
  // Leading blanks open no empty first field, and the blanks before the comment open no third one.
  const CsvDataFile f = read("  t   v\n 0.0   1\n\n0.5  -2   # c\n");
  EXPECT_EQ(f.delimiter, "\\s+");
  EXPECT_EQ(f.variable_names, (Names{"t", "v"}));
  EXPECT_EQ(elements(f.get("t")), "0.0 0.5");
  EXPECT_EQ(elements(f.get("v")), "1 -2");
}

TEST_F(CsvReaderTest, ColumnNamesFromTheHeader) {
  // Naming goes in two stages. Repeats among the names as parsed get .1, .2 and so on, and a
  // suffix already taken is extended, as in a.1.1; an empty name becomes "Unnamed: 1" after its
  // position. Trimming comes afterwards, so "a " and "a" differ at first, clash once trimmed and
  // are told apart by _2. A name that only trimming empties, such as a tab, becomes col_1.
  const std::vector<std::pair<std::string, Names>> cases = {
      {"time,,x", {"time", "Unnamed: 1", "x"}}, {"a,a,a", {"a", "a.1", "a.2"}},
      {"a,a.1,a", {"a", "a.1", "a.1.1"}},       {"a ,a", {"a", "a_2"}},
      {"a , a,a", {"a", "a_2", "a.1"}},         {"\"x,y\",\"\",\"z\"", {"x,y", "Unnamed: 1", "z"}},
      {"b,\t,c", {"b", "col_1", "c"}},
  };
  for (const auto& [header, names] : cases) {
    const CsvDataFile f = read(header + "\n1\n", true, ",");
    EXPECT_EQ(f.variable_names, names) << header;
    EXPECT_EQ(f.header, names) << header;
  }
}

TEST_F(CsvReaderTest, HasHeaderAutoAndOff) {
  // The empty cell is not numeric, so this first line is taken for a header and only one data row
  // remains. Switched off below, the same line is data and its gap shows up as nan in col_1.
  const CsvDataFile automatic = read("1,,3\n4,5,6\n");
  EXPECT_TRUE(automatic.has_header);
  EXPECT_EQ(automatic.variable_names, (Names{"1", "Unnamed: 1", "3"}));
  EXPECT_EQ(automatic.n_samples(), 1);

  const CsvDataFile off = read("1,,3\n4,5,6\n", false);
  EXPECT_FALSE(off.has_header);
  EXPECT_FALSE(off.header.has_value());
  EXPECT_EQ(off.variable_names, (Names{"col_0", "col_1", "col_2"}));
  EXPECT_EQ(elements(off.get("col_1")), "nan 5.0");
}

TEST_F(CsvReaderTest, DecimalCommaFileIsReadAsTextWithoutHeader) {
  // The two steps treat a decimal comma differently: header detection accepts 1,5 as numeric, so
  // the first line is data, but the parser with its default mark keeps the cell as text.
  const CsvDataFile f = read("1,5;2;3;2,5\n3,25;4;5;-4,0\n");
  EXPECT_EQ(f.delimiter, ";");
  EXPECT_FALSE(f.has_header);
  EXPECT_EQ(elements(f.get("col_0")), "'1,5' '3,25'");
  EXPECT_EQ(elements(f.get("col_1")), "2 4");
  EXPECT_EQ(f.get("col_3").dtype().name(), "object");
}

TEST_F(CsvReaderTest, HeaderOnlyFileGivesEmptyVectors) {
  const CsvDataFile f = read("a,b\n");
  EXPECT_EQ(f.n_samples(), 0);
  EXPECT_EQ(f.n_variables(), 2);
  // A column without rows is still one-dimensional, with length 0.
  EXPECT_EQ(f.get("a").shape(), (Shape{0}));
  EXPECT_EQ(f.meta.at("n_rows"), Value(0));
}

TEST_F(CsvReaderTest, RecordMetaAndRegistry) {
  const auto p = file("rec.csv", "# c1\nx,y\n1,a\n2,b\n");
  const CsvDataFile f = read_csv_file(p);
  EXPECT_EQ(f.path, p);
  EXPECT_EQ(
      map_form(f.meta),
      "{'n_rows': 2, 'n_columns': 2, 'dtypes': {'x': 'int64', 'y': 'object'}, 'delimiter': ',', "
      "'has_header': True, 'n_comments': 1}");
  ASSERT_NE(DATA_VECTORS.find("rec"), nullptr);
  // Registry and record hold views of the same storage, not copies, so a change made through one
  // would show in the other. The lookup without a key below works only while a single load is
  // registered.
  EXPECT_TRUE(get_csv_variable("x", "rec").shares_storage_with(f.get("x")));
  EXPECT_TRUE(get_csv_variable("y").shares_storage_with(f.get("y")));
  EXPECT_TRUE(get_csv_variable("x", f).shares_storage_with(f.get("x")));

  read_csv_file(p, std::nullopt, std::nullopt, Names{"y"}, "utf-8", "other");
  // Keys come in the order of loading, not sorted. The second load stores only the column it
  // picked.
  EXPECT_EQ(DATA_VECTORS.keys(), (Names{"rec", "other"}));
  EXPECT_EQ(DATA_VECTORS.find("other")->keys(), Names{"y"});
}

TEST_F(CsvReaderTest, ColumnsPicksInRequestOrderButHeaderKeepsAll) {
  const auto p = file("cols.csv", "a,b,c\n1,2,3\n");
  const CsvDataFile f =
      read_csv_file(p, std::nullopt, std::nullopt, Names{"c", "a"}, "utf-8", std::nullopt, false);
  EXPECT_EQ(f.variable_names, (Names{"c", "a"}));
  // header describes the file and keeps its order, whereas variable_names and n_columns describe
  // the selection.
  EXPECT_EQ(f.header, (Names{"a", "b", "c"}));
  EXPECT_EQ(f.meta.at("n_columns"), Value(2));
  // The message lists only the names that are not in the file, in the order requested, so a is
  // left out. This call has registration on, yet the failure leaves nothing in DATA_VECTORS.
  EXPECT_TRAVINE_ERROR(read_csv_file(p, std::nullopt, std::nullopt, Names{"z", "a", "y"}),
                       ErrorKind::MissingKey,
                       "Requested columns not in file: ['z', 'y']. Available: ['a', 'b', 'c']");
  EXPECT_TRUE(DATA_VECTORS.empty());
  EXPECT_EQ(list_csv_variables(p), (Names{"a", "b", "c"}));
}

TEST_F(CsvReaderTest, Encodings) {
  const auto latin = file("latin.csv", "temp\xb0,name\n1,Z\xfcrich\n");
  const CsvDataFile l = read_csv_file(latin, std::nullopt, std::nullopt, std::nullopt, "latin-1");
  EXPECT_EQ(l.variable_names, (Names{"temp\xC2\xB0", "name"}));
  EXPECT_EQ(elements(l.get("name")), "'Z\xC3\xBCrich'");

  const auto bom = file("bom.csv", "\xEF\xBB\xBFx,y\n1,2\n");
  EXPECT_EQ(list_csv_variables(bom, std::nullopt, std::nullopt, "utf-8-sig"), (Names{"x", "y"}));
  // The mark is dropped under plain utf-8 too; otherwise the first name would begin with an
  // invisible character and a lookup of "x" would fail.
  EXPECT_EQ(list_csv_variables(bom), (Names{"x", "y"}));

  // Unlike inspection, which replaces bad bytes, reading fails on them. The offset counts from 0
  // over the whole file: "x,y\n" takes 0 to 3 and "1," takes 4 and 5, so 0xFF is at 6.
  const auto bad = file("bad.csv", "x,y\n1,\xff\n");
  EXPECT_TRAVINE_ERROR(
      read_csv_file(bad), ErrorKind::InvalidValue,
      "Cannot decode " + bad.string() + " as 'utf-8': invalid byte 0xff at byte offset 6");
  // Comments have to decode as well, although their text is dropped. The offset includes the three
  // bytes of the mark, and a sequence cut short is reported at its first byte: 3 for the mark and
  // 6 for "x\n1 # " put 0xE2 at 9.
  const auto bad_comment = file("badc.csv", "\xEF\xBB\xBFx\n1 # \xe2\x82\n");
  EXPECT_TRAVINE_ERROR(
      read_csv_file(bad_comment, std::nullopt, std::nullopt, std::nullopt, "utf-8-sig"),
      ErrorKind::InvalidValue,
      "Cannot decode " + bad_comment.string() +
          " as 'utf-8-sig': invalid byte 0xe2 at byte offset 9");
  const auto accent = file("acc.csv", "x\n\xC3\xA9\n");
  EXPECT_EQ(
      elements(read_csv_file(accent, std::nullopt, std::nullopt, std::nullopt, "utf-8").get("x")),
      "'\xC3\xA9'");
  EXPECT_TRAVINE_ERROR(
      read_csv_file(accent, std::nullopt, std::nullopt, std::nullopt, "ascii"),
      ErrorKind::InvalidValue,
      "Cannot decode " + accent.string() + " as 'ascii': invalid byte 0xc3 at byte offset 2");
  EXPECT_TRUE(DATA_VECTORS.find("latin") != nullptr);
  EXPECT_TRUE(DATA_VECTORS.find("bad") == nullptr);
}

TEST_F(CsvReaderTest, Failures) {
  EXPECT_TRAVINE_ERROR(read_csv_file(dir / "nope.csv"), ErrorKind::FileNotFound,
                       "Path not found: " + (dir / "nope.csv").string());
  EXPECT_TRAVINE_ERROR(read_csv_file(dir.path()), ErrorKind::IsADirectory,
                       "Expected a CSV file, got a directory: " + dir.path().string());
  const auto empty = file("empty.csv", "");
  EXPECT_TRAVINE_ERROR(read_csv_file(empty), ErrorKind::InvalidValue,
                       "Empty CSV file: " + empty.string());
  const auto comments = file("comments.csv", "# a\n\n# b\n");
  EXPECT_TRAVINE_ERROR(read_csv_file(comments), ErrorKind::InvalidValue,
                       "No CSV content rows found in: " + comments.string());
  const auto wide = file("wide.csv", "a,b\n1,2\n\n# x\n3,4,5\n");
  EXPECT_TRAVINE_ERROR(read_csv_file(wide), ErrorKind::InvalidValue,
                       "Expected 2 fields in line 5 of " + wide.string() + ", saw 3");
  // Without a header, the first row sets the number of fields.
  const auto wide_no_header = file("wide2.csv", "1,2\n3,4,5,6\n");
  EXPECT_TRAVINE_ERROR(read_csv_file(wide_no_header), ErrorKind::InvalidValue,
                       "Expected 2 fields in line 2 of " + wide_no_header.string() + ", saw 4");
  // An open quote swallows the rest of the file, so the message names the line where it began and
  // not the end, where the problem is noticed.
  const auto open_quote = file("quote.csv", "a,b\n1,2\n3,\"4\n5,6\n");
  EXPECT_TRAVINE_ERROR(read_csv_file(open_quote), ErrorKind::InvalidValue,
                       "Unterminated quoted field starting in line 3 of " + open_quote.string());
  EXPECT_TRUE(DATA_VECTORS.empty());
}

// Large files are parsed in two halves at once. A quoted field in the first half keeps the parse
// whole (it might run on past the cut), so the same rows with the first one's first field quoted
// are read by one thread: both reads must agree column by column.
TEST_F(CsvReaderTest, LargeFilesReadInHalvesAgreeWithOneParse) {
  constexpr int ROWS = 300'000;  // about 6 MB of rows, past the size that is cut in two
  struct Case {
    const char* what;
    const char* header;
    std::function<std::string(int row)> line;
  };
  // Rows of the first quarter lie in the first half, those of the last quarter in the second.
  const auto early = [](int row) { return row < ROWS / 4; };
  // Rows 75000 to 224999 are neither early nor late. Rows get longer as their number grows, so
  // half of the bytes is not half of the rows, and the cases must hold wherever in that range the
  // cut falls.
  const auto late = [](int row) { return row >= ROWS * 3 / 4; };
  const std::vector<Case> cases = {
      {"kinds that meet across the halves", "i,m,e,b,t,s,g,u,v,w",
       [&](int row) {
         // Each column poses its own question at the join. m turns from integers to reals, e and w
         // are empty until late, b and s gain gaps, and u and v swap truth words and numbers. In t
         // and g one late cell makes the whole column text, so cells that look like integers must
         // keep their spelling: the first cell of g is '-0', not '0'.
         const std::string r = std::to_string(row);
         const std::string truth = row % 2 ? "True" : "False";
         return r + "," + (late(row) && row % 1000 == 0 ? r + ".5" : r) + "," +
                (late(row) ? r : "") + "," + (early(row) ? truth : "") + "," +
                (row == ROWS - 1 ? "True" : r) + "," + (late(row) && row % 7 == 0 ? "" : r) + "," +
                (row == ROWS - 5 ? "x" : "-" + r) + "," +
                (early(row)  ? truth
                 : late(row) ? r
                             : "") +
                "," +
                (early(row)  ? r
                 : late(row) ? truth
                             : "") +
                "," + (late(row) ? truth : "");
       }},
      {"a short row in the later half", "a,b,c",
       [&](int row) { return std::to_string(row) + (row == ROWS - 3 ? ",1" : ",1,2.25"); }},
      {"a quoted line break in the later half", "a,b",
       [&](int row) { return std::to_string(row) + (row == ROWS - 2 ? ",\"x\ny\"" : ",v"); }},
      {"a quoted line break in the earlier half", "a,b",
       [&](int row) { return std::to_string(row) + (row == 10 ? ",\"x\ny\"" : ",v"); }},
      {"quotes and a quote in a comment in the later half", "a,b",
       [&](int row) {
         // The doubled quotes read as w,"z". The lone quote in the comment line after it must not
         // open a field, or the rest of the file would be swallowed.
         return std::to_string(row) + (row == ROWS - 9   ? ",\"w,\"\"z\"\"\"\n# \"\n"
                                       : row % 1000 == 0 ? ",\"q\"\"\""
                                                         : ",v");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string rows;
    for (int row = 0; row < ROWS; ++row) rows += c.line(row) + "\n";
    const auto halves = _read_csv_dataframe(file("halves.csv", std::string(c.header) + "\n" + rows),
                                            std::nullopt, std::nullopt, "utf-8", std::nullopt);
    // Each case's first row starts with the digit 0, which substr(1) removes and a quoted 0
    // replaces. Value and line count stay the same, so any difference between the reads comes from
    // how the file was parsed.
    const auto whole =
        _read_csv_dataframe(file("whole.csv", std::string(c.header) + "\n\"0\"" + rows.substr(1)),
                            std::nullopt, std::nullopt, "utf-8", std::nullopt);
    EXPECT_EQ(halves.second.n_rows, ROWS);
    // Content lines are counted apart from rows, since a quoted line break adds a line but no row.
    EXPECT_EQ(halves.second.n_content_lines, whole.second.n_content_lines);
    EXPECT_EQ(halves.second.dtypes, whole.second.dtypes);
    ASSERT_EQ(halves.first.names, whole.first.names);
    for (std::size_t k = 0; k < whole.first.names.size(); ++k) {
      SCOPED_TRACE(whole.first.names[k]);
      EXPECT_EQ(halves.first.columns[k].missing, whole.first.columns[k].missing);
      EXPECT_EQ(elements(halves.first.columns[k].values), elements(whole.first.columns[k].values));
    }
  }
  // A failure in the later half names its line as a whole parse would.
  std::string rows;
  for (int row = 0; row < ROWS; ++row)
    rows += std::to_string(row) + (row == ROWS - 10 ? ",1,2\n" : ",1\n");
  const auto wide = file("wide.csv", "a,b\n" + rows);
  EXPECT_TRAVINE_ERROR(read_csv_file(wide), ErrorKind::InvalidValue,
                       "Expected 2 fields in line " + std::to_string(ROWS - 10 + 2) + " of " +
                           wide.string() + ", saw 3");
}

TEST_F(CsvReaderTest, DataframeReportsTheParse) {
  const auto p = file("df.csv", "# c\nt,\"v\nw\"\n0,1.5\n\n1,2\n");
  const auto [table, inspection] =
      _read_csv_dataframe(p, std::nullopt, std::nullopt, "utf-8", Names{"v\nw"});
  EXPECT_EQ(table.names, Names{"v\nw"});
  EXPECT_EQ(inspection.header, (Names{"t", "v\nw"}));
  // The parse fills in n_rows, which plain inspection leaves unset. n_columns and dtypes cover the
  // picked column, while header still lists both.
  EXPECT_EQ(inspection.n_rows, 2);
  EXPECT_EQ(inspection.n_columns, 1);
  EXPECT_EQ(inspection.n_content_lines, 4);  // the quoted line break makes two lines of the header
  ASSERT_TRUE(inspection.dtypes.has_value());
  EXPECT_EQ(inspection.dtypes->at("v\nw"), "float64");
  EXPECT_EQ(inspection.comments, Names{"c"});
}

TEST_F(CsvReaderTest, RegistryLookupMessages) {
  EXPECT_TRAVINE_ERROR(get_csv_variable("x"), ErrorKind::StateError,
                       "No CSV data in memory. Call read_csv_file(...) first.");
  const CsvDataFile a = read_csv_file(file("a.csv", "x\n1\n"));
  read_csv_file(file("b.csv", "y\n2\n"));
  // The name x occurs in only one of the two loads, yet the lookup does not search them: with more
  // than one entry, a key is required.
  EXPECT_TRAVINE_ERROR(get_csv_variable("x"), ErrorKind::StateError,
                       "Multiple loads in DATA_VECTORS; pass a store key. Keys: ['a', 'b']");
  EXPECT_TRAVINE_ERROR(get_csv_variable("x", "c"), ErrorKind::MissingKey,
                       "Store key 'c' not found. Keys: ['a', 'b']");
  EXPECT_TRAVINE_ERROR(get_csv_variable("y", "a"), ErrorKind::MissingKey,
                       "Variable 'y' not found. Available: ['x']");
  // A name that contains an apostrophe is shown in double quotes.
  EXPECT_TRAVINE_ERROR(get_csv_variable("it's", a), ErrorKind::MissingKey,
                       "Variable \"it's\" not found. Available: ['x']");
}

TEST_F(CsvReaderTest, FolderLoads) {
  std::filesystem::create_directories(dir / "d" / "sub");
  write_file(dir / "d" / "b.csv", "x\n1\n");
  write_file(dir / "d" / "a.csv", "x\n2\n");
  write_file(dir / "d" / "notes.txt", "x\n3\n");
  write_file(dir / "d" / "sub" / "a.csv", "x\n4\n");
  // b.csv was written first, so the result shows that paths are sorted and do not come in order of
  // creation.
  EXPECT_EQ(_iter_csv_paths(dir / "d"),
            (std::vector<std::filesystem::path>{dir / "d" / "a.csv", dir / "d" / "b.csv"}));
  EXPECT_EQ(_iter_csv_paths(dir / "d", "*.csv", true),
            (std::vector<std::filesystem::path>{dir / "d" / "a.csv", dir / "d" / "b.csv",
                                                dir / "d" / "sub" / "a.csv"}));
  // [n] matches one character of the set and ? matches any one, so the pattern covers "no" before
  // "tes." in notes.txt.
  EXPECT_EQ(_iter_csv_paths(dir / "d", "[n]?tes.*"),
            (std::vector<std::filesystem::path>{dir / "d" / "notes.txt"}));
  // A source that is itself a file is returned as it is, even though its name does not fit the
  // *.csv filter.
  EXPECT_EQ(_iter_csv_paths(dir / "d" / "notes.txt"),
            (std::vector<std::filesystem::path>{dir / "d" / "notes.txt"}));

  const auto files = load_csv_files(dir / "d", "*.csv", true);
  ASSERT_EQ(files.size(), 3u);
  // Same stem in two folders: the later file replaces the earlier entry.
  EXPECT_EQ(DATA_VECTORS.keys(), (Names{"a", "b"}));
  // sub/a.csv sorts last and so replaces the entry of d/a.csv, whose value was 2. The returned
  // list still has three records for the two keys.
  EXPECT_EQ(elements(get_csv_variable("x", "a")), "4");

  EXPECT_TRAVINE_ERROR(load_csv_files(dir / "d", "*.tsv"), ErrorKind::FileNotFound,
                       "No CSV files matching '*.tsv' under " + (dir / "d").string());
  // The source as passed, like the other folder loaders.
  const std::string dotted = (dir / "d").string() + "/./";
  EXPECT_TRAVINE_ERROR(load_csv_files(dotted, "*.tsv"), ErrorKind::FileNotFound,
                       "No CSV files matching '*.tsv' under " + dotted);
  // One unreadable file fails the whole load; it is not skipped.
  write_file(dir / "d" / "c.csv", "");
  EXPECT_TRAVINE_ERROR(load_csv_files(dir / "d"), ErrorKind::InvalidValue,
                       "Empty CSV file: " + (dir / "d" / "c.csv").string());
}

}  // namespace
}  // namespace Travine
