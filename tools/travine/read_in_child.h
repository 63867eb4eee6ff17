#pragma once
// Damaged HDF5 metadata can crash the HDF5 C library or make it loop for ever, beyond what a reader
// can check first. So a command that reads a file through HDF5 (an HDF5 or MAT v7.3 file), or any
// read given a time limit, runs in a child process: the child reads and prints, with the tool's
// own standard output and error, and the tool ends as the child did. A child killed by a crash
// ends in one "error: {file}: the HDF5 library crashed (signal N)" line, one stopped at the time
// limit in "error: {file}: did not finish within {limit} s", both with status 1.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <optional>

#include "travine/signal_file/signal_format.h"

namespace travine_cli {

// Adds the time limit of one file's read, --file-timeout (also --timeout), in seconds, to a
// reading subcommand.
void add_timeout_option(CLI::App* cmd, std::optional<double>& timeout_s);

// Whether reading `path` as `format` goes through the HDF5 library.
bool reads_through_hdf5(const std::filesystem::path& path, Travine::SignalFormat format);
// The same, with the format told by the extension of `path` as the library's table tells it.
bool reads_through_hdf5(const std::filesystem::path& path);
// Whether `path` is a regular file holding a MAT v7.3 (HDF5) file.
bool is_v73_mat_file(const std::filesystem::path& path);

// Runs `command`, which reads `path` and prints what it found. When `through_hdf5` or a time limit
// is given, it runs in a child process, and this call ends the tool as the child ended (it does not
// return); the child reports the command's own failures as main does. Otherwise the command runs
// here and its failures propagate.
void run_read_command(const std::filesystem::path& path, bool through_hdf5,
                      std::optional<double> timeout_s, const std::function<void()>& command);

}  // namespace travine_cli
