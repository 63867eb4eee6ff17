// Writing a table of 1,000,000 rows x 8 float64 columns (61 MiB) to HDF5 in the variables layout
// with the deflate filter at level 4, the writers' default; and without compression for the
// filter's share of the time. The columns are noisy sinusoids, about as compressible as recorded
// signals.

#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "travine/hdf5/hdf5_writers.h"

namespace {

constexpr std::int64_t kRows = 1'000'000;
constexpr int kColumns = 8;

Travine::ParquetDataFile make_table() {
  std::mt19937 gen(7);
  std::normal_distribution<double> noise(0.0, 0.01);
  Travine::ParquetDataFile t;
  t.path = "bench.parquet";
  for (int c = 0; c < kColumns; ++c) {
    std::vector<double> x(static_cast<std::size_t>(kRows));
    for (std::int64_t i = 0; i < kRows; ++i)
      x[static_cast<std::size_t>(i)] = std::sin(0.001 * (c + 1) * i) + noise(gen);
    t.variables.insert_or_assign("ch" + std::to_string(c),
                                 Travine::Array::from_vector(std::move(x)));
  }
  t.variable_names = t.variables.keys();
  return t;
}

void write_table(benchmark::State& state, const std::optional<std::string>& compression) {
  static const Travine::ParquetDataFile table = make_table();
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / "travine_hdf5_write_bench.h5";
  for (auto _ : state) {
    benchmark::DoNotOptimize(Travine::write_parquet_to_hdf5(table, out, compression, 4));
  }
  state.counters["MiB/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kRows * kColumns * 8 / (1 << 20),
                         benchmark::Counter::kIsRate);
  state.counters["file_MiB"] = static_cast<double>(std::filesystem::file_size(out)) / (1 << 20);
  std::filesystem::remove(out);
}

void BM_WriteTableGzip4(benchmark::State& state) { write_table(state, std::string("gzip")); }
void BM_WriteTableUncompressed(benchmark::State& state) { write_table(state, std::nullopt); }

BENCHMARK(BM_WriteTableGzip4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WriteTableUncompressed)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
