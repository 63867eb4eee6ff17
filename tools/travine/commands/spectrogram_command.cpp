/*
 * Adds the subcommand that prints the power density of each whole frame of a channel.
 * print_spectrogram gets the channel from choose_channel, lists the frame starts and writes the
 * header, then computes the frames in batches and formats them row by row. Text goes out whenever
 * enough has gathered, so neither the powers nor the output is held in full. The callback runs all
 * this inside run_channel_command, once parsing has filled the shared options.
 */
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/spectral_cli.h"
#include "dsp/short_time_spectrum.h"
#include "file_formats.h"
#include "travine/core/text_forms.h"

namespace travine_cli {

namespace {

struct SpectrogramOptions {
  ChannelOptions input;
  long long frame = 0;
  long long hop = 0;
  std::string window;
  bool json = true;
};

// Frames are computed and printed a batch at a time, so a long channel never holds its whole
// spectrogram in memory.
constexpr std::size_t BATCH_VALUES = std::size_t{1} << 22;

void print_spectrogram(const SpectrogramOptions& options, std::ostream& out) {
  const ChosenChannel channel = choose_channel(options.input);
  // Guarantees at least one frame: a channel exactly as long as the frame passes and gives one
  // row.
  if (channel.samples.length < options.frame) {
    throw UsageError{"channel " + Travine::quoted_form(channel.name) + " has " +
                     std::to_string(channel.samples.length) + " samples, fewer than one frame of " +
                     std::to_string(options.frame)};
  }
  const dsp::ShortTimeSpectrum engine(options.frame, options.window);
  // With 10 samples, frames of 4 and a hop of 3, the starts are 0, 3 and 6. A frame at 9 would run
  // past the end and is left out.
  const std::vector<std::int64_t> starts =
      dsp::every_frame_start(channel.samples.length, options.frame, options.hop);
  const std::vector<double> frequency = dsp::one_sided_frequencies(options.frame, channel.fs);
  // Gives the centre of the frame: start 512 with N = 1024 at 1000 Hz is (512 + 512) / 1000 =
  // 1.024 s. Dividing by 2.0 keeps the half sample of an odd N.
  const auto time_of = [&](std::int64_t start) {
    return (static_cast<double>(start) + static_cast<double>(options.frame) / 2.0) / channel.fs;
  };
  dsp::FramePowerOptions power_options;
  power_options.fs = channel.fs;
  power_options.scaling = dsp::PowerScaling::density;

  std::string text;
  // All times and frequencies are known before a frame is computed, so JSON lists them first and
  // leaves the power array open for the loop to fill.
  if (options.json) {
    std::vector<double> time;
    time.reserve(starts.size());
    for (const std::int64_t start : starts) time.push_back(time_of(start));
    text += "{\"fs\": ";
    append_number(text, channel.fs, true);
    text += ", \"time\": ";
    append_json_array(text, time);
    text += ", \"frequency\": ";
    append_json_array(text, frequency);
    text += ", \"power\": [";
  } else {
    text += "time";
    for (const double f : frequency) {
      text += ',';
      append_number(text, f, false);
    }
    text += '\n';
  }

  const std::size_t bins = frequency.size();
  // A frame of 1024 has 513 bins, so 4194304 / 513 gives batches of 8176 frames. The lower bound
  // of 1 keeps the loop advancing when a single frame has more bins than BATCH_VALUES.
  const std::size_t batch = std::max<std::size_t>(1, BATCH_VALUES / bins);
  std::vector<double> power;
  for (std::size_t first = 0; first < starts.size(); first += batch) {
    // The last batch may be shorter: 10000 frames in batches of 8176 leave 1824 for the second.
    const std::span<const std::int64_t> part =
        std::span(starts).subspan(first, std::min(batch, starts.size() - first));
    engine.compute(channel.samples, part, power_options, power);
    for (std::size_t row = 0; row < part.size(); ++row) {
      // power holds the batch's frames one after another, bins values each, so row counts from the
      // start of this batch and not of the channel.
      const std::span<const double> values(power.data() + row * bins, bins);
      if (options.json) {
        // first + row numbers the frame across batches. Testing row alone would drop the comma
        // before the first frame of each later batch.
        if (first + row > 0) text += ',';
        append_json_array(text, values);
      } else {
        append_number(text, time_of(part[row]), false);
        for (const double value : values) {
          text += ',';
          append_number(text, value, false);
        }
        text += '\n';
      }
      // Checked after each row, so text exceeds the threshold by one row at most. An error in a
      // later batch can therefore come after part of the output has been written.
      flush_if_large(text, out);
    }
  }
  // Closes the power array and the object opened before the loop; the write below sends what
  // flush_if_large left behind.
  if (options.json) text += "]}\n";
  out << text;
}

}  // namespace

void add_spectrogram_command(CLI::App& app) {
  auto options = std::make_shared<SpectrogramOptions>();
  CLI::App* spectrogram = app.add_subcommand(
      "spectrogram",
      "Print the spectrogram of a channel: frame k covers samples [k*H, k*H + N) (whole frames "
      "only), tapered by the symmetric window, not detrended, its one-sided power density "
      "|X|^2/(fs*sum(w^2)) (doubled except at 0 and N/2). JSON: {fs, time (each frame's centre "
      "in seconds), frequency, power (one row per frame)}; CSV: a header row \"time\" and the "
      "frequencies, then one row per frame: its centre time and its power at each frequency");
  add_channel_options(spectrogram, options->input);
  spectrogram->add_option("--frame", options->frame, "Samples per frame (N)")
      ->required()
      ->check(CLI::PositiveNumber);
  spectrogram->add_option("--hop", options->hop, "Samples from one frame's start to the next (H)")
      ->required()
      ->check(CLI::PositiveNumber);
  add_window_option(spectrogram, options->window);
  add_output_format_option(spectrogram, options->json);
  spectrogram->callback([options] {
    run_channel_command(options->input, [&] {
      print_spectrogram(*options, std::cout);
      std::cout.flush();
    });
  });
}

}  // namespace travine_cli
