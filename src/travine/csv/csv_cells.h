#pragma once
// What one CSV cell means: a missing value, a truth word or a number.

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

namespace Travine {

// Empty, or one of #N/A, #N/A N/A, #NA, -1.#IND, -1.#QNAN, -NaN, -nan, 1.#IND, 1.#QNAN, <NA>, N/A,
// NA, NULL, NaN, None, n/a, nan, null.
bool is_csv_missing(std::string_view cell) noexcept;

// True / TRUE / true and False / FALSE / false.
std::optional<bool> csv_truth_value(std::string_view cell) noexcept;

// A number with a decimal point only, an optional sign and exponent, inf or infinity in any case,
// and white space around it. Integers that do not fit 64 bits read as reals.
struct CsvNumber {
  enum class Kind : std::uint8_t { None, Integer, Real };
  Kind kind = Kind::None;
  std::int64_t integer = 0;
  double real = 0.0;
};
CsvNumber parse_csv_number(std::string_view cell) noexcept;
// The same with a decimal comma in place of the point: "1,5" is 1.5, "1.5" is no number.
CsvNumber parse_csv_number_decimal_comma(std::string_view cell);

// std::from_chars for int64 and for decimal doubles (same prefixes, same results), with inline
// fast paths for the common short forms: up to 18 digits for integers; for reals, up to 19
// significant digits with a mantissa below 2^53 and a power of ten up to 22, where one
// multiplication or division is exact and so correctly rounded.
inline std::from_chars_result scan_int64(const char* p, const char* end,
                                         std::int64_t& out) noexcept {
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  const char* digits = q;
  std::uint64_t v = 0;
  while (q < end && q - digits < 18 && static_cast<unsigned char>(*q - '0') < 10) {
    v = v * 10 + static_cast<unsigned char>(*q - '0');
    ++q;
  }
  if (q == digits) return {p, std::errc::invalid_argument};
  if (q < end && static_cast<unsigned char>(*q - '0') < 10) return std::from_chars(p, end, out);
  out = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
  return {q, std::errc()};
}

inline std::from_chars_result scan_double(const char* p, const char* end, double& out) noexcept {
  static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const auto is_digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const char* q = p;
  const bool negative = q < end && *q == '-';
  if (negative) ++q;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fraction = 0;
  while (q < end && is_digit(*q))
    mantissa = mantissa * 10 + static_cast<unsigned char>(*q++ - '0'), ++digits;
  if (q < end && *q == '.') {
    ++q;
    while (q < end && is_digit(*q)) {
      mantissa = mantissa * 10 + static_cast<unsigned char>(*q++ - '0');
      ++digits;
      ++fraction;
    }
  }
  if (digits == 0 || digits > 19) return std::from_chars(p, end, out);
  int exponent = 0;
  if (q < end && (*q == 'e' || *q == 'E')) {
    const char* e = q + 1;
    const bool negative_exponent = e < end && *e == '-';
    if (e < end && (*e == '-' || *e == '+')) ++e;
    if (e < end && is_digit(*e)) {
      const char* first = e;
      while (e < end && is_digit(*e) && e - first < 4) exponent = exponent * 10 + (*e++ - '0');
      if (e < end && is_digit(*e)) return std::from_chars(p, end, out);
      if (negative_exponent) exponent = -exponent;
      q = e;
    }
  }
  const int power = exponent - fraction;
  if (mantissa > (std::uint64_t{1} << 53) || power < -22 || power > 22)
    return std::from_chars(p, end, out);
  double d = static_cast<double>(mantissa);
  d = power < 0 ? d / powers[-power] : d * powers[power];
  out = negative ? -d : d;
  return {q, std::errc()};
}

}  // namespace Travine
