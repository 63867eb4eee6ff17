// Channel listing with sampling-frequency inference on records built in memory: a MAT struct tree
// and an HDF5 file of groups with 2,000 waveforms each, a table whose time-stamp column has
// 10 million rows, and the memory a listing adds over a 1 GiB matrix.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/signal_io/plot_channels.h"

namespace {

using kestrion::list_plot_channels;
using kestrion::LoadedSignal;
using Travine::Array;
using Travine::Value;
using Travine::ValueMap;

Value samples(std::int64_t n = 256) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i % 17);
  return Value(Array::from_vector(std::move(v)));
}

// 10 structs of 10 structs of 20 vectors (2,000 channels), parameters at the top and in every
// second struct, time stamps in the others.
LoadedSignal mat_tree() {
  Travine::MatFile mat;
  mat.path = "/bench/tree.mat";
  mat.format = "classic";
  mat.variables.insert_or_assign("fs", Value(Array::scalar(1000.0)));
  for (int i = 0; i < 10; ++i) {
    ValueMap outer;
    for (int j = 0; j < 10; ++j) {
      ValueMap inner;
      if (j % 2 == 0) {
        inner.insert_or_assign("Sample Rate", Value(500.0 + j));
      } else {
        inner.insert_or_assign("timestamps", samples());
      }
      for (int k = 0; k < 20; ++k) inner.insert_or_assign("ch" + std::to_string(k), samples());
      outer.insert_or_assign("sub" + std::to_string(j), Value(std::move(inner)));
    }
    mat.variables.insert_or_assign("rec" + std::to_string(i), Value(std::move(outer)));
  }
  return LoadedSignal{mat.path, "mat", std::move(mat), ""};
}

// 2,000 top-level vectors beside one parameter.
LoadedSignal mat_flat() {
  Travine::MatFile mat;
  mat.path = "/bench/flat.mat";
  mat.format = "classic";
  for (int i = 0; i < 2000; ++i) mat.variables.insert_or_assign("x" + std::to_string(i), samples());
  mat.variables.insert_or_assign("dt", Value(0.001));
  return LoadedSignal{mat.path, "mat", std::move(mat), ""};
}

// 100 groups of 20 datasets (2,000 channels) with attributes on the file, every group and every
// dataset, as the generic reader records them; every fourth group has its own fs.
LoadedSignal hdf5_groups() {
  Travine::Hdf5Contents h5;
  h5.path = "/bench/groups.h5";
  ValueMap root;
  root.insert_or_assign("fs", Value(100.0));
  h5.attributes.insert_or_assign("", root);
  for (int g = 0; g < 100; ++g) {
    const std::string group = "run" + std::to_string(g);
    ValueMap attrs;
    attrs.insert_or_assign("units", Value("V"));
    if (g % 4 == 0) attrs.insert_or_assign("fs", Value(200.0 + g));
    h5.attributes.insert_or_assign(group, attrs);
    h5.groups.push_back(group);
    for (int d = 0; d < 20; ++d) {
      const std::string path = group + "/sensor" + std::to_string(d);
      h5.quantities.insert_or_assign(path, samples());
      h5.attributes.insert_or_assign(path, ValueMap{{"units", Value("V")}});
    }
  }
  return LoadedSignal{h5.path, "hdf5", std::move(h5), ""};
}

void run_listing(benchmark::State& state, const LoadedSignal& loaded) {
  std::size_t n = 0;
  for (auto _ : state) {
    const auto channels = list_plot_channels(loaded);
    n = channels.size();
    benchmark::DoNotOptimize(channels.data());
  }
  state.counters["channels"] = static_cast<double>(n);
}

void BM_ListMatStructTree(benchmark::State& state) { run_listing(state, mat_tree()); }
BENCHMARK(BM_ListMatStructTree)->Unit(benchmark::kMillisecond);

void BM_ListMatFlat(benchmark::State& state) { run_listing(state, mat_flat()); }
BENCHMARK(BM_ListMatFlat)->Unit(benchmark::kMillisecond);

void BM_ListHdf5Groups(benchmark::State& state) { run_listing(state, hdf5_groups()); }
BENCHMARK(BM_ListHdf5Groups)->Unit(benchmark::kMillisecond);

constexpr std::int64_t TEN_MILLION = 10'000'000;

// A table of one value column and a time-stamp column of `stamps`.
LoadedSignal table_with_stamps(Array stamps) {
  Travine::ParquetDataFile table;
  table.path = "/bench/table.parquet";
  table.variables.insert_or_assign("value", samples(stamps.size()).as_array());
  table.variables.insert_or_assign("timestamp", std::move(stamps));
  table.variable_names = {"value", "timestamp"};
  return LoadedSignal{table.path, "parquet", std::move(table), ""};
}

// Milliseconds since 1970, 1 ms apart: the first spacing decides.
void BM_TimestampMillisecondsRegular(benchmark::State& state) {
  std::vector<double> ms(static_cast<std::size_t>(TEN_MILLION));
  for (std::size_t i = 0; i < ms.size(); ++i) ms[i] = 1.7e12 + static_cast<double>(i);
  run_listing(state, table_with_stamps(Array::from_vector(std::move(ms))));
}
BENCHMARK(BM_TimestampMillisecondsRegular)->Unit(benchmark::kMillisecond);

// Every stamp equal but the last: the whole column is scanned once.
void BM_TimestampMillisecondsWorstCase(benchmark::State& state) {
  std::vector<double> ms(static_cast<std::size_t>(TEN_MILLION), 1.7e12);
  ms.back() += 1;
  run_listing(state, table_with_stamps(Array::from_vector(std::move(ms))));
}
BENCHMARK(BM_TimestampMillisecondsWorstCase)->Unit(benchmark::kMillisecond);

// Date-time texts must all convert before any spacing counts: one conversion of the column.
void BM_TimestampIsoTexts(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::vector<Value> texts;
  texts.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "2024-03-01T%02zu:%02zu:%02zu.%03zuZ", (i / 3600000) % 24,
                  (i / 60000) % 60, (i / 1000) % 60, i % 1000);
    texts.emplace_back(std::string(buf));
  }
  run_listing(state, table_with_stamps(Array::from_values(std::move(texts))));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}
BENCHMARK(BM_TimestampIsoTexts)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

std::int64_t resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0;
  std::int64_t resident = 0;
  statm >> size >> resident;
  return resident * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

// A 1 GiB (N x 8) float64 matrix, every page touched: the resident memory a listing adds.
void BM_ListingMemoryOverOneGiB(benchmark::State& state) {
  const std::int64_t rows = (std::int64_t{1} << 30) / 8 / 8;
  Array m(Travine::DType(Travine::DTypeKind::Float64), Travine::Shape{rows, 8});
  double* p = m.mutable_data<double>();
  for (std::int64_t i = 0; i < m.size(); ++i) p[i] = static_cast<double>(i & 1023);
  Travine::MatFile mat;
  mat.path = "/bench/big.mat";
  mat.variables.insert_or_assign("m", Value(m));
  const LoadedSignal loaded{mat.path, "mat", std::move(mat), ""};
  double added = 0;
  std::size_t n = 0;
  for (auto _ : state) {
    const std::int64_t before = resident_bytes();
    const auto channels = list_plot_channels(loaded);
    added = static_cast<double>(resident_bytes() - before) / (1 << 20);
    n = channels.size();
    benchmark::DoNotOptimize(channels.data());
  }
  state.counters["record_MiB"] = static_cast<double>(m.size() * 8) / (1 << 20);
  state.counters["added_MiB"] = added;
  state.counters["channels"] = static_cast<double>(n);
}
BENCHMARK(BM_ListingMemoryOverOneGiB)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
