#include "travine/csv/csv_cells.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <random>

namespace Travine {
namespace {

TEST(CsvCells, MissingAndTruthWords) {
  for (const char* w :
       {"", "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
        "<NA>", "N/A", "NA", "NULL", "NaN", "None", "n/a", "nan", "null"}) {
    EXPECT_TRUE(is_csv_missing(w)) << w;
  }
  for (const char* w : {" ", "na", "NAN", "Null", "none", " NA", "NA "})
    EXPECT_FALSE(is_csv_missing(w)) << w;
  EXPECT_EQ(csv_truth_value("TRUE"), true);
  EXPECT_EQ(csv_truth_value("false"), false);
  EXPECT_EQ(csv_truth_value("tRUE"), std::nullopt);
  EXPECT_EQ(csv_truth_value("1"), std::nullopt);
}

TEST(CsvCells, Numbers) {
  EXPECT_EQ(parse_csv_number(" +12 ").integer, 12);
  EXPECT_EQ(parse_csv_number("-0").kind, CsvNumber::Kind::Integer);
  EXPECT_EQ(parse_csv_number("1.").real, 1.0);
  EXPECT_EQ(parse_csv_number("+.5e1").real, 5.0);
  EXPECT_EQ(parse_csv_number("-INFINITY").real, -INFINITY);
  for (const char* bad :
       {"", "+", "+-1", "--1", "1,5", "nan", "NaN(1)", "0x10", "1e", "1_000", "1 2", "TRUE"}) {
    EXPECT_EQ(parse_csv_number(bad).kind, CsvNumber::Kind::None) << bad;
  }
}

// The inline scanners must agree with std::from_chars on every prefix they take and every value.
TEST(CsvCells, ScannersAgreeWithFromChars) {
  std::mt19937_64 rng(7);
  const std::string alphabet = "0123456789012345678901234567890123456789.-+eE ,xni";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 26);
  std::vector<std::string> inputs = {"9223372036854775807",
                                     "9223372036854775808",
                                     "-9223372036854775808",
                                     "123456789012345678",
                                     "9007199254740993",
                                     "9007199254740992e22",
                                     "1e22",
                                     "1e23",
                                     "4.9e-324",
                                     "1e-400",
                                     "0.1",
                                     "-0.0",
                                     "1e0001",
                                     "1e00001"};
  for (int i = 0; i < 60000; ++i) {
    std::string s;
    for (int n = length(rng); n > 0; --n) s += alphabet[pick(rng)];
    inputs.push_back(s);
  }
  char buf[40];
  for (int i = 0; i < 40000; ++i) {
    const double x =
        std::ldexp(static_cast<double>(rng() >> 11), static_cast<int>(rng() % 200) - 150);
    std::snprintf(buf, sizeof buf, "%.*g", static_cast<int>(1 + rng() % 17), x);
    inputs.emplace_back(buf);
  }
  // Fixed-point values with long fractions, read eight digits at a time: every length from 0 to
  // 20 fraction digits, and a non-digit at each place of an eight-digit run.
  for (int i = 0; i < 20000; ++i) {
    const double x =
        std::ldexp(static_cast<double>(rng() >> 11), -53 + static_cast<int>(rng() % 40));
    std::snprintf(buf, sizeof buf, "%.*f", static_cast<int>(rng() % 21), i % 2 ? x : -x);
    inputs.emplace_back(buf);
  }
  for (const std::string& base : {std::string("0.12345678"), std::string("12345678901.12345678"),
                                  std::string("1.1234567890123456789")}) {
    inputs.push_back(base);
    for (std::size_t at = base.find('.') + 1; at < base.size(); ++at) {
      for (const char c : {'e', ',', '.', '/', ':', ' '}) {
        std::string s = base;
        s[at] = c;
        inputs.push_back(s);
        inputs.push_back(s + "5");
      }
    }
  }
  // Digits read eight bytes at a time: runs of every length up to 20, in the integer part and
  // in the fraction, ended by each kind of byte (those of 0xFA on carry when 6 is added to them),
  // with more bytes behind so that a whole word is read past the run.
  for (int run = 0; run <= 20; ++run) {
    const std::string digits = std::string("98765432109876543210").substr(0, run);
    for (const char stop :
         {'/', ':', '.', ',', 'e', ' ', '\n', '\0', '\x7f', '\x80', '\xfa', '\xff'}) {
      for (const std::string& form : {digits, "-" + digits, "1." + digits, "-0." + digits}) {
        inputs.push_back(form + stop + "12345678");
        inputs.push_back(form + stop);
      }
    }
  }
  for (const std::string& s : inputs) {
    const char* b = s.data();
    const char* e = b + s.size();
    std::int64_t i1 = 0, i2 = 0;
    const auto a = std::from_chars(b, e, i1);
    const auto c = scan_int64(b, e, i2);
    ASSERT_EQ(a.ec, c.ec) << s;
    if (a.ec == std::errc()) {
      ASSERT_EQ(a.ptr, c.ptr) << s;
      ASSERT_EQ(i1, i2) << s;
    }
    double d1 = 0, d2 = 0;
    const auto f = std::from_chars(b, e, d1);
    const auto g = scan_double(b, e, d2);
    ASSERT_EQ(f.ec, g.ec) << s;
    if (f.ec == std::errc()) {
      ASSERT_EQ(f.ptr, g.ptr) << s;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(d1), std::bit_cast<std::uint64_t>(d2)) << s;
    }
  }
}

}  // namespace
}  // namespace Travine
