/*
 * Decides whether the text of a CSV cell is a missing word, a truth word or a number. The word
 * tests match the whole cell exactly, spaces and case included, while number parsing trims the
 * cell first.
 */
#include "travine/csv/csv_cells.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

#include "travine/csv/csv_text.h"

namespace Travine {

bool is_csv_missing(std::string_view cell) noexcept {
  if (cell.empty()) return true;
  // The longest words, such as "-1.#QNAN", have 8 characters.
  if (cell.size() > 8) return false;
  static constexpr std::string_view words[] = {
      "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND", "1.#QNAN",
      "<NA>", "N/A",      "NA",  "NULL",    "NaN",      "None", "n/a",  "nan",    "null"};
  for (std::string_view w : words) {
    if (cell == w) return true;
  }
  return false;
}

std::optional<bool> csv_truth_value(std::string_view cell) noexcept {
  if (cell == "True" || cell == "TRUE" || cell == "true") return true;
  if (cell == "False" || cell == "FALSE" || cell == "false") return false;
  return std::nullopt;
}

CsvNumber parse_csv_number(std::string_view cell) noexcept {
  const std::string_view s = trim_csv_space(cell);
  CsvNumber out;
  if (s.empty()) return out;
  const char* b = s.data();
  const char* e = b + s.size();
  // from_chars takes a minus sign but no plus sign.
  if (*b == '+') {
    ++b;
    // Without this, "+-5" would read as -5, since the scans accept a minus sign.
    if (b == e || *b == '-' || *b == '+') return out;
  }
  std::int64_t i = 0;
  const auto ri = scan_int64(b, e, i);
  // "12.5" stops at the point and 9223372036854775808 is out of range, so both go on to the real
  // scan.
  if (ri.ptr == e && ri.ec == std::errc()) {
    out.kind = CsvNumber::Kind::Integer;
    out.integer = i;
    return out;
  }
  double d = 0.0;
  const auto rd = scan_double(b, e, d);
  // Trailing characters make the whole cell no number: "12abc" gives None.
  if (rd.ptr != e) return out;
  if (rd.ec == std::errc::result_out_of_range) {
    // Beyond the range of a double: strtod gives the infinity or zero the value rounds to.
    d = std::strtod(std::string(b, e).c_str(), nullptr);
  } else if (rd.ec != std::errc()) {
    return out;
  }
  // "nan" spellings are missing words, never numbers.
  if (std::isnan(d)) return out;
  out.kind = CsvNumber::Kind::Real;
  out.real = d;
  return out;
}

CsvNumber parse_csv_number_decimal_comma(std::string_view cell) {
  // Tested before the replacement, after which "1.5" and "1,5" would look the same. "1,2,3"
  // becomes "1.2.3", which the scan does not consume fully, so it gives None.
  if (cell.find('.') != std::string_view::npos) return {};
  std::string pointed(cell);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  return parse_csv_number(pointed);
}

}  // namespace Travine
