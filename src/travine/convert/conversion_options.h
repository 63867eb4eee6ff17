#pragma once
// The options the conversions share, as one record with the defaults of the single-file and
// folder members; each member reads the fields that concern its source and target.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace Travine {

enum class ConversionTarget { Mat, Hdf5, Parquet };

struct ConversionOptions {
  bool overwrite = true;
  // Reports and progress lines go to `out` when on.
  bool verbose = true;
  // With `verbose`: the folder members' line per converted file. Off leaves the header, SKIP
  // and closing lines.
  bool progress = true;
  // Single-file members: register the source's vectors under its stem. Folder members never do.
  bool register_vectors = true;
  // HDF5 target: "gzip" when absent; Parquet target: "snappy" when absent. "none" (any case) or
  // an empty text writes without compression.
  std::optional<std::string> compression;
  std::optional<int> compression_opts = 4;  // HDF5 deflate level
  bool do_compression = true;               // MAT target
  std::string engine = "auto";              // Parquet target
  // Reading: `columns` for CSV, Parquet and HDF5 sources; the CSV options.
  std::optional<std::vector<std::string>> columns;
  std::optional<bool> has_header;
  std::optional<std::string> delimiter;
  std::string encoding = "utf-8";
  // Raw sources: the sample type, and the variable name of the signal (the stem when absent).
  std::string dtype = "int16";
  std::optional<std::string> signal_name;
  std::ostream* out = &std::cout;
};

// The layout of a folder conversion, for a caller that spreads its files over other machines and
// prints the header and closing lines itself.
struct FolderConversionPlan {
  std::vector<std::string> header;
  std::size_t n_files = 0;
  std::string format_label;  // MATLAB, HDF5, Parquet
  std::string source_label;  // CSV, .mat, HDF5, raw signal
  std::string destination;   // the destination as the closing line names it
};

struct FolderConversionOptions : ConversionOptions {
  FolderConversionOptions() { register_vectors = false; }
  // Absent: "*.parquet", "*.csv", "*.mat" or "*.h5" by source.
  std::optional<std::string> pattern;
  bool recursive = false;
  // Count a failing file as skipped and go on, instead of stopping.
  bool skip_invalid = false;
  // MAT sources: outputs at the source's relative path below the destination.
  bool keep_tree = false;
  // Raw sources: the file extension, with or without the dot, any case.
  std::string extension = "sig";
  // Files converted at once, each in a worker process of its own (see worker_pool.h); 1 converts
  // them one after the other in this process. Reports, SKIP lines and outputs are the same either
  // way, line for line.
  int jobs = 1;
  // Seconds one file may take in a worker before it is stopped and counted as failed; absent: no
  // limit. With `jobs` 1 a limit runs the files in one worker process.
  std::optional<double> timeout_s;
  // With `jobs` 1: still convert in one worker process, so a crash is the file's failure.
  bool isolate = false;
  // Only the files first_item .. first_item + item_count - 1 of the folder's list (numbered in
  // their lines as in the whole list), with their lines but neither header nor closing lines:
  // one part of a folder spread over several machines.
  std::size_t first_item = 0;
  std::optional<std::size_t> item_count;
  // Set: filled with the conversion's layout; nothing is converted or printed.
  FolderConversionPlan* plan = nullptr;
};

}  // namespace Travine
