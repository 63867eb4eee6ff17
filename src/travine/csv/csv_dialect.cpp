/*
 * Checks the user's delimiter and decimal-mark settings and turns the delimiter into a CsvDialect.
 * The order matters: _check_csv_delimiter comes first, since from_delimiter keeps just the first
 * character of whatever it gets, and csv_decimal_comma needs the finished dialect to refuse a
 * comma in both roles. Bad settings end in InvalidValueError.
 */
#include "travine/csv/csv_dialect.h"

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

CsvDialect CsvDialect::from_delimiter(std::string_view delimiter) {
  if (delimiter == CSV_WHITESPACE_DELIMITER) return CsvDialect{' ', true};
  return CsvDialect{delimiter.empty() ? ',' : delimiter.front(), false};
}

std::optional<std::string> _check_csv_delimiter(const std::optional<std::string>& delimiter) {
  if (!delimiter || *delimiter == "auto") return std::nullopt;
  if (*delimiter == CSV_WHITESPACE_DELIMITER) return delimiter;
  if (delimiter->size() == 1) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the `< 0x80` test
    // without this cast.
    const auto c = static_cast<unsigned char>(delimiter->front());
    if (c < 0x80 && c != '\n' && c != '\r' && c != '"' && c != '#') return delimiter;
  }
  throw InvalidValueError("Unsupported CSV delimiter " + quoted_form(*delimiter) +
                          ": use 'auto', " + quoted_form(CSV_WHITESPACE_DELIMITER) +
                          " or one ASCII character other than a line break, '\"' and '#'");
}

bool csv_decimal_comma(std::string_view decimal, const CsvDialect& dialect) {
  if (decimal == ".") return false;
  if (decimal != ",")
    throw InvalidValueError("Unsupported CSV decimal mark " + quoted_form(decimal) +
                            ": use '.' or ','");
  // With whitespace set, the delimiter member has no meaning, so the flag is tested first.
  if (!dialect.whitespace && dialect.delimiter == ',') {
    throw InvalidValueError("The CSV decimal mark ',' cannot also be the delimiter");
  }
  return true;
}

void throw_too_many_csv_columns(const std::filesystem::path& path, std::size_t line) {
  throw InvalidValueError("Too many columns in line " + std::to_string(line) + " of " +
                          path_form(path) + ": more than " + std::to_string(MAX_CSV_COLUMNS));
}

}  // namespace Travine
