/*
 * Decodes Parquet files into columns and adjusts them by the JSON text stored under the "pandas"
 * metadata key. `_read_dataframe` is the common path: it reads the raw table, applies type names,
 * takes the index out and puts it back as the first column if it can be named. `read_parquet_file`
 * and `list_parquet_variables` both build on it, so they agree on the names. Metadata that is
 * absent or cannot be parsed leaves the table as decoded.
 */
#include "travine/parquet/parquet_reader.h"

#include <fnmatch.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/mapped_file.h"
#include "travine/files/paths.h"
#include "travine/registry/data_vectors.h"
#include "travine/table/series_to_vector.h"

namespace Travine {

namespace {

using parquet::ParquetColumnData;
using parquet::ParquetTableData;
using json = nlohmann::json;

// A missing key and a value of the wrong type both give nullopt, so malformed metadata is ignored
// instead of raising a JSON error.
std::optional<std::string> json_text(const json& j, const char* key) {
  if (!j.is_object()) return std::nullopt;
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The entry of the dataframe metadata's "columns" list that describes stored field `field`.
const json* column_entry(const json& meta, const std::string& field) {
  auto it = meta.find("columns");
  if (it == meta.end() || !it->is_array()) return nullptr;
  // The whole list is searched by "field_name" before any entry may match by "name", so an exact
  // entry wins wherever it stands. The pointer returned points into `meta` and lives as long as it
  // does.
  for (const json& c : *it) {
    if (json_text(c, "field_name") == field) return &c;
  }
  for (const json& c : *it) {  // older writers name the field only by "name"
    if (!c.contains("field_name") && json_text(c, "name") == field) return &c;
  }
  return nullptr;
}

// Applies what the dataframe metadata says about a column's type: categoricals and the time
// zone of zone-aware time stamps.
void apply_column_metadata(const json& meta, ParquetColumnData& col) {
  // The lookup goes by the stored field name, so this must run before a column is renamed.
  const json* entry = column_entry(meta, col.name);
  if (entry == nullptr) return;
  const auto pandas_type = json_text(*entry, "pandas_type");
  if (pandas_type == "categorical") {
    // Only the type name changes; the values stay as decoded.
    col.dtype_name = "category";
    return;
  }
  if (pandas_type == "datetimetz" && col.column.values.dtype().is_datetime()) {
    auto m = entry->find("metadata");
    if (m != entry->end()) {
      // A zone "Europe/Paris" gives "datetime64[ns, Europe/Paris]"; the time stamps themselves are
      // not shifted.
      if (auto zone = json_text(*m, "timezone")) col.dtype_name = "datetime64[ns, " + *zone + "]";
    }
  }
}

std::optional<json> dataframe_metadata(const ParquetTableData& table) {
  const auto text = table.metadata("pandas");
  if (!text) return std::nullopt;
  // With exceptions turned off, a syntax error gives a discarded value, which the next line treats
  // like absent metadata.
  json meta = json::parse(*text, nullptr, false);
  if (meta.is_discarded() || !meta.is_object()) return std::nullopt;
  return meta;
}

bool has_column(const ParquetTableData& table, const std::string& name) {
  return std::any_of(table.columns.begin(), table.columns.end(),
                     [&](const ParquetColumnData& c) { return c.name == name; });
}

// The single index of the table, taken out of its columns (nullopt: none or several).
struct StoredIndex {
  // Absent when the metadata gives the index no name; a stored index still has its field name in
  // `column.name`.
  std::optional<std::string> name;
  ParquetColumnData column;
};

// Changes `table` even when it returns nullopt: each stored index field is removed from the
// columns as it is found, so a table with several index fields loses them all.
std::optional<StoredIndex> take_index(ParquetTableData& table, const json& meta) {
  auto it = meta.find("index_columns");
  if (it == meta.end() || !it->is_array() || it->empty()) return std::nullopt;
  std::vector<StoredIndex> found;
  for (const json& entry : *it) {
    if (entry.is_string()) {
      const std::string field = entry.get<std::string>();
      auto col = std::find_if(table.columns.begin(), table.columns.end(),
                              [&](const ParquetColumnData& c) { return c.name == field; });
      // An index field that the file does not hold is passed over and does not count towards
      // `found`.
      if (col == table.columns.end()) continue;
      StoredIndex index;
      const json* desc = column_entry(meta, field);
      if (desc != nullptr) index.name = json_text(*desc, "name");
      // The column is moved out before `erase`, which shifts the later columns and invalidates
      // `col`.
      index.column = std::move(*col);
      table.columns.erase(col);
      found.push_back(std::move(index));
    } else if (entry.is_object() && json_text(entry, "kind") == "range") {
      StoredIndex index;
      index.name = json_text(entry, "name");
      const auto get = [&](const char* key, std::int64_t fallback) {
        auto v = entry.find(key);
        return v != entry.end() && v->is_number_integer() ? v->get<std::int64_t>() : fallback;
      };
      const std::int64_t start = get("start", 0), step = get("step", 1);
      // An unnamed counter gets no values, as it would only number the rows.
      if (index.name && step != 0) {
        // A named row counter is a column of its values.
        std::vector<std::int64_t> values;
        // Start 10, step 5 and three rows give the default stop 25 and the values 10, 15, 20; a
        // negative step counts down. The row count also bounds the loop, so a distant stop cannot
        // make the list longer than the table.
        const std::int64_t stop = get("stop", start + step * table.num_rows);
        for (std::int64_t v = start; (step > 0 ? v < stop : v > stop) &&
                                     static_cast<std::int64_t>(values.size()) < table.num_rows;
             v += step) {
          values.push_back(v);
        }
        // A stop that comes too early cannot label every row, so the table is treated as having no
        // index.
        if (static_cast<std::int64_t>(values.size()) != table.num_rows) return std::nullopt;
        index.column.column.values = Array::from_vector(std::move(values));
        index.column.dtype_name = "int64";
      }
      found.push_back(std::move(index));
    }
  }
  if (found.size() != 1 || found[0].column.column.values.size() != table.num_rows)
    return std::nullopt;
  // In a table without rows the length test above cannot tell an unnamed counter from a stored
  // index, so an unnamed index is refused here.
  if (found[0].column.column.values.size() == 0 && !found[0].name) return std::nullopt;
  return std::move(found[0]);
}

std::string describe_missing(const std::vector<std::string>& names) { return list_form(names); }

}  // namespace

ParquetTableData _read_parquet_table(const std::filesystem::path& path) {
  // The mapping must outlive the decoding call, since both the byte range and the release callback
  // refer to it.
  const MappedFile file(path);
  // Each column chunk's pages leave memory once decoded, so the whole file is never resident
  // beside the arrays it becomes.
  return parquet::read_parquet_bytes(
      {reinterpret_cast<const std::uint8_t*>(file.data()), file.size()}, path_form(path),
      [&file](std::size_t offset, std::size_t size) { file.release(offset, size); });
}

ParquetTableData _read_dataframe(const std::filesystem::path& path) {
  ParquetTableData table = _read_parquet_table(path);
  const std::optional<json> meta = dataframe_metadata(table);
  if (!meta) return table;
  for (ParquetColumnData& col : table.columns) apply_column_metadata(*meta, col);
  std::optional<StoredIndex> index = take_index(table, *meta);
  if (!index || index->column.column.values.size() != table.num_rows) return table;
  apply_column_metadata(*meta, index->column);
  const bool is_time = index->column.column.values.dtype().is_datetime();
  std::optional<std::string> name;
  // A column keeps its name against an index. A time index "t" beside a column "t" falls back to
  // "timestamp"; an integer index in the same place gets no name.
  if (index->name && !has_column(table, *index->name)) {
    name = index->name;
  } else if (is_time && !has_column(table, "timestamp")) {
    name = "timestamp";
  }
  // The index has already left the columns, so returning here drops it.
  if (!name) return table;
  // Renamed only now, because `apply_column_metadata` needed the field name.
  index->column.name = *name;
  table.columns.insert(table.columns.begin(), std::move(index->column));
  return table;
}

ParquetDataFile read_parquet_file(const std::filesystem::path& path,
                                  const std::optional<std::vector<std::string>>& columns,
                                  const std::optional<std::string>& store_key,
                                  bool register_vectors) {
  const std::filesystem::path p = _as_path(path);
  std::error_code ec;
  // With `ec` this test does not throw; a path that cannot be examined counts as no directory and
  // goes on to the read.
  if (std::filesystem::is_directory(p, ec)) {
    throw IsADirectoryError("Expected a Parquet file, got a directory: " + path_form(p));
  }
  ParquetTableData table = _read_dataframe(p);
  std::vector<std::string> names;
  for (const auto& c : table.columns) names.push_back(c.name);

  // These point into `table.columns`, which must not grow or be reordered until the loop over
  // `chosen` is done.
  std::vector<const ParquetColumnData*> chosen;
  if (columns) {
    // All missing names are gathered first, so that one error reports them together.
    std::vector<std::string> missing;
    for (const std::string& want : *columns) {
      auto it = std::find(names.begin(), names.end(), want);
      if (it == names.end())
        missing.push_back(want);
      else
        chosen.push_back(&table.columns[static_cast<std::size_t>(it - names.begin())]);
    }
    if (!missing.empty()) {
      throw MissingKeyError("Requested columns not in file: " + describe_missing(missing) +
                            ". Available: " + list_form(names));
    }
  } else {
    for (const auto& c : table.columns) chosen.push_back(&c);
  }

  ParquetDataFile item;
  item.path = p;
  ValueMap dtypes;
  for (const ParquetColumnData* c : chosen) {
    item.variables.insert_or_assign(c->name, _series_to_vector(c->column));
    item.variable_names.push_back(c->name);
    dtypes.insert_or_assign(c->name, Value(c->dtype_name));
  }
  // `n_rows` is the table's own count, while `n_columns` counts what was chosen.
  item.meta.insert_or_assign("n_rows", Value(table.num_rows));
  item.meta.insert_or_assign("n_columns",
                             Value(static_cast<std::int64_t>(item.variable_names.size())));
  item.meta.insert_or_assign("dtypes", Value(std::move(dtypes)));

  // Coming last, registration is not reached when the read or the choice of columns fails.
  if (register_vectors) register_data_vectors(_store_key(p, store_key), item.variables);
  return item;
}

std::vector<std::string> list_parquet_variables(const std::filesystem::path& path) {
  const std::filesystem::path p = _as_path(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    throw IsADirectoryError("Expected a Parquet file, got a directory: " + path_form(p));
  }
  // The names depend on the index handling, so this decodes the file's columns as a full read
  // does.
  const ParquetTableData table = _read_dataframe(p);
  std::vector<std::string> names;
  for (const auto& c : table.columns) names.push_back(c.name);
  return names;
}

std::vector<std::filesystem::path> _iter_parquet_paths(const std::filesystem::path& source,
                                                       const std::string& pattern, bool recursive) {
  const std::filesystem::path p = _as_path(source);
  std::error_code ec;
  // Anything but a folder is returned as given, without testing that it exists or matches
  // `pattern`.
  if (!std::filesystem::is_directory(p, ec)) return {p};
  std::vector<std::filesystem::path> out;
  const auto consider = [&](const std::filesystem::directory_entry& e) {
    const std::string name = e.path().filename().string();
    // The pattern sees the last path component only. Without flags, `*` also matches a leading
    // dot, so "*.parquet" accepts ".a.parquet".
    if (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) out.push_back(e.path());
  };
  if (recursive) {
    // An error ends the walk and keeps the paths found so far. Links to folders are not followed,
    // which is the iterator's default.
    for (auto it = std::filesystem::recursive_directory_iterator(p, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      consider(*it);
    }
  } else {
    for (auto it = std::filesystem::directory_iterator(p, ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      consider(*it);
    }
  }
  std::sort(out.begin(), out.end(),
            [](const std::filesystem::path& a, const std::filesystem::path& b) {
              // Directory iteration has no fixed order, so sorting makes the result repeatable.
              // Comparing by component puts "a/x" before "a-b/x", whereas plain text order would
              // reverse them because "-" sorts before "/".
              return std::lexicographical_compare(
                  a.begin(), a.end(), b.begin(), b.end(),
                  [](const auto& x, const auto& y) { return x.string() < y.string(); });
            });
  return out;
}

std::vector<ParquetDataFile> load_parquet_files(
    const std::filesystem::path& source, const std::string& pattern, bool recursive,
    const std::optional<std::vector<std::string>>& columns, bool register_vectors) {
  const auto paths = _iter_parquet_paths(source, pattern, recursive);
  if (paths.empty()) {
    throw FileNotFoundError("No Parquet files matching " + quoted_form(pattern) + " under " +
                            source.string());
  }
  std::vector<ParquetDataFile> out;
  // The first failing file ends the load; with `register_vectors` on, the files before it are
  // already registered. `columns` applies to each file, so every file must hold all the names.
  for (const auto& p : paths)
    out.push_back(read_parquet_file(p, columns, std::nullopt, register_vectors));
  return out;
}

}  // namespace Travine
