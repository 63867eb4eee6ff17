/*
 * Writes CSV, raw signal, HDF5 and MAT records as Parquet files. Each public writer hands
 * `write_table` a closure that builds its table, and `write_table` runs the steps in a fixed
 * order: check the options, resolve the path, refuse an existing output, then build and write. The
 * closure is called late, so a refused output costs no table. The `_to_dataframe` functions only
 * build columns and touch no files.
 */
#include "travine/parquet/parquet_record_writers.h"

#include <functional>
#include <ostream>
#include <vector>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/distinct_names.h"
#include "travine/files/paths.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {

namespace {

namespace fs = std::filesystem;

// Only the last extension counts, in any case: "run.PQ" is a file, while "run.parquet.bak" is
// taken as a folder.
bool has_parquet_extension(const fs::path& path) {
  const std::string ext = ascii_lower(path.extension().string());
  return ext == ".pq" || ext == ".parquet";
}

// Where a record read from `source` is written; creates the folders a given output names (the
// default output lies beside its source, in a folder that is there).
fs::path resolve_output(const fs::path& source, const std::optional<fs::path>& output) {
  // Only the last extension is replaced: "data/run.mat" gives "data/run.parquet", and "run.a.csv"
  // gives "run.a.parquet".
  if (!output) return fs::path(source).replace_extension(".parquet");
  if (has_parquet_extension(*output)) {
    _make_output_folder(output->parent_path());
    return *output;
  }
  _make_output_folder(*output);
  // Source "data/run.csv" with output "out" gives "out/run.parquet". Records with the same stem
  // meet at the same file, where `overwrite` decides.
  return *output / (source.stem().string() + ".parquet");
}

// Called before `write_table`, so a record without variables fails before any folder is created.
void require_variables(bool has_variables, const fs::path& source) {
  if (!has_variables) throw InvalidValueError("No variables to write from " + path_form(source));
}

// The steps every writer shares once its record passed its own checks: resolve the output,
// refuse an existing one without `overwrite`, build the table, write it beside the output and
// link it into place.
fs::path write_table(const fs::path& source, const std::optional<fs::path>& output, bool overwrite,
                     const std::string& engine, const std::optional<std::string>& compression,
                     bool index, const std::function<OrderedMap<Array>()>& build_table) {
  // Runs first so that a wrong engine or compression leaves no new folder behind.
  _check_parquet_write_options(compression, engine);
  // The output folder is created here, so it stays even if a later step fails.
  const fs::path target = resolve_output(source, output);
  if (!overwrite && fs::exists(target))
    throw FileExistsError("Output already exists: " + path_form(target));
  // The table is complete before the writer is entered, as it is an argument of the call; a record
  // that cannot be converted therefore leaves an existing output untouched.
  _write_parquet_output(build_table(), target, compression, index, engine);
  return target;
}

}  // namespace

OrderedMap<Array> _csv_to_dataframe(const CsvDataFile& item) {
  OrderedMap<Array> table;
  for (const std::string& name : item.variable_names) table.insert_or_assign(name, item.get(name));
  return table;
}

OrderedMap<Array> _raw_signal_to_dataframe(const RawSignalFile& item,
                                           const std::optional<std::string>& signal_name,
                                           std::ostream* report) {
  static const std::vector<std::string> FIXED = {"fs", "dt", "T"};
  const std::string wanted = signal_name.value_or(item.path.stem().string());
  // The three fixed names count as taken before the signal asks for its own, so the signal gives
  // way: "fs" becomes "fs_2". Otherwise the inserts below would replace the signal's column.
  const std::string stored = DistinctNames(FIXED).take(wanted);
  report_renamed_variable(report, wanted, stored, wanted);
  const auto n = static_cast<std::size_t>(item.n_samples());
  OrderedMap<Array> table;
  table.insert_or_assign(stored, item.signal.flatten());
  const auto repeated = [n](double value) {
    // One stored value serves all `n` rows, which keeps the three constant columns small for a
    // long signal.
    return _repeated_column_view(Array::scalar(value), static_cast<std::int64_t>(n));
  };
  table.insert_or_assign("fs", repeated(item.fs));
  table.insert_or_assign("dt", repeated(item.dt()));
  table.insert_or_assign("T", repeated(item.T()));
  return table;
}

OrderedMap<Array> _datafile_to_dataframe(const ParquetDataFile& item) {
  OrderedMap<Array> table;
  ValueMap lengths;
  bool equal = true;
  for (const std::string& name : item.variable_names) {
    // Flattening makes the element count the row count: a 4x1 variable gives 4 rows, a 2x3
    // variable gives 6.
    Array column = item.get(name).flatten();
    lengths.insert_or_assign(name, Value(column.size()));
    // Each column is compared with the first, and `equal` never turns true again: 5, 5, 4 fails at
    // the third. The loop still goes on, so that `lengths` is complete for the error. The size is
    // read before the column is moved into the table.
    equal = equal && (table.empty() || column.size() == table.front().second.size());
    table.insert_or_assign(name, std::move(column));
  }
  if (!equal) {
    throw InvalidValueError("Variables have unequal lengths in " + path_form(item.path) + ": " +
                            map_form(lengths) + ". Parquet requires equal-length columns.");
  }
  return table;
}

fs::path write_csv_to_parquet(
    const CsvDataFile& item, const std::optional<fs::path>& output, bool overwrite,
    const std::string& engine, const std::optional<std::string>& compression, bool index,
    std::ostream* /*report: CSV columns are stored under their own names*/) {
  require_variables(!item.variable_names.empty(), item.path);
  // The closure may capture by reference because `write_table` calls it before returning.
  return write_table(item.path, output, overwrite, engine, compression, index,
                     [&] { return _csv_to_dataframe(item); });
}

fs::path write_raw_signal_to_parquet(const RawSignalFile& item,
                                     const std::optional<fs::path>& output,
                                     const std::optional<std::string>& signal_name, bool overwrite,
                                     const std::string& engine,
                                     const std::optional<std::string>& compression, bool index,
                                     std::ostream* report) {
  // No check for variables is needed, as the table is built from the record's one signal.
  return write_table(item.path, output, overwrite, engine, compression, index,
                     [&] { return _raw_signal_to_dataframe(item, signal_name, report); });
}

fs::path write_hdf5_to_parquet(
    const ParquetDataFile& item, const std::optional<fs::path>& output, bool overwrite,
    const std::string& engine, const std::optional<std::string>& compression, bool index,
    std::ostream* /*report: table columns are stored under their own names*/) {
  require_variables(!item.variable_names.empty(), item.path);
  return write_table(item.path, output, overwrite, engine, compression, index,
                     [&] { return _datafile_to_dataframe(item); });
}

fs::path write_mat_to_parquet(const MatFile& item, const std::optional<fs::path>& output,
                              bool overwrite, const std::string& engine,
                              const std::optional<std::string>& compression, bool index,
                              std::ostream* report) {
  // Value views are allowed because this table goes straight to the writer. `_mat_to_dataframe`
  // itself refuses an empty record, which here happens after the output path has been resolved.
  return write_table(item.path, output, overwrite, engine, compression, index,
                     [&] { return _mat_to_dataframe(item, report, true); });
}

}  // namespace Travine
