#pragma once
// The table record: named one-dimensional columns in table order, as read from Parquet files and
// from HDF5 files in the library's variables layout.

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"

namespace Travine {

struct ParquetDataFile {
  std::filesystem::path path;
  OrderedMap<Array> variables;
  std::vector<std::string> variable_names;
  ValueMap meta;

  const OrderedMap<Array>& data_vectors() const { return variables; }
  // Elements of the first variable, or 0 without variables.
  std::int64_t n_samples() const;
  std::int64_t n_variables() const { return static_cast<std::int64_t>(variable_names.size()); }
  // Throws MissingKeyError "Variable {name:quoted} not found. Available: {variable_names}".
  Array get(const std::string& name) const;
};

// The "    - {name}: shape=..., dtype=..." lines of a table summary for the first `max_names`
// names (all when absent), each followed by `stats` of its column (empty for none), then
// "    ... ({n} more)" when names were left out, appended to `text`. Shared by the table and CSV
// summaries. `text` is written out in pieces (_write_when_long), so the summary of a million
// columns is never held whole.
void _variable_lines(const std::vector<std::string>& names, const OrderedMap<Array>& variables,
                     std::optional<std::size_t> max_names,
                     const std::function<std::string(const Array&)>& stats, std::string& text,
                     std::ostream& out);

// Writes `text` to `out` and empties it once it holds 64 KiB or more.
void _write_when_long(std::string& text, std::ostream& out);

// Writes the record's summary: path, counts and one line per shown variable, with min, max and
// NaN count for numeric variables when `include_stats` is on.
void print_file_summary(const ParquetDataFile& item, bool include_stats = true,
                        std::optional<std::size_t> max_names = std::nullopt,
                        std::ostream& out = std::cout);

}  // namespace Travine
