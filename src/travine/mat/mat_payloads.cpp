/*
 * Turns a parsed CSV table, a raw signal or a list of loaded MAT files into the map of names and
 * values that a MAT writer stores. The three builders share one pattern: a DistinctNames is seeded
 * with the fixed entry names, the user's variables go in through add_variable, and the fixed
 * entries follow by plain insertion. The seeding keeps the two groups apart, since the later
 * insert_or_assign calls would otherwise replace a user's variable of the same name.
 */
#include "travine/mat/mat_payloads.h"

#include <cmath>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/distinct_names.h"
#include "travine/mat/mat_write_values.h"
#include "travine/table/column_stack.h"

namespace Travine {

namespace {

// Each of these lists has to name every fixed key its builder inserts afterwards. A key added to a
// builder but not to its list could overwrite a user's variable of that name.
const std::vector<std::string> CSV_FIXED_ENTRIES = {
    "data",      "variable_names", "mat_variable_names", "has_header",  "header",     "comments",
    "delimiter", "n_rows",         "n_columns",          "source_name", "source_path"};
const std::vector<std::string> RAW_FIXED_ENTRIES = {
    "fs", "dt", "T", "n_samples", "dtype", "source_name", "source_path"};
const std::vector<std::string> FILE_STRUCT_FIXED_FIELDS = {"source_name", "source_path",
                                                           "mat_format"};
const std::vector<std::string> COMBINED_FIXED_ENTRIES = {"n_files", "file_names", "source_paths",
                                                         "source_directory"};

// Stores `value` under the MAT name of `original`, made distinct by `names`; returns that name.
std::string add_variable(ValueMap& payload, DistinctNames& names, const std::string& original,
                         const Value& value, std::ostream* report) {
  // Distinctness is checked on the MAT name, not on the original, because two different originals
  // can end up with the same MAT name.
  const std::string safe = _safe_mat_name(original);
  const std::string stored = names.take(safe);
  report_renamed_variable(report, original, stored, safe);
  payload.insert_or_assign(stored, _to_mat_compatible(value, report));
  return stored;
}

Array cell_of_texts(const std::vector<std::string>& texts) {
  std::vector<Value> items(texts.begin(), texts.end());
  return Array::from_values(std::move(items));
}

Array logical_scalar(bool value) {
  // The empty shape means zero dimensions and one element, which the writer stores as a 1×1
  // logical.
  return Array::from_bool_bytes({value ? std::uint8_t{1} : std::uint8_t{0}}, Shape{});
}

// A text column marks its missing cells with a real NaN; MATLAB has no missing text, so they are
// stored as empty texts (a cell holding the number NaN among texts would read as data).
Array missing_texts_as_empty(const Array& column) {
  if (!column.dtype().is_object()) return column;
  bool has_text = false;
  for (std::int64_t k = 0; k < column.size() && !has_text; ++k)
    has_text = column.value_at(k).is_text();
  // Without a single text the NaNs are real numbers and stay. {"a", NaN, "b"} becomes {"a", "",
  // "b"}, while a column of general values such as {NaN, 2} is returned as it is.
  if (!has_text) return column;
  std::vector<Value> cells;
  cells.reserve(static_cast<std::size_t>(column.size()));
  for (std::int64_t k = 0; k < column.size(); ++k) {
    Value cell = column.value_at(k);
    cells.push_back(cell.is_real() && std::isnan(cell.as_real()) ? Value(std::string())
                                                                 : std::move(cell));
  }
  return Array::from_values(std::move(cells));
}

void add_source(ValueMap& payload, const std::filesystem::path& path) {
  payload.insert_or_assign("source_name", path.filename().string());
  payload.insert_or_assign("source_path", path_form(path));
}

}  // namespace

ValueMap _csv_to_mat_payload(const CsvDataFile& item, std::ostream* report) {
  ValueMap payload;
  DistinctNames names(CSV_FIXED_ENTRIES);
  std::vector<std::string> mat_names;
  std::vector<Array> columns;
  for (const std::string& name : item.variable_names) {
    // The cleaned column feeds both its own variable and the "data" matrix, so the two agree on
    // how a missing text looks.
    const Array column = missing_texts_as_empty(item.variables.at(name));
    mat_names.push_back(add_variable(payload, names, name, column, report));
    columns.push_back(column);
  }
  // When the columns do not stack, the entry is left out but its name stays reserved: a column
  // called "data" is stored as "data_2" either way.
  if (auto data = stack_columns(columns)) payload.insert_or_assign("data", std::move(*data));
  payload.insert_or_assign("variable_names", cell_of_texts(item.variable_names));
  payload.insert_or_assign("mat_variable_names", cell_of_texts(mat_names));
  payload.insert_or_assign("has_header", logical_scalar(item.has_header));
  // A missing header still gives an entry, an empty cell array, so readers of the file can rely on
  // the name being there.
  payload.insert_or_assign("header",
                           cell_of_texts(item.header.value_or(std::vector<std::string>{})));
  payload.insert_or_assign("comments", cell_of_texts(item.comments));
  payload.insert_or_assign("delimiter", item.delimiter);
  payload.insert_or_assign("n_rows", Array::scalar<std::int64_t>(item.n_samples()));
  payload.insert_or_assign("n_columns", Array::scalar<std::int64_t>(item.n_variables()));
  add_source(payload, item.path);
  return payload;
}

ValueMap _raw_signal_to_mat_payload(const RawSignalFile& item,
                                    const std::optional<std::string>& signal_name,
                                    std::ostream* report) {
  ValueMap payload;
  DistinctNames names(RAW_FIXED_ENTRIES);
  // A given signal name wins over the file's stem. Both pass the same name check, so a file
  // "fs.bin" without a given name stores its signal as "fs_2" beside the sampling entry "fs".
  add_variable(payload, names, signal_name.value_or(item.path.stem().string()), item.signal,
               report);
  payload.insert_or_assign("fs", Array::scalar(item.fs));
  payload.insert_or_assign("dt", Array::scalar(item.dt()));
  payload.insert_or_assign("T", Array::scalar(item.T()));
  payload.insert_or_assign("n_samples", Array::scalar<std::int64_t>(item.n_samples()));
  payload.insert_or_assign("dtype", item.dtype_name);
  add_source(payload, item.path);
  return payload;
}

ValueMap _combined_mat_payload(const std::vector<MatFile>& files,
                               const std::optional<std::filesystem::path>& source_directory,
                               std::ostream* report) {
  if (files.empty()) throw InvalidValueError("No .mat files to combine (empty list).");
  ValueMap payload;
  // Names are kept distinct on two levels: this set spans the structs of all files, while
  // field_names starts afresh for each file, so equal variable names in two files do not affect
  // each other.
  DistinctNames struct_names(COMBINED_FIXED_ENTRIES);
  std::vector<std::string> file_names;
  std::vector<std::string> source_paths;
  for (const MatFile& file : files) {
    ValueMap fields;
    DistinctNames field_names(FILE_STRUCT_FIXED_FIELDS);
    for (const auto& [name, value] : file.variables)
      add_variable(fields, field_names, name, value, report);
    add_source(fields, file.path);
    fields.insert_or_assign("mat_format", file.format);
    // The list collects the stored struct names, not the names on disk: "a/run.mat" and
    // "b/run.mat" give "run" and "run_2". It grows in step with source_paths, so entry k of both
    // describes the same file. The variables in the struct pass through _to_mat_compatible a
    // second time here, as part of the whole.
    file_names.push_back(
        add_variable(payload, struct_names, file.path.stem().string(), fields, report));
    source_paths.push_back(path_form(file.path));
  }
  payload.insert_or_assign("n_files", Array::scalar(static_cast<std::int32_t>(files.size())));
  payload.insert_or_assign("file_names", cell_of_texts(file_names));
  payload.insert_or_assign("source_paths", cell_of_texts(source_paths));
  if (source_directory) payload.insert_or_assign("source_directory", path_form(*source_directory));
  return payload;
}

}  // namespace Travine
