// Parquet files (.parquet, .pq): the table reader with its restored index.

#include "file_formats.h"
#include "travine/parquet/parquet_reader.h"

namespace travine_cli {

FormatHandler parquet_format() {
  FormatHandler h;
  h.name = "parquet";
  h.extensions = {".parquet", ".pq"};
  h.add_options = [](CLI::App*, ReadOptions&) {};
  h.summary = [](const ReadOptions& options, std::ostream& out) {
    Travine::print_file_summary(Travine::read_parquet_file(options.path, std::nullopt, std::nullopt, false), true,
                                std::nullopt, out);
  };
  h.dump = [](const ReadOptions& options, DumpWriter& writer) {
    dump_table_record(writer, Travine::read_parquet_file(options.path, std::nullopt, std::nullopt, false));
  };
  h.vectors = [](const ReadOptions& options) {
    return Travine::read_parquet_file(options.path, std::nullopt, std::nullopt, false).variables;
  };
  return h;
}

}  // namespace travine_cli
