#pragma once
// The tool's subcommands. Each adds itself to the application with a callback that does the work;
// errors propagate to main, which prints them.

#include <CLI/CLI.hpp>

namespace travine_cli {

// summary and dump: read one file and print its summary or a JSON description.
void add_read_commands(CLI::App& app);
// channels: list the plottable channels of a file with their sampling frequencies.
void add_channels_command(CLI::App& app);
// window: print the samples of a window of the spectral-window catalogue.
void add_window_command(CLI::App& app);
// spectrum: the spectrum or lag view of one frame of a channel, as the time–frequency window
// computes it, in CSV.
void add_spectrum_command(CLI::App& app);
// psd: Welch's power spectral density of a channel, in JSON or CSV.
void add_psd_command(CLI::App& app);
// spectrogram: the power density of every whole frame of a channel, in JSON or CSV.
void add_spectrogram_command(CLI::App& app);

// convert: a file or a folder of files to HDF5, MAT or Parquet.
void add_convert_command(CLI::App& app);
// merge: the MAT, HDF5 or Parquet files of a folder into one file.
void add_merge_command(CLI::App& app);

}  // namespace travine_cli
