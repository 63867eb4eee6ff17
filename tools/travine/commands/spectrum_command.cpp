/*
 * Registers the spectrum subcommand and prints one frame of a file's vector as CSV. The parser
 * fills an options object shared with the callback, which hands the whole job to
 * run_reading_command, so reading and computing happen together in this process or in a child.
 * There the channel is looked up by name, a frame is cut from it, and a pipeline built for the
 * snapped length turns it into values and, for some views, phases. The text is built whole before
 * it reaches the stream, so a failure on the way leaves no partial CSV.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "dsp/fft.h"
#include "dsp/frame_spectrum.h"
#include "dsp/signal_windows.h"
#include "file_formats.h"
#include "travine/core/text_forms.h"

namespace travine_cli {

namespace {

struct SpectrumOptions {
  ReadOptions read;
  std::string channel;
  std::string view;
  long long n = 1024;
  long long start = 0;
  std::string window{dsp::DEFAULT_WINDOW_KIND};
};

// The frame of N samples from `start` (shorter at the end of the channel), as doubles.
std::vector<double> frame_of(const Travine::Array& channel, long long start, long long n) {
  const Travine::Array flat = channel.flatten();
  const std::int64_t size = flat.size();
  // An empty channel has size 0, so it ends here even with the default start of 0.
  if (start >= size) {
    throw UsageError{"--start " + std::to_string(start) +
                     " is past the last sample of the channel (" + std::to_string(size) +
                     " samples)"};
  }
  // With start 900, n 1024 and 1000 samples this is min(1024, 100) = 100; the check above keeps
  // size - start at 1 or more.
  const std::int64_t count = std::min<std::int64_t>(n, size - start);
  std::vector<double> frame(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i)
    frame[static_cast<std::size_t>(i)] = flat.real_at(start + i);
  return frame;
}

// The option's check admits five names, so the fallback at the end stands for "magnitude". A view
// added to that check needs a line here too, or it would be computed as magnitude.
dsp::SpectrumView spectrum_view(const std::string& name) {
  if (name == "phase") return dsp::SpectrumView::magnitude_phase;
  if (name == "periodogram") return dsp::SpectrumView::periodogram;
  if (name == "autocorrelation") return dsp::SpectrumView::autocorrelation;
  if (name == "autocovariance") return dsp::SpectrumView::autocovariance;
  return dsp::SpectrumView::magnitude;
}

void print_spectrum(const SpectrumOptions& options, std::ostream& out) {
  const Travine::VectorMap vectors = read_vectors(options.read);
  const Travine::Array* channel = vectors.find(options.channel);
  if (channel == nullptr) {
    throw UsageError{"no vector " + Travine::quoted_form(options.channel) + " in " +
                     Travine::path_form(options.read.path) +
                     "; vectors: " + Travine::list_form(vectors.keys())};
  }
  // As the time–frequency window takes a frame: N snapped to a power of two, the frame tapered
  // by the catalogue window of its own length, the transform zero-padding a short frame.
  const dsp::SpectrumView view = spectrum_view(options.view);
  // The frame and the pipeline must both get this snapped n, not options.n, which can be any
  // integer.
  const std::int64_t n = dsp::nearest_fft_length(options.n);
  const std::vector<double> frame = frame_of(*channel, options.start, n);
  dsp::FramePipeline pipeline(n, view, options.window);
  dsp::FrameSpectrum spectrum;
  pipeline.compute(frame, spectrum);

  std::string text = dsp::is_lag_view(view)                       ? "lag," + options.view + "\n"
                     : view == dsp::SpectrumView::periodogram     ? "bin,periodogram\n"
                     : view == dsp::SpectrumView::magnitude_phase ? "bin,magnitude,phase\n"
                                                                  : "bin,magnitude\n";
  for (std::size_t k = 0; k < spectrum.values.size(); ++k) {
    text += std::to_string(k);
    text += ',';
    text += Travine::number_form(spectrum.values[k]);
    // The header was chosen from the view but this column depends on phases being present, so the
    // two must agree; phase is then read at the same k as values.
    if (!spectrum.phase.empty()) {
      text += ',';
      text += Travine::number_form(spectrum.phase[k]);
    }
    text += '\n';
  }
  out << text;
}

}  // namespace

void add_spectrum_command(CLI::App& app) {
  // The callback runs during parsing, after this function has returned; its copy of the pointer
  // keeps alive the fields the options write to.
  auto options = std::make_shared<SpectrumOptions>();
  CLI::App* spectrum = app.add_subcommand(
      "spectrum", "Print the spectrum or lag view of one frame of a channel as CSV");
  add_read_options(spectrum, options->read);
  spectrum->add_option("--channel", options->channel, "The vector of the file to analyse")
      ->required();
  spectrum->add_option("--view", options->view, "What to compute")
      ->required()
      ->check(CLI::IsMember(
          {"magnitude", "phase", "periodogram", "autocorrelation", "autocovariance"}));
  spectrum
      ->add_option("--n", options->n, "Analysis length, snapped to a power of two from 4 to 65536")
      ->capture_default_str();
  spectrum->add_option("--start", options->start, "Index of the frame's first sample")
      ->capture_default_str()
      ->check(CLI::NonNegativeNumber);
  std::vector<std::string> kinds;
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) kinds.emplace_back(type.key);
  spectrum->add_option("--window", options->window, "Window kind that tapers the frame")
      ->capture_default_str()
      ->check(CLI::IsMember(kinds));
  spectrum->callback([options] {
    run_reading_command(options->read, [&] {
      print_spectrum(*options, std::cout);
      std::cout.flush();
    });
  });
}

}  // namespace travine_cli
