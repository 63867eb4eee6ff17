#pragma once
// What one CSV cell means: a missing value, a truth word or a number.

#include <cstdint>
#include <optional>
#include <string_view>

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

}  // namespace Travine
