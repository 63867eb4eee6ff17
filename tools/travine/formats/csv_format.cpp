// CSV files: header detection and the delimiter may be forced from the command line.

#include "file_formats.h"

namespace travine_cli {

FormatHandler csv_format() {
  FormatHandler h(Travine::SignalFormat::csv);
  h.add_options = [](CLI::App* cmd, ReadOptions& options) {
    cmd->add_option("--has-header", options.has_header, "CSV files: whether the first row is a header")
        ->check(CLI::IsMember({"auto", "yes", "no"}))
        ->capture_default_str();
    cmd->add_option("--delimiter", options.delimiter,
                    "CSV files: auto, one character, or \\s+ for runs of white space")
        ->capture_default_str();
  };
  h.dump = [](const Travine::SignalRecord& record, DumpWriter& writer) {
    const auto& item = std::get<Travine::CsvDataFile>(record);
    writer.begin(item.path, "CsvDataFile");
    for (const auto& name : item.variable_names) {
      if (const Travine::Array* a = item.variables.find(name)) writer.entry(name, Travine::Value(*a));
    }
    writer.end();
  };
  h.vectors = [](const Travine::SignalRecord& record) { return std::get<Travine::CsvDataFile>(record).variables; };
  return h;
}

}  // namespace travine_cli
