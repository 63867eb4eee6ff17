#pragma once
// What one CSV cell means: a missing value, a truth word or a number.

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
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

// Whether the eight bytes at p are all ASCII digits, and then their value: read as one word and
// combined in three multiplications rather than one dependent multiply-add per digit, which
// matters for the long fractions of measured values. Little-endian machines only.
inline bool eight_digits(const char* p, std::uint64_t& value) noexcept {
  if constexpr (std::endian::native != std::endian::little) {
    return false;
  } else {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    // A byte is a digit when its high nibble is 3 and adding 6 does not carry out of it.
    if (((v & 0xF0F0F0F0F0F0F0F0) | (((v + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0) >> 4)) !=
        0x3333333333333333)
      return false;
    v -= 0x3030303030303030;
    v = v * 10 + (v >> 8);  // each byte pair holds a two-digit number
    constexpr std::uint64_t PAIRS = 0x000000FF000000FF;
    v = (((v & PAIRS) * (100 + (std::uint64_t{1000000} << 32))) +
         (((v >> 16) & PAIRS) * (1 + (std::uint64_t{10000} << 32)))) >>
        32;
    value = static_cast<std::uint32_t>(v);
    return true;
  }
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
    // Eight fraction digits at a time while the mantissa stays within 19 digits.
    for (std::uint64_t eight; end - q >= 8 && digits <= 11 && eight_digits(q, eight);) {
      mantissa = mantissa * 100000000 + eight;
      q += 8;
      digits += 8;
      fraction += 8;
    }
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
