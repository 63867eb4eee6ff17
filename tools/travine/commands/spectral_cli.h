#pragma once
// What the psd and spectrogram subcommands share: the file and channel options (the channel named
// as `travine channels` lists it, read as the application reads it), the channel's samples as a
// source for the numerics with its sampling frequency, and the JSON and CSV number output.

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "dsp/sample_source.h"
#include "dsp/signal_windows.h"

namespace travine_cli {

struct ChannelOptions {
  std::string path;
  std::optional<std::string> channel;
  std::optional<double> fs;
  std::string dtype = "int16";
  std::optional<double> timeout_s;
};

// FILE, --channel, --fs, --dtype and --timeout.
void add_channel_options(CLI::App* cmd, ChannelOptions& options);
// Runs `command`, which reads the file of `options`, as every reading command runs
// (read_in_child.h).
void run_channel_command(const ChannelOptions& options, const std::function<void()>& command);
// --window with the catalogue's kinds.
void add_window_option(CLI::App* cmd, std::string& kind);
// --format json|csv into `json` (true for json, the default).
void add_output_format_option(CLI::App* cmd, bool& json);

struct ChosenChannel {
  std::string name;
  double fs = 1.0;  // --fs, else the inferred frequency, else 1 (cycles per sample)
  dsp::SampleSource samples;
};

// Reads the file and picks the channel: the one --channel names, or the file's only channel.
// UsageError when the name is unknown, the file has no channel, or several and none is named.
ChosenChannel choose_channel(const ChannelOptions& options);

// The shortest text that reads back to the same double; JSON writes non-finite values as null.
void append_number(std::string& text, double value, bool json);
// "[a,b,…]" with JSON numbers.
void append_json_array(std::string& text, std::span<const double> values);
// Writes `text` to `out` and empties it once it holds more than a few megabytes, so long outputs
// stream instead of growing in memory.
void flush_if_large(std::string& text, std::ostream& out);

}  // namespace travine_cli
