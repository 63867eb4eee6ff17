#pragma once
// Which format a file is read as, its reading through the library, and the dump and vectors of each
// format's records. Each file format has one handler in formats/, listed in file_formats.cpp.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "dump_json.h"
#include "travine/registry/data_vectors.h"
#include "travine/signal_file/signal_format.h"
#include "travine/signal_file/signal_record.h"

namespace travine_cli {

// Everything a reader may need from the command line; each format reads its own fields.
struct ReadOptions {
  std::filesystem::path path;
  std::optional<std::string> format;  // --format: overrides the extension
  std::optional<double> fs;           // raw files
  std::string dtype = "int16";        // raw files
  std::string has_header = "auto";    // CSV files: auto, yes or no
  std::string delimiter = "auto";     // CSV files; "\t" (backslash, t) stands for the tab
  std::string encoding = "utf-8";     // CSV files
  std::string decimal = ".";          // CSV files
  std::optional<double> timeout_s;    // --file-timeout: longest wait for the read, in seconds
};

// Thrown for calls the tool cannot serve (exit status 2). A standard exception, so that nothing
// the tool throws can end in terminate.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct FormatHandler {
  // Takes the format's name and extensions (short forms such as ".pq" included) from the library.
  explicit FormatHandler(Travine::SignalFormat format);

  Travine::SignalFormat format;
  std::string name;                     // the --format value
  std::vector<std::string> extensions;  // lower case, with the dot
  // Adds the format's own options to a subcommand.
  std::function<void(CLI::App*, ReadOptions&)> add_options;
  // Dumps a record this format's reader returned.
  std::function<void(const Travine::SignalRecord&, DumpWriter&)> dump;
  // The record's vectors by name, for the commands that compute on samples; empty when the format
  // cannot give them.
  std::function<Travine::VectorMap(const Travine::SignalRecord&)> vectors;
};

const std::vector<FormatHandler>& format_handlers();

// Adds the options every reading subcommand takes (path, --format, each format's own and
// --file-timeout).
void add_read_options(CLI::App* cmd, ReadOptions& options);

// Runs a command that reads the file of `options`: in a child process when the read goes through
// HDF5 or has a time limit (read_in_child.h).
void run_reading_command(const ReadOptions& options, const std::function<void()>& command);

void print_summary(const ReadOptions& options, std::ostream& out);
void print_dump(const ReadOptions& options, std::optional<long long> limit, std::ostream& out);
// The vectors of the file, read by its format's handler.
Travine::VectorMap read_vectors(const ReadOptions& options);

// Handlers, one per format (formats/*.cpp).
FormatHandler raw_signal_format();
FormatHandler csv_format();
FormatHandler hdf5_format();
FormatHandler parquet_format();
FormatHandler mat_format();

}  // namespace travine_cli
