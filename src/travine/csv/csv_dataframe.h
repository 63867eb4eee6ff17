#pragma once
// The parse of a whole CSV file into typed columns, with the decisions of the inspection.

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "travine/csv/csv_inspection.h"
#include "travine/table/series_to_vector.h"

namespace Travine {

// The parsed table: the chosen columns in order, each in the parser's element type with its
// missing marks. A deque, so that a reader taking the columns from the front frees their places
// as it goes rather than holding a million emptied ones until the end.
struct CsvTable {
  std::vector<std::string> names;
  std::deque<TableColumn> columns;
};

// Inspects and parses the file. The inspection result comes back with "header" replaced by all
// columns' final names and with n_rows, n_columns and dtypes of the chosen columns. `columns`
// (absent: all) picks columns by final name, in request order; a name not in the file fails with
// MissingKeyError "Requested columns not in file: {missing}. Available: {names}". Rows longer
// than the header, unterminated quotes and text that does not decode fail with InvalidValueError.
// `decimal` "," reads numbers written with a decimal comma as numbers (see csv_decimal_comma).
std::pair<CsvTable, CsvInspection> _read_csv_dataframe(
    const std::filesystem::path& path, const std::optional<std::string>& delimiter = std::nullopt,
    const std::optional<bool>& has_header = std::nullopt, const std::string& encoding = "utf-8",
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    const std::string& decimal = ".");

}  // namespace Travine
