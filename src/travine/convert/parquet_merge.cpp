/*
 * Stacks the tables of several Parquet files and writes them out as one Parquet file. The options,
 * the output name and an already existing output are settled before the first source is read, so a
 * mistake there costs no reading. The sources are then read in the order given, and their tables
 * are held in memory together until the stacked one is written.
 */
#include "travine/convert/parquet_merge.h"

#include "travine/convert/source_errors.h"
#include "travine/convert/stacked_table.h"
#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/parquet/parquet_reader.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// The extension is compared in lower case, so out.PQ stays as it is, while out.csv becomes
// out.parquet.
fs::path parquet_output_name(fs::path output) {
  const std::string ext = ascii_lower(output.extension().string());
  if (ext != ".pq" && ext != ".parquet") output.replace_extension(".parquet");
  return output;
}

// The file is read whole and cut afterwards, which lets the error for missing columns list both
// what is absent and what there is.
OrderedMap<Array> source_table(const fs::path& path,
                               const std::optional<std::vector<std::string>>& columns) {
  if (!fs::is_regular_file(path))
    throw FileNotFoundError("Parquet file not found: " + path_form(path));
  ParquetDataFile record = read_parquet_file(path, std::nullopt, std::nullopt, false);
  if (!columns) return record.variables;
  std::vector<std::string> missing;
  for (const std::string& name : *columns) {
    if (!record.variables.contains(name)) missing.push_back(name);
  }
  if (!missing.empty()) {
    throw MissingKeyError("Requested columns not in " + path.filename().string() + ": " +
                          list_form(missing) + ". Available: " + list_form(record.variable_names));
  }
  OrderedMap<Array> table;
  // The result follows the order of the request, and a name asked for twice gives one column.
  for (const std::string& name : *columns) table.insert_or_assign(name, record.variables.at(name));
  return table;
}

}  // namespace

OrderedMap<Array> _parquet_merge_source_table(
    const fs::path& path, const std::optional<std::vector<std::string>>& columns) {
  return _naming_source(path, [&] { return source_table(path, columns); });
}

fs::path write_parquet_files_to_parquet(const std::vector<fs::path>& paths, const fs::path& output,
                                        const std::optional<std::vector<std::string>>& columns,
                                        bool add_source_columns, bool overwrite,
                                        const std::string& engine,
                                        const std::optional<std::string>& compression, bool index,
                                        const SourceTables& read) {
  std::vector<fs::path> sources;
  for (const fs::path& path : paths) sources.push_back(_as_path(path));
  if (sources.empty()) throw InvalidValueError("No Parquet files to write (empty list).");
  _check_parquet_write_options(compression, engine);
  const fs::path out = parquet_output_name(output);
  std::error_code ec;
  // exists() follows a link, so a link whose target is gone is caught only by is_symlink().
  if (!overwrite && (fs::exists(out, ec) || fs::is_symlink(out, ec))) {
    throw FileExistsError("Output already exists: " + path_form(out));
  }
  _make_output_folder(out.parent_path());
  std::vector<OrderedMap<Array>> tables;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const fs::path& path = sources[i];
    // A caller's own reader gets just the index and the path; `columns` is not applied to what it
    // returns.
    OrderedMap<Array> table = read ? read(i, path) : _parquet_merge_source_table(path, columns);
    tables.push_back(add_source_columns ? _with_source_columns(table, path) : std::move(table));
  }
  const OrderedMap<Array> stacked = _stack_tables(tables);
  _write_parquet_output(stacked, out, compression, index, engine);
  return out;
}

}  // namespace Travine
