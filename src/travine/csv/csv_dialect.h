#pragma once
// How a CSV file is cut into fields: one delimiter character, or runs of white space.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Travine {

// The delimiter setting that means "one or more white-space characters".
inline constexpr std::string_view CSV_WHITESPACE_DELIMITER = "\\s+";

// More columns than this are refused: each column costs a name and a builder before any row is
// read, so a single hostile line of commas must not turn into millions of them.
inline constexpr std::size_t MAX_CSV_COLUMNS = std::size_t{1} << 20;

struct CsvDialect {
  char delimiter = ',';
  bool whitespace = false;

  // From "\s+" or a single character (as returned by _check_csv_delimiter).
  static CsvDialect from_delimiter(std::string_view delimiter);
};

// The delimiter argument checked: absent for "auto" (or absent), else "\s+" or one ASCII
// character other than a line break, the double quote or "#". Throws InvalidValueError otherwise.
std::optional<std::string> _check_csv_delimiter(const std::optional<std::string>& delimiter);

// Whether numbers are read with a decimal comma: `decimal` is "." (the default) or ",". A comma
// cannot also be the delimiter. Throws InvalidValueError otherwise.
bool csv_decimal_comma(std::string_view decimal, const CsvDialect& dialect);

[[noreturn]] void throw_too_many_csv_columns(const std::filesystem::path& path, std::size_t line);

}  // namespace Travine
