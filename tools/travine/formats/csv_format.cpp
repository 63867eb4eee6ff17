// CSV files: header detection, the delimiter, the encoding and the decimal mark may be set from the
// command line.

#include "file_formats.h"

namespace travine_cli {

// The dump and vectors functions take the record out with std::get, which throws if it holds
// another kind, so they must be given what the CSV reader returned.
FormatHandler csv_format() {
  FormatHandler h(Travine::SignalFormat::csv);
  h.add_options = [](CLI::App* cmd, ReadOptions& options) {
    // capture_default_str takes the field's value at this moment for the help text, so defaults
    // must be set in ReadOptions beforehand.
    cmd->add_option("--has-header", options.has_header,
                    "CSV files: whether the first row is a header")
        ->check(CLI::IsMember({"auto", "yes", "no"}))
        ->capture_default_str();
    // Not checked here: signal_read_options turns a backslash and t into a tab and passes other
    // values on unchanged.
    cmd->add_option(
           "--delimiter", options.delimiter,
           "CSV files: auto, one character, \\t for the tab, or \\s+ for runs of white space")
        ->capture_default_str();
    cmd->add_option("--encoding", options.encoding, "CSV files: utf-8, utf-8-sig, latin-1 or ascii")
        ->capture_default_str();
    cmd->add_option("--decimal", options.decimal, "CSV files: the decimal mark of numbers, . or ,")
        ->check(CLI::IsMember({".", ","}))
        ->capture_default_str();
  };
  h.dump = [](const Travine::SignalRecord& record, DumpWriter& writer) {
    const auto& item = std::get<Travine::CsvDataFile>(record);
    writer.begin(item.path, "CsvDataFile");
    // Entries follow variable_names, skipping names that have no array.
    for (const auto& name : item.variable_names) {
      if (const Travine::Array* a = item.variables.find(name))
        writer.entry(name, Travine::Value(*a));
    }
    writer.end();
  };
  h.vectors = [](const Travine::SignalRecord& record) {
    return std::get<Travine::CsvDataFile>(record).variables;
  };
  return h;
}

}  // namespace travine_cli
