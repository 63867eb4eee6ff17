#pragma once
// The CSV reader's own light look at a file before the parse: the leading comment lines, the
// delimiter and whether the first content line is a header. It reads only the leading comments
// and the first 50 content lines, never the whole file.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "travine/core/ordered_map.h"

namespace Travine {

class CsvSource;

struct CsvInspection {
  std::vector<std::string> comments;
  std::string delimiter;
  bool has_header = false;
  std::optional<std::vector<std::string>> header;
  std::int64_t n_content_lines = 0;
  // Filled by the parse (_read_csv_dataframe).
  std::optional<std::int64_t> n_rows;
  std::optional<std::int64_t> n_columns;
  std::optional<OrderedMap<std::string>> dtypes;
};

// `delimiter`: absent or "auto" to guess, "\s+" or one character. `has_header`: absent to detect.
// Fails with InvalidValueError "Empty CSV file: {path}" or "No CSV content rows found in: {path}".
CsvInspection _inspect_csv_file(const std::filesystem::path& path,
                                const std::optional<std::string>& delimiter = std::nullopt,
                                const std::optional<bool>& has_header = std::nullopt,
                                const std::string& encoding = "utf-8");

// ",", ";", "\t" or "|", whichever occurs most often (ties to the earlier), or "\s+" when none
// occurs. Quotes get no special treatment.
std::string _guess_csv_delimiter(std::string_view sample);
// The trimmed line cut at every delimiter (or at runs of white space for "\s+"), each field
// trimmed; an empty line gives no fields.
std::vector<std::string> _split_csv_line(std::string_view line, std::string_view delimiter);
// A decimal real (sign, digits, point, exponent; inf, infinity, nan in any case), also after
// replacing commas by points.
bool _csv_token_is_numeric(std::string_view token);
// At least one field is not numeric.
bool _csv_row_looks_like_header(const std::vector<std::string>& fields);

// The inspection of an open source. The content line count covers only the lines examined (the
// leading comments and at most 50 content lines); the parse completes it.
CsvInspection inspect_csv_head(const CsvSource& source, const std::optional<std::string>& delimiter,
                               const std::optional<bool>& has_header);
// Content lines (not blank, not starting with "#" once trimmed) in raw bytes.
std::int64_t count_csv_content_lines(std::string_view bytes);

}  // namespace Travine
