/*
 * Supplies the channel commands with their shared options, their channel and their number output.
 * The add functions bind options to fields the caller owns, so those must live until parsing is
 * over. After parsing, a command runs through run_channel_command, calls choose_channel to get a
 * name, a sampling frequency and a source of samples, and builds its output with the append
 * functions.
 */
#include "commands/spectral_cli.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <vector>

#include "app/signal_io/channel_samples.h"
#include "app/signal_io/loaded_signal.h"
#include "app/signal_io/plot_channels.h"
#include "file_formats.h"
#include "read_in_child.h"
#include "travine/core/ascii_case.h"
#include "travine/core/text_forms.h"

namespace travine_cli {

void add_channel_options(CLI::App* cmd, ChannelOptions& options) {
  cmd->add_option("path", options.path, "The file to read")->required();
  cmd->add_option("--channel", options.channel,
                  "The channel, as `travine channels` names it (default: the file's only one)");
  cmd->add_option("--fs", options.fs,
                  "Sampling frequency in hertz: of a raw .sig file, or instead of the inferred "
                  "one; without either, frequencies are in cycles per sample")
      ->check(CLI::PositiveNumber);
  cmd->add_option("--dtype", options.dtype, "Sample type of raw .sig files")->capture_default_str();
  add_timeout_option(cmd, options.timeout_s);
}

void run_channel_command(const ChannelOptions& options, const std::function<void()>& command) {
  run_read_command(options.path, reads_through_hdf5(options.path), options.timeout_s, command);
}

void add_window_option(CLI::App* cmd, std::string& kind) {
  std::vector<std::string> kinds;
  // The accepted names come from the window catalogue itself, so a kind added there is accepted
  // here without a change.
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) kinds.emplace_back(type.key);
  cmd->add_option("--window", kind, "Window kind that tapers each frame (symmetric)")
      ->required()
      ->check(CLI::IsMember(kinds));
}

void add_output_format_option(CLI::App* cmd, bool& json) {
  // The function runs only when --format is given, so json keeps the caller's initial value
  // otherwise. It holds a reference to json, which must outlive parsing.
  cmd->add_option_function<std::string>(
         "--format", [&json](const std::string& format) { json = format == "json"; },
         "Output: json (default) or csv")
      ->check(CLI::IsMember({"json", "csv"}));
}

ChosenChannel choose_channel(const ChannelOptions& options) {
  const std::filesystem::path path(options.path);
  const bool raw = Travine::ascii_lower(path.extension().string()) == ".sig";
  // A raw file without --fs is read at 1 Hz: its frequencies are then in cycles per sample.
  const std::optional<double> read_fs =
      raw && !options.fs ? std::optional<double>(1.0) : options.fs;
  const kestrion::LoadedSignal loaded =
      kestrion::read_signal_file(path, read_fs, options.dtype, false);
  const std::vector<kestrion::PlotChannel> channels = kestrion::list_plot_channels(loaded);
  std::vector<std::string> names;
  for (const kestrion::PlotChannel& channel : channels) names.push_back(channel.name);

  const kestrion::PlotChannel* chosen = nullptr;
  // Names are compared exactly, case included. The search does not stop at a match, so of several
  // channels with the same name the last one is taken.
  if (options.channel) {
    for (const kestrion::PlotChannel& channel : channels) {
      if (channel.name == *options.channel) chosen = &channel;
    }
    if (chosen == nullptr) {
      throw UsageError{"no channel " + Travine::quoted_form(*options.channel) + " in " +
                       Travine::path_form(path) + "; channels: " + Travine::list_form(names)};
    }
  } else if (channels.size() == 1) {
    chosen = &channels.front();
  } else if (channels.empty()) {
    throw UsageError{"no channel to analyse in " + Travine::path_form(path)};
  } else {
    throw UsageError{Travine::path_form(path) + " has " + std::to_string(channels.size()) +
                     " channels; choose one with --channel: " + Travine::list_form(names)};
  }

  ChosenChannel result;
  result.name = chosen->name;
  // An explicit --fs wins: 500 given against an inferred 1000 yields 500. With neither, 1.0 makes
  // frequencies cycles per sample and times a count of samples.
  result.fs = options.fs.value_or(chosen->fs.value_or(1.0));
  result.samples.length = chosen->n_samples;
  // The reader holds its own copy of array because loaded and channels end with this function.
  // Capturing chosen, a pointer into channels, would leave it dangling.
  result.samples.read = [array = chosen->array](std::int64_t start, std::int64_t count,
                                                double* out) {
    kestrion::copy_samples_as_double(array, start, count, out);
  };
  return result;
}

void append_number(std::string& text, double value, bool json) {
  if (json && !std::isfinite(value)) {
    text += "null";
    return;
  }
  // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308, so
  // 32 always suffice and the error code needs no test.
  char buffer[32];
  const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, written.ptr);
}

void append_json_array(std::string& text, std::span<const double> values) {
  text += '[';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) text += ',';
    append_number(text, values[i], true);
  }
  text += ']';
}

void flush_if_large(std::string& text, std::ostream& out) {
  // The threshold is 4 MiB, or 4194304 bytes. Whatever is below it stays in text, so the caller
  // must write the remainder itself at the end.
  if (text.size() < (std::size_t{4} << 20)) return;
  out << text;
  text.clear();
}

}  // namespace travine_cli
