// Micro-benchmarks of the raw reader and the number form. The side-by-side comparison with other
// tools is bench/raw_read_vs_numpy.sh.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "travine/travine.h"

namespace {

// A file left by an earlier run is reused if it holds two bytes per sample; its contents are not
// compared, so a changed sample pattern needs the old files deleted.
std::filesystem::path make_int16_file(std::size_t n_samples) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("kestrion-bench-" + std::to_string(n_samples) + ".sig");
  if (std::filesystem::exists(path) && std::filesystem::file_size(path) == n_samples * 2)
    return path;
  std::vector<std::int16_t> samples(n_samples);
  // The cast wraps modulo 65536, which spreads values over both signs: i = 5 gives 39595, stored
  // as -25941.
  for (std::size_t i = 0; i < n_samples; ++i) samples[i] = static_cast<std::int16_t>(i * 7919);
  // The temporary stream closes at the end of this statement, before the path is handed back for
  // reading.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(samples.data()),
             static_cast<std::streamsize>(n_samples * 2));
  return path;
}

void BM_ReadRawInt16AndSummarise(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto path = make_int16_file(n);
  for (auto _ : state) {
    // A new stream per pass keeps the summary text from piling up.
    std::ostringstream out;
    Travine::print_raw_signal_summary(Travine::read_raw_signal_file(path, 8000, "int16", false),
                                      out);
    benchmark::DoNotOptimize(out.str());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * 2));
}
// Sample counts, so files of 2 MiB and 64 MiB.
BENCHMARK(BM_ReadRawInt16AndSummarise)->Arg(1 << 20)->Arg(32 << 20)->Unit(benchmark::kMillisecond);

void BM_NumberForm(benchmark::State& state) {
  double x = 1.0 / 44100.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Travine::number_form(x));
    // Shifts the input so that successive passes format different digits.
    x += 1e-9;
  }
}
BENCHMARK(BM_NumberForm);

}  // namespace
