// HDF5 files: the library reads a file in its variables layout as a table and any other HDF5 file
// through the generic reader, so a record here is either kind.

#include "file_formats.h"

namespace travine_cli {

FormatHandler hdf5_format() {
  FormatHandler h(Travine::SignalFormat::hdf5);
  h.add_options = [](CLI::App*, ReadOptions&) {};
  h.dump = [](const Travine::SignalRecord& record, DumpWriter& writer) {
    if (auto* table = std::get_if<Travine::ParquetDataFile>(&record)) {
      dump_table_record(writer, *table);
      return;
    }
    const auto& contents = std::get<Travine::Hdf5Contents>(record);
    writer.begin(contents.path, "Hdf5Contents");
    for (const auto& [name, value] : contents.quantities) writer.entry(name, value);
    writer.end();
  };
  h.vectors = [](const Travine::SignalRecord& record) {
    if (auto* table = std::get_if<Travine::ParquetDataFile>(&record)) return table->variables;
    Travine::VectorMap vectors;
    for (const auto& [name, value] : std::get<Travine::Hdf5Contents>(record).quantities) {
      if (value.is_array()) vectors.insert_or_assign(name, value.as_array());
    }
    return vectors;
  };
  return h;
}

}  // namespace travine_cli
