#pragma once
// CSV files: the record CsvDataFile, the reader, the column and header listings, the registry
// lookup and the batch load of a folder.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"

namespace Travine {

struct CsvDataFile {
  std::filesystem::path path;
  OrderedMap<Array> variables;
  std::vector<std::string> variable_names;
  std::optional<std::vector<std::string>> header;
  bool has_header = false;
  std::vector<std::string> comments;
  std::string delimiter = ",";
  // n_rows, n_columns, dtypes (name -> element type name), delimiter, has_header, n_comments.
  ValueMap meta;

  const OrderedMap<Array>& data_vectors() const { return variables; }
  // Elements of the first vector, or 0 without vectors.
  std::int64_t n_samples() const;
  std::int64_t n_variables() const { return static_cast<std::int64_t>(variable_names.size()); }
  // Throws MissingKeyError "Variable {name:quoted} not found. Available: {variable_names}".
  Array get(const std::string& name) const;
};

// `has_header`: absent to detect, else forced. `delimiter`: absent or "auto" to guess, "\s+" for
// runs of white space, or one character. `columns`: absent for all, else these columns in this
// order. `encoding`: utf-8 (the default), utf-8-sig, latin-1 or ascii. Registers the vectors
// under `store_key` or the file's stem unless `register_vectors` is off. `decimal`: "." (the
// default: numbers with a decimal comma stay text) or "," (they are numbers, and "1.5" is text).
CsvDataFile read_csv_file(const std::filesystem::path& path,
                          const std::optional<bool>& has_header = std::nullopt,
                          const std::optional<std::string>& delimiter = std::nullopt,
                          const std::optional<std::vector<std::string>>& columns = std::nullopt,
                          const std::string& encoding = "utf-8",
                          const std::optional<std::string>& store_key = std::nullopt,
                          bool register_vectors = true, const std::string& decimal = ".");

// The column names read_csv_file would give (runs the full parse).
std::vector<std::string> list_csv_variables(
    const std::filesystem::path& path, const std::optional<bool>& has_header = std::nullopt,
    const std::optional<std::string>& delimiter = std::nullopt,
    const std::string& encoding = "utf-8");

// The first content line's trimmed fields when it is a header, else absent (inspection only: no
// quote removal, no renaming of repeats).
std::optional<std::vector<std::string>> list_csv_header(
    const std::filesystem::path& path, const std::optional<bool>& has_header = std::nullopt,
    const std::optional<std::string>& delimiter = std::nullopt,
    const std::string& encoding = "utf-8");

// The vector `name` of the record, of the only registry entry (no source), or under a store key.
Array get_csv_variable(const std::string& name, const CsvDataFile& source);
Array get_csv_variable(const std::string& name);
Array get_csv_variable(const std::string& name, const std::string& store_key);
inline Array get_csv_variable(const std::string& name, const char* store_key) {
  return get_csv_variable(name, std::string(store_key));
}

// The file itself, or the entries of the folder (at any depth with `recursive`) whose names
// match the shell-style `pattern`, sorted by path components.
std::vector<std::filesystem::path> _iter_csv_paths(const std::filesystem::path& source,
                                                   const std::string& pattern = "*.csv",
                                                   bool recursive = false);

// Reads every file of _iter_csv_paths, each registered under its own stem. Fails with
// FileNotFoundError "No CSV files matching {pattern:quoted} under {source}" when there is none;
// the first failing file stops the load.
std::vector<CsvDataFile> load_csv_files(
    const std::filesystem::path& source, const std::string& pattern = "*.csv",
    bool recursive = false, const std::optional<bool>& has_header = std::nullopt,
    const std::optional<std::string>& delimiter = std::nullopt,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    const std::string& encoding = "utf-8", bool register_vectors = true,
    const std::string& decimal = ".");

}  // namespace Travine
