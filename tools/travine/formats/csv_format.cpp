// CSV files: header detection and the delimiter may be forced from the command line.

#include "file_formats.h"
#include "travine/csv/csv_data_file.h"
#include "travine/csv/csv_summary.h"

namespace travine_cli {

namespace {

Travine::CsvDataFile read(const ReadOptions& options) {
  std::optional<bool> has_header;
  if (options.has_header == "yes") has_header = true;
  if (options.has_header == "no") has_header = false;
  return Travine::read_csv_file(options.path, has_header, options.delimiter, std::nullopt, "utf-8",
                                std::nullopt, false);
}

}  // namespace

FormatHandler csv_format() {
  FormatHandler h;
  h.name = "csv";
  h.extensions = {".csv"};
  h.add_options = [](CLI::App* cmd, ReadOptions& options) {
    cmd->add_option("--has-header", options.has_header, "CSV files: whether the first row is a header")
        ->check(CLI::IsMember({"auto", "yes", "no"}))
        ->capture_default_str();
    cmd->add_option("--delimiter", options.delimiter,
                    "CSV files: auto, one character, or \\s+ for runs of white space")
        ->capture_default_str();
  };
  h.summary = [](const ReadOptions& options, std::ostream& out) {
    Travine::print_csv_summary(read(options), true, std::nullopt, 160, out);
  };
  h.dump = [](const ReadOptions& options, DumpWriter& writer) {
    const Travine::CsvDataFile item = read(options);
    writer.begin(item.path, "CsvDataFile");
    for (const auto& name : item.variable_names) {
      if (const Travine::Array* a = item.variables.find(name)) writer.entry(name, Travine::Value(*a));
    }
    writer.end();
  };
  h.vectors = [](const ReadOptions& options) { return read(options).variables; };
  return h;
}

}  // namespace travine_cli
