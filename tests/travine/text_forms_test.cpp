/*
 * Pins the exact text that values take in summaries and messages: numbers, shapes, quoted strings,
 * lists, maps, time stamps, arrays and paths, along with the one-word labels of value kinds. Most
 * tests run a table of inputs and expected strings through one function. The forms build on each
 * other, since lists and maps print their elements with the number and quoting rules tested before
 * them, so a change to one of those rules also shows up in the nested forms.
 */
#include "travine/core/text_forms.h"
#include "travine/core/kind_label.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Travine {
namespace {

struct DoubleCase {
  double value;
  const char* text;
};

// The digits are the fewest that read back to the same double. Decimal exponents from -4 to 15
// print positionally, with ".0" added to whole numbers; others take an exponent of at least two
// digits. Negative zero keeps its sign, while NaN loses it.
TEST(NumberForm, Float64ShortestRoundTripWithPositionalSwitch) {
  const double inf = std::numeric_limits<double>::infinity();
  const DoubleCase cases[] = {
      {8000.0, "8000.0"},
      {0.000125, "0.000125"},
      {1.0 / 44100.0, "2.2675736961451248e-05"},
      {1e16, "1e+16"},
      {1.0, "1.0"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.0001, "0.0001"},  // exponent -4: still positional
      {0.00001, "1e-05"},  // exponent -5: exponent form
      {123456789012345.6, "123456789012345.6"},
      {1e15, "1000000000000000.0"},  // exponent 15: positional
      {1.5e16, "1.5e+16"},
      {-2.5e-7, "-2.5e-07"},
      {1e100, "1e+100"},
      {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "nan"},
      {-std::nan(""), "nan"},
      {1.0 / 8000.0, "0.000125"},
      {16000.0 / 8000.0, "2.0"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_form(c.value), c.text) << c.text;
}

// The fewest digits are sought among float values, so an input must not be widened to double
// first.
TEST(NumberForm, Float32UsesItsOwnShortestDecimal) {
  const struct {
    float value;
    const char* text;
  } cases[] = {
      {0.1f, "0.1"},  // not 0.10000000149011612
      {16777216.0f, "16777216.0"},
      {1e16f, "1e+16"},
      {3.4028235e38f, "3.4028235e+38"},
      {-1.5f, "-1.5"},
      {1e-5f, "1e-05"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {std::numeric_limits<float>::quiet_NaN(), "nan"},
  };
  for (const auto& c : cases) EXPECT_EQ(number_form(c.value), c.text) << c.text;
}

TEST(NumberForm, Float16IntegersAndBooleans) {
  EXPECT_EQ(number_form(Float16::from_float(0.1f)), "0.1");
  // 65500 is the shortest decimal that reads back to the largest half (65504).
  EXPECT_EQ(number_form(Float16::from_float(65504.0f)), "65500.0");
  EXPECT_EQ(number_form(Float16::from_float(1.0f / 3.0f)), "0.3333");
  EXPECT_EQ(number_form(std::int16_t{-32768}), "-32768");
  // The largest 64-bit unsigned value, which would turn negative if it passed through a signed
  // type.
  EXPECT_EQ(number_form(std::uint64_t{18446744073709551615ull}), "18446744073709551615");
  EXPECT_EQ(number_form(std::int8_t{-5}), "-5");
  EXPECT_EQ(number_form(true), "True");
  EXPECT_EQ(number_form(false), "False");
}

// Unlike number_form, this rounds to six digits and drops trailing zeros and ".0". 100000 still
// fits into six digits, whereas 1234567 needs seven and becomes 1.23457e+06.
TEST(GeneralForm, SixSignificantDigits) {
  const DoubleCase cases[] = {
      {8000.0, "8000"},           {0.000125, "0.000125"},
      {1234567.0, "1.23457e+06"}, {1e-5, "1e-05"},
      {3.14159265, "3.14159"},    {100000.0, "100000"},
      {std::nan(""), "nan"},      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& c : cases) EXPECT_EQ(general_form(c.value), c.text) << c.text;
}

TEST(ShapeForm, TrailingCommaForOneDimension) {
  EXPECT_EQ(shape_form({1000}), "(1000,)");
  EXPECT_EQ(shape_form({}), "()");
  EXPECT_EQ(shape_form({2, 3}), "(2, 3)");
  EXPECT_EQ(shape_form({0}), "(0,)");
}

TEST(QuotedForm, QuotesAndEscapes) {
  const struct {
    const char* text;
    const char* form;
  } cases[] = {
      {"abc", "'abc'"},
      {"", "''"},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"it's \"x\"", "'it\\'s \"x\"'"},
      {"a\\b", "'a\\\\b'"},
      {"tab\there", "'tab\\there'"},
      {"l1\nl2\r", "'l1\\nl2\\r'"},
      {"bell\x07", "'bell\\x07'"},
      {"del\x7f", "'del\\x7f'"},
      {"caf\xc3\xa9 \xe6\x97\xa5", "'caf\xc3\xa9 \xe6\x97\xa5'"},  // printable non-ASCII kept
      {"nb\xc2\xa0sp", "'nb\\xa0sp'"},
      {"c1\xc2\x85", "'c1\\x85'"},
      {"ls\xe2\x80\xa8", "'ls\\u2028'"},
      {"bad\xff", "'bad\\udcff'"},
      {"cut\xe2\x82", "'cut\\udce2\\udc82'"},  // every byte of an invalid sequence escaped
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_form(c.text), c.form) << c.form;
}

// The same escapes without quotes, for whole messages: backslashes and quotes stay as they are.
TEST(PrintableForm, EscapesOnlyWhatIsNotPrintable) {
  EXPECT_EQ(printable_form("plain 'text' \\ \"q\""), "plain 'text' \\ \"q\"");
  EXPECT_EQ(printable_form("l1\nl2\tx\x0b\xff caf\xc3\xa9"), "l1\\nl2\\tx\\x0b\\udcff caf\xc3\xa9");
  EXPECT_EQ(printable_form(""), "");
}

TEST(ListAndMapForms, ElementsInTheirForms) {
  EXPECT_EQ(list_form(std::vector<std::string>{}), "[]");
  EXPECT_EQ(list_form(std::vector<std::string>{"a", "it's"}), "['a', \"it's\"]");
  // The boolean must print as True and not as 1, and an empty Value as None.
  EXPECT_EQ(list_form(Sequence{Value("x"), Value(1), Value(2.5), Value(true), Value()}),
            "['x', 1, 2.5, True, None]");
  ValueMap map;
  // The keys are inserted out of alphabetical order, so the expected text shows that insertion
  // order is kept.
  map.insert_or_assign("units", "V");
  map.insert_or_assign("fs", 8000.0);
  map.insert_or_assign("nested", Sequence{Value(1), Value("b")});
  EXPECT_EQ(map_form(map), "{'units': 'V', 'fs': 8000.0, 'nested': [1, 'b']}");
  EXPECT_EQ(map_form(ValueMap{}), "{}");
}

TEST(ValueForm, ScalarsOfEveryKind) {
  // Whole parts lose their ".0", and a zero real part is left out together with the parentheses.
  EXPECT_EQ(value_form(Value(std::complex<double>(1, 2))), "(1+2j)");
  EXPECT_EQ(value_form(Value(std::complex<double>(0, -2.5))), "-2.5j");
  EXPECT_EQ(value_form(Value(std::complex<double>(1.5, -1))), "(1.5-1j)");
  EXPECT_EQ(value_form(Value(Bytes{"a'b\x01"})), "b\"a'b\\x01\"");
  // 86400 seconds is one day after the epoch, and the extra 1500000 ns are 1.5 ms, printed with
  // six decimals because no finer digits are needed.
  EXPECT_EQ(value_form(Value(Timestamp{86400LL * 1000000000LL + 1500000, ""})),
            "Timestamp('1970-01-02 00:00:00.001500')");
  // One nanosecond before the epoch falls in the last second of 1969, so seconds must be rounded
  // down, not towards zero. It also needs all nine decimals.
  EXPECT_EQ(value_form(Value(Timestamp{-1, "UTC"})),
            "Timestamp('1969-12-31 23:59:59.999999999', tz='UTC')");
  EXPECT_EQ(value_form(Value(Array::scalar(2.5f))), "2.5");
  // The element type is named for int16 but left out for float64, as the next check shows.
  EXPECT_EQ(value_form(Value(Array::from_vector(std::vector<std::int16_t>{1, -2}))),
            "array([1, -2], dtype=int16)");
  EXPECT_EQ(value_form(Value(Array::from_vector(std::vector<double>{1.0, 0.5}))),
            "array([1.0, 0.5])");
  // At the top level, plain_form prints text without quotes.
  EXPECT_EQ(plain_form(Value("raw text")), "raw text");
  EXPECT_EQ(plain_form(Value(8000.0)), "8000.0");
}

TEST(PathForm, NormalFormWithoutDotsOrExtraSeparators) {
  const struct {
    const char* path;
    const char* form;
  } cases[] = {
      {"a/./b//c/", "a/b/c"},
      {"./x.sig", "x.sig"},
      {"/tmp//data/", "/tmp/data"},
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"a/../b", "a/../b"},
      {"//srv/x", "/srv/x"},
  };
  // The form works on the text alone: ".." stays, since removing "a/.." could name another place
  // if a is a symbolic link. An empty path becomes ".", and a leading double slash shrinks to one.
  for (const auto& c : cases) EXPECT_EQ(path_form(c.path), c.form) << c.path;
}

// The MAT and the HDF5 summaries name kinds with these words.
TEST(KindLabel, OneWordPerKind) {
  // The label follows the kind, not the size, so a scalar array is still "array". An OtherValue
  // supplies its own word, here "void".
  const std::vector<std::pair<Value, std::string>> cases = {
      {Value(Array::scalar(1.5)), "array"},
      {Value(Sequence{Value(1)}), "cell"},
      {Value(ValueMap{}), "struct"},
      {Value("x"), "text"},
      {Value(std::int64_t{1}), "int"},
      {Value(1.5), "float"},
      {Value(true), "bool"},
      {Value(std::complex<double>(1, 2)), "complex"},
      {Value(Bytes{"b"}), "bytes"},
      {Value(Absent{}), "none"},
      {Value(OtherValue{"void", "x"}), "void"},
  };
  for (const auto& [value, label] : cases) EXPECT_EQ(kind_label(value), label) << label;
}

}  // namespace
}  // namespace Travine
