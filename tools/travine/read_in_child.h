#pragma once
// Damaged HDF5 metadata can crash the HDF5 C library or make it loop for ever, beyond what a reader
// can check first. So a command that reads a file through HDF5 (an HDF5 or MAT v7.3 file), or any
// read given a time limit, carries on in a child process: the child reads and prints, with the
// tool's own standard output and error, and the tool ends as the child did. A child killed by a
// crash ends in one "error: {file}: the HDF5 library crashed (signal N)" line, one stopped at the
// time limit in "error: {file}: did not finish within {limit} s", both with status 1.

#include <CLI/CLI.hpp>
#include <filesystem>
#include <optional>

#include "travine/signal_file/signal_format.h"

namespace travine_cli {

// Thrown in the parent once the child has ended; main returns `status`.
struct CommandEnded {
  int status = 0;
};

// Adds --timeout (seconds) to a reading subcommand.
void add_timeout_option(CLI::App* cmd, std::optional<double>& timeout_s);

// Whether reading `path` as `format` goes through the HDF5 library.
bool reads_through_hdf5(const std::filesystem::path& path, Travine::SignalFormat format);

// When `through_hdf5` or a time limit is given: forks, returns in the child, which carries on with
// the command, and throws CommandEnded in the parent once the child has ended (a child that
// crashed or passed the limit has its "error:" line printed by then). Otherwise returns at once.
void continue_in_child(const std::filesystem::path& path, bool through_hdf5,
                       std::optional<double> timeout_s);

}  // namespace travine_cli
