#pragma once
// The options `convert` and `merge` share, as the library's conversion options plus the tool's
// own (--quiet, --fs), and their registration on a subcommand.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "read_in_child.h"
#include "travine/convert/conversion_options.h"
#include "travine/convert/worker_pool.h"

namespace travine_cli {

// The line per file of a folder conversion or merge is for someone watching a terminal: left out
// when the output goes to a pipe or a file, where the report without it is the record.
inline bool shows_progress(bool quiet, bool stdout_is_terminal) {
  return !quiet && stdout_is_terminal;
}

struct ConversionCliOptions {
  std::string source;
  std::string destination;
  Travine::FolderConversionOptions library;
  std::vector<std::string> columns;
  std::optional<double> fs;
  bool quiet = false;
  bool index = false;
  // Folders: worker processes (every core by default; 1 works in this process).
  int jobs = Travine::available_cores();

  // The library options as the command line left them.
  Travine::FolderConversionOptions resolved() const {
    Travine::FolderConversionOptions o = library;
    if (!columns.empty()) o.columns = columns;
    o.verbose = !quiet;
    o.progress = shows_progress(quiet, ::isatty(STDOUT_FILENO) == 1);
    o.jobs = jobs;
    return o;
  }

  Travine::WorkerPoolOptions workers() const { return {jobs, library.timeout_s}; }
};

inline void add_conversion_options(CLI::App& cmd, ConversionCliOptions& o) {
  cmd.add_option("source", o.source, "Source file or folder")->required();
  cmd.add_option("destination", o.destination, "Output file or folder")->required();
  cmd.add_flag("--overwrite,!--no-overwrite", o.library.overwrite,
               "Replace an existing output (default on)");
  cmd.add_flag("--recursive", o.library.recursive, "Look into subfolders");
  cmd.add_option("--pattern", o.library.pattern, "Shell pattern of the source files");
  cmd.add_option("--columns", o.columns, "Columns to read")->delimiter(',');
  cmd.add_option("--compression", o.library.compression,
                 "gzip (HDF5), snappy/zstd/... (Parquet), or none");
  cmd.add_option("--compression-level", o.library.compression_opts, "HDF5 deflate level 0-9");
  cmd.add_flag("--quiet", o.quiet, "Print nothing but errors");
  cmd.add_option("--jobs,-j", o.jobs,
                 "Folders: files handled at once, each in a worker process (default: the number "
                 "of cores; 1: one after the other in this process)")
      ->check(CLI::PositiveNumber);
  // A file's limit: a single file's command fails at it; in a folder, that file fails alone.
  add_timeout_option(&cmd, o.library.timeout_s);
}

}  // namespace travine_cli
