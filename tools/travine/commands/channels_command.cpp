/*
 * Adds the "channels" subcommand, which reads one signal file and lists its plottable channels as
 * tab-separated lines or as a JSON array. Registration only binds the command-line options to a
 * shared structure; the work starts in the callback, which hands the printing to run_read_command
 * together with the path, the HDF5 decision and the optional time limit.
 */
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "app/signal_io/loaded_signal.h"
#include "app/signal_io/plot_channels.h"
#include "commands/commands.h"
#include "file_formats.h"
#include "read_in_child.h"
#include "travine/core/ascii_case.h"
#include "travine/core/text_forms.h"

namespace travine_cli {

namespace {

struct ChannelsOptions {
  std::string path;
  std::optional<double> fs;
  std::string dtype = "int16";
  bool json = false;
  std::optional<double> timeout_s;
};

// Reads the file exactly as the application's Open command does and lists what its Plot command
// would offer.
void print_channels(const ChannelsOptions& options, std::ostream& out) {
  // Lowered so that ".SIG" is held to the same rule as ".sig".
  const std::string ext =
      Travine::ascii_lower(std::filesystem::path(options.path).extension().string());
  // Checked before the read, so the user gets a usage error that names the option.
  if (ext == ".sig" && !options.fs) throw UsageError{"--fs is required for .sig files"};
  const kestrion::LoadedSignal loaded =
      kestrion::read_signal_file(options.path, options.fs, options.dtype, false);
  const std::vector<kestrion::PlotChannel> channels = kestrion::list_plot_channels(loaded);
  if (options.json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const kestrion::PlotChannel& channel : channels) {
      nlohmann::ordered_json item;
      item["name"] = channel.name;
      item["n_samples"] = channel.n_samples;
      item["dtype"] = channel.dtype;
      // An unknown frequency becomes null here and "-" in the text form, so the field is present
      // either way.
      item["fs"] =
          channel.fs ? nlohmann::ordered_json(*channel.fs) : nlohmann::ordered_json(nullptr);
      list.push_back(std::move(item));
    }
    out << list.dump(2) << '\n';
    return;
  }
  // The text is collected first and written in one piece.
  std::string text;
  for (const kestrion::PlotChannel& channel : channels) {
    text += channel.name + '\t' + std::to_string(channel.n_samples) + '\t' + channel.dtype + '\t' +
            (channel.fs ? Travine::number_form(*channel.fs) : std::string("-")) + '\n';
  }
  out << text;
}

}  // namespace

void add_channels_command(CLI::App& app) {
  // The options are bound to fields of this object and the callback runs after this function has
  // returned, so the callback's copy of the pointer must keep it alive.
  auto options = std::make_shared<ChannelsOptions>();
  CLI::App* channels = app.add_subcommand(
      "channels",
      "List the plottable channels of a file as the application's Plot command offers them: "
      "name, sample count, element type and sampling frequency (\"-\" when unknown), "
      "tab-separated");
  channels->add_option("path", options->path, "The file to read")->required();
  channels->add_option("--fs", options->fs, "Sampling frequency in Hz (raw .sig files)");
  channels->add_option("--dtype", options->dtype, "Sample type of raw .sig files")
      ->capture_default_str();
  channels->add_flag("--json", options->json,
                     "Print one JSON array of {name, n_samples, dtype, fs} instead");
  add_timeout_option(channels, options->timeout_s);
  channels->callback([options] {
    run_read_command(options->path, reads_through_hdf5(options->path), options->timeout_s, [&] {
      print_channels(*options, std::cout);
      // Flushed inside the action, so that nothing is left in the stream's buffer when it ends.
      std::cout.flush();
    });
  });
}

}  // namespace travine_cli
