/*
 * Adds the subcommand that estimates the power spectral density of one channel and prints it.
 * Parsing fills a shared options object; the callback then runs print_psd inside
 * run_channel_command, so that reading the file and computing fall under the file's time limit.
 * print_psd gets the samples from choose_channel, passes them to the Welch estimate and formats
 * the result as one text.
 */
#include <iostream>
#include <memory>
#include <string>

#include "commands/commands.h"
#include "commands/spectral_cli.h"
#include "dsp/welch.h"
#include "file_formats.h"
#include "travine/core/text_forms.h"

namespace travine_cli {

namespace {

// segment, overlap and window have required options, so their initial values are never used for a
// run. json holds the default format, as --format writes to it only when given.
struct PsdOptions {
  ChannelOptions input;
  long long segment = 0;
  double overlap = 0.0;
  std::string window;
  std::string scaling = "density";
  bool json = true;
};

// The text is written in one go at the end, so an error thrown on the way leaves no partial output
// behind.
void print_psd(const PsdOptions& options, std::ostream& out) {
  const ChosenChannel channel = choose_channel(options.input);
  // A channel exactly as long as the segment is accepted and gives a single segment: 1024 samples
  // with --segment 1024, for example.
  if (channel.samples.length < options.segment) {
    throw UsageError{"channel " + Travine::quoted_form(channel.name) + " has " +
                     std::to_string(channel.samples.length) +
                     " samples, fewer than one segment of " + std::to_string(options.segment)};
  }
  dsp::WelchOptions welch;
  welch.segment = options.segment;
  welch.overlap_percent = options.overlap;
  welch.window_kind = options.window;
  welch.scaling =
      options.scaling == "spectrum" ? dsp::PowerScaling::spectrum : dsp::PowerScaling::density;
  welch.fs = channel.fs;
  const dsp::PowerSpectralDensity psd = *dsp::welch_psd(channel.samples, welch);

  std::string text;
  if (options.json) {
    text += "{\"fs\": ";
    append_number(text, psd.fs, true);
    text += ", \"segments\": " + std::to_string(psd.segments) + ", \"frequency\": ";
    append_json_array(text, psd.frequency);
    text += ", \"psd\": ";
    append_json_array(text, psd.psd);
    text += "}\n";
  } else {
    text += "frequency,psd\n";
    // One index serves both arrays, so frequency and psd must have the same length. Non-finite
    // values appear in CSV as text such as nan or inf, not as null.
    for (std::size_t k = 0; k < psd.psd.size(); ++k) {
      append_number(text, psd.frequency[k], false);
      text += ',';
      append_number(text, psd.psd[k], false);
      text += '\n';
    }
  }
  out << text;
}

}  // namespace

void add_psd_command(CLI::App& app) {
  auto options = std::make_shared<PsdOptions>();
  CLI::App* psd = app.add_subcommand(
      "psd",
      "Print Welch's power spectral density of a channel: segments of N samples starting every "
      "N*(1 - PERCENT/100) samples (rounded down, at least 1), each tapered by the symmetric "
      "window, not detrended, one-sided, averaged. JSON: {fs, segments, frequency, psd}; CSV: a "
      "header row \"frequency,psd\", then one row per frequency");
  add_channel_options(psd, options->input);
  psd->add_option("--segment", options->segment, "Samples per segment (N)")
      ->required()
      ->check(CLI::PositiveNumber);
  // For N = 1000, 75 percent starts a segment every 250 samples. 100 percent is allowed too: the
  // step of 0 is raised to 1.
  psd->add_option("--overlap", options->overlap, "Overlap of consecutive segments in percent")
      ->required()
      ->check(CLI::Range(0.0, 100.0));
  add_window_option(psd, options->window);
  psd->add_option("--scaling", options->scaling,
                  "density: power per hertz, |X|^2/(fs*sum(w^2)); spectrum: power, "
                  "|X|^2/sum(w)^2")
      ->capture_default_str()
      ->check(CLI::IsMember({"density", "spectrum"}));
  add_output_format_option(psd, options->json);
  psd->callback([options] {
    run_channel_command(options->input, [&] {
      print_psd(*options, std::cout);
      std::cout.flush();
    });
  });
}

}  // namespace travine_cli
