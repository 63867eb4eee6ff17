// One redraw of a spectrogram window: 8 channels of int16 samples, 1,500 pixel columns, frames of
// 1,024 on a hop of 512, Nuttall window, density in dB, over the whole recording. The channel is
// longer than 1,500 frames, so each column gets one frame and the redraw costs the same however
// long the recording (the argument: samples per channel). Samples are converted from the stored
// int16 as the plot windows convert them. Goal: at most 50 ms on two cores. On a loaded machine
// the wall time says little; the counter cpu_ms is the processor time of all threads per redraw
// (the wall time on two idle cores is about half of it).
//
//   build/bench/bench_spectrogram --benchmark_min_time=2

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "app/signal_io/channel_samples.h"
#include "dsp/short_time_spectrum.h"
#include "travine/core/array.h"

namespace {

constexpr int kChannels = 8;
constexpr std::int64_t kColumns = 1500;
constexpr std::int64_t kFrame = 1024;

// Processor seconds of the whole process (every thread), user and system.
double process_cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

Travine::Array recording(std::int64_t samples) {
  std::vector<std::int16_t> values(static_cast<std::size_t>(samples));
  std::uint32_t noise = 1;
  for (std::size_t m = 0; m < values.size(); ++m) {
    noise = noise * 1664525u + 1013904223u;
    values[m] = static_cast<std::int16_t>(
        8000.0 * std::sin(0.001 * static_cast<double>(m) * (1.0 + 1e-7 * static_cast<double>(m))) +
        static_cast<double>(noise >> 20) - 2048.0);
  }
  return Travine::Array::from_vector(std::move(values));
}

void BM_SpectrogramRedraw(benchmark::State& state) {
  const std::int64_t length = state.range(0);
  // Each channel a view of the same recording from its own offset, as a file's columns are.
  const Travine::Array samples = recording(length + kChannels);
  std::vector<dsp::SampleSource> channels;
  for (int c = 0; c < kChannels; ++c) {
    channels.push_back({length, [&samples, c](std::int64_t start, std::int64_t count, double* out) {
                          kestrion::copy_samples_as_double(samples, start + c, count, out);
                        }});
  }
  const dsp::ShortTimeSpectrum engine(kFrame, "nuttall");
  dsp::FramePowerOptions options;
  options.fs = 48000.0;
  options.decibels = true;
  options.threads = 2;
  std::vector<std::vector<double>> images(kChannels);
  const double cpu_before = process_cpu_seconds();
  for (auto _ : state) {
    for (int c = 0; c < kChannels; ++c) {
      const dsp::FramePlacement frames =
          dsp::view_frame_starts(length, kFrame, kFrame / 2, 0, length, kColumns);
      engine.compute(channels[static_cast<std::size_t>(c)], frames.starts, options,
                     images[static_cast<std::size_t>(c)]);
      benchmark::DoNotOptimize(images[static_cast<std::size_t>(c)].data());
    }
  }
  state.counters["frames"] = static_cast<double>(kChannels * kColumns);
  state.counters["cpu_ms"] =
      1000.0 * (process_cpu_seconds() - cpu_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SpectrogramRedraw)
    ->Arg(std::int64_t{2} << 20)
    ->Arg(std::int64_t{100} << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
