// Parquet files (.parquet, .pq): the table reader with its restored index.

#include "file_formats.h"

namespace travine_cli {

FormatHandler parquet_format() {
  FormatHandler h(Travine::SignalFormat::parquet);
  h.add_options = [](CLI::App*, ReadOptions&) {};
  h.dump = [](const Travine::SignalRecord& record, DumpWriter& writer) {
    dump_table_record(writer, std::get<Travine::ParquetDataFile>(record));
  };
  h.vectors = [](const Travine::SignalRecord& record) {
    return std::get<Travine::ParquetDataFile>(record).variables;
  };
  return h;
}

}  // namespace travine_cli
