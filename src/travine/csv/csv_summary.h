#pragma once

#include <cstddef>
#include <iostream>
#include <optional>

#include "travine/csv/csv_data_file.h"

namespace Travine {

// Writes the record's summary: path, counts, delimiter, header, the leading comments (each cut to
// `max_comment_chars` characters) and one line per shown column, with min and max over the finite
// values and the NaN count for numeric columns when `include_stats` is on.
void print_csv_summary(const CsvDataFile& item, bool include_stats = true,
                       std::optional<std::size_t> max_names = std::nullopt,
                       std::size_t max_comment_chars = 160, std::ostream& out = std::cout);

}  // namespace Travine
