// HDF5 files: a file in the library's variables layout reads as a table; any other HDF5 file
// (or one whose table read fails or finds no variables) reads through the generic reader.

#include <variant>

#include "file_formats.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/table/parquet_data_file.h"

namespace travine_cli {

namespace {

// The table record when the table reader succeeds with at least one variable, otherwise the
// generic record, as the application's loader chooses.
std::variant<Travine::ParquetDataFile, Travine::Hdf5Contents> read(const ReadOptions& options) {
  try {
    Travine::ParquetDataFile table = Travine::read_hdf5_file(options.path, std::nullopt, std::nullopt, false);
    if (!table.variable_names.empty()) return table;
  } catch (const Travine::TravineError&) {
    // Not the variables layout: fall back to the generic reader, which reports its own errors.
  }
  return Travine::read_hdf5_quantities(options.path, std::nullopt, false);
}

}  // namespace

FormatHandler hdf5_format() {
  FormatHandler h;
  h.name = "hdf5";
  h.extensions = {".h5", ".hdf5"};
  h.add_options = [](CLI::App*, ReadOptions&) {};
  h.summary = [](const ReadOptions& options, std::ostream& out) {
    auto item = read(options);
    if (auto* table = std::get_if<Travine::ParquetDataFile>(&item)) {
      Travine::print_file_summary(*table, true, std::nullopt, out);
    } else {
      Travine::print_hdf5_quantities(std::get<Travine::Hdf5Contents>(item), std::nullopt, true, out);
    }
  };
  h.dump = [](const ReadOptions& options, DumpWriter& writer) {
    auto item = read(options);
    if (auto* table = std::get_if<Travine::ParquetDataFile>(&item)) {
      dump_table_record(writer, *table);
      return;
    }
    const auto& contents = std::get<Travine::Hdf5Contents>(item);
    writer.begin(contents.path, "Hdf5Contents");
    for (const auto& [name, value] : contents.quantities) writer.entry(name, value);
    writer.end();
  };
  h.vectors = [](const ReadOptions& options) {
    auto item = read(options);
    if (auto* table = std::get_if<Travine::ParquetDataFile>(&item)) return table->variables;
    Travine::VectorMap vectors;
    for (const auto& [name, value] : std::get<Travine::Hdf5Contents>(item).quantities) {
      if (value.is_array()) vectors.insert_or_assign(name, value.as_array());
    }
    return vectors;
  };
  return h;
}

}  // namespace travine_cli
