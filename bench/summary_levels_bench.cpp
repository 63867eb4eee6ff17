// Summary levels: building them (bytes of samples per second, one core, samples in memory) for
// each element type and for a strided matrix column, and a time-domain window's work once they
// exist: 16 channels of 50 million int16 samples reduced to 1,500 pixel columns (a new N), the
// same window reduced from the converted samples (today's path, at 5 million samples), and the
// window statistics of 1,500 ranges.
//
//   build/bench/bench_summary_levels --benchmark_filter=Build
//
// Memory: 200 MB for the build benchmarks, 400 MB for the 16-channel window (four distinct
// channels of 50 million samples, each shown in four windows at different pixel offsets), as
// many again for the same window over the columns of one matrix.

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "app/signal_io/channel_samples.h"
#include "app/signal_io/level_columns.h"
#include "app/signal_io/summary_levels.h"
#include "file_like_array.h"
#include "travine/core/array.h"

namespace {

using kestrion::PixelColumnMapping;
using kestrion::ReducedCurve;
using kestrion::SummaryLevels;
using Travine::Array;
using Travine::Shape;

// A noisy sine, as a recorded signal looks, in element type T (a third of an integer's range).
template <typename T>
std::vector<T> signal(std::size_t n, unsigned seed) {
  double amplitude = 1.0;
  if constexpr (std::is_integral_v<T>) {
    amplitude = 0.35 * static_cast<double>(std::numeric_limits<T>::max());
  }
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.02, 0.02);
  std::vector<T> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double x = amplitude * (std::sin(static_cast<double>(i) * 1e-4) + noise(rng));
    if constexpr (std::is_same_v<T, Travine::Float16>) {
      v[i] = Travine::Float16::from_float(static_cast<float>(x));
    } else {
      v[i] = static_cast<T>(x);
    }
  }
  return v;
}

template <typename T>
void BM_Build(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Array channel = Array::from_vector(signal<T>(n, 1));
  for (auto _ : state) benchmark::DoNotOptimize(SummaryLevels::build(channel));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * n * sizeof(T)));
}
BENCHMARK(BM_Build<std::int16_t>)->Arg(100'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<std::int8_t>)->Arg(200'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<std::int32_t>)->Arg(50'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<std::int64_t>)->Arg(25'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<float>)->Arg(50'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<double>)->Arg(25'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<Travine::Float16>)->Arg(100'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<std::complex<float>>)->Arg(25'000'000)->Unit(benchmark::kMillisecond);

// Column 1 of a 4-column int16 matrix (stride 4): the gathering path.
void BM_BuildStridedColumn(benchmark::State& state) {
  const auto rows = static_cast<std::int64_t>(state.range(0));
  const Array matrix = Array::from_vector(
      signal<std::int16_t>(static_cast<std::size_t>(4 * rows), 2), Shape{rows, 4});
  const Array column = matrix.take(1, 1);
  for (auto _ : state) benchmark::DoNotOptimize(SummaryLevels::build(column));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * rows * 2);
}
BENCHMARK(BM_BuildStridedColumn)->Arg(25'000'000)->Unit(benchmark::kMillisecond);

constexpr std::int64_t WINDOW = 50'000'000;
constexpr int COLUMNS = 1500;
constexpr int CHANNELS = 16;

// Four channels of WINDOW samples: contiguous arrays, or the columns of one 4-column matrix.
const std::vector<std::shared_ptr<const SummaryLevels>>& window_levels(bool strided = false) {
  const auto make = [](bool columns) {
    const auto n = static_cast<std::size_t>(WINDOW);
    std::vector<std::shared_ptr<const SummaryLevels>> out;
    if (columns) {
      std::vector<std::int16_t> matrix(4 * n);
      for (unsigned c = 0; c < 4; ++c) {
        const std::vector<std::int16_t> v = signal<std::int16_t>(n, c);
        for (std::size_t i = 0; i < n; ++i) matrix[4 * i + c] = v[i];
      }
      const Array m = as_read(matrix, Shape{WINDOW, 4});
      for (int c = 0; c < 4; ++c) out.push_back(SummaryLevels::build(m.take(1, c)));
      return out;
    }
    for (unsigned c = 0; c < 4; ++c) {
      out.push_back(SummaryLevels::build(as_read(signal<std::int16_t>(n, c), Shape{WINDOW})));
    }
    return out;
  };
  if (strided) {
    static const std::vector<std::shared_ptr<const SummaryLevels>> columns = make(true);
    return columns;
  }
  static const std::vector<std::shared_ptr<const SummaryLevels>> arrays = make(false);
  return arrays;
}

// A new N: every channel's window reduced to pixel columns from the levels (argument: the
// channels are strided matrix columns).
void BM_ReduceSixteenChannels(benchmark::State& state) {
  const auto& levels = window_levels(state.range(0) != 0);
  std::vector<ReducedCurve> curves(CHANNELS);
  for (auto _ : state) {
    for (int c = 0; c < CHANNELS; ++c) {
      const PixelColumnMapping m{0.37 * c, static_cast<double>(COLUMNS) / WINDOW};
      kestrion::reduce_with_levels(*levels[static_cast<std::size_t>(c % 4)], 0, WINDOW, m, COLUMNS,
                                   curves[static_cast<std::size_t>(c)]);
    }
    benchmark::DoNotOptimize(curves.data());
  }
  state.counters["columns"] = COLUMNS * CHANNELS;
  state.SetLabel(state.range(0) != 0 ? "strided" : "contiguous");
}
BENCHMARK(BM_ReduceSixteenChannels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Today's path for one channel: convert the window, then reduce it.
void BM_ReduceConvertedSamples(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const Array channel = Array::from_vector(signal<std::int16_t>(n, 3));
  std::vector<double> y(n);
  std::vector<std::size_t> kept;
  for (auto _ : state) {
    kestrion::copy_samples_as_double(channel, 0, static_cast<std::int64_t>(n), y.data());
    kestrion::reduce_to_pixel_columns(y, {0.0, static_cast<double>(COLUMNS) / n}, COLUMNS, kept);
    benchmark::DoNotOptimize(kept.data());
  }
}
BENCHMARK(BM_ReduceConvertedSamples)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

// The same single channel of 5 million samples from its levels, for the ratio.
void BM_ReduceFromLevels(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto levels = SummaryLevels::build(Array::from_vector(signal<std::int16_t>(n, 3)));
  ReducedCurve curve;
  for (auto _ : state) {
    kestrion::reduce_with_levels(*levels, 0, n, {0.0, static_cast<double>(COLUMNS) / n}, COLUMNS,
                                 curve);
    benchmark::DoNotOptimize(curve.indices.data());
  }
}
BENCHMARK(BM_ReduceFromLevels)->Arg(5'000'000)->Unit(benchmark::kMillisecond);

// Window statistics (count, extremes, sums, deviations) of 1,500 random ranges of one channel.
void BM_RangeStats(benchmark::State& state) {
  const auto& levels = window_levels();
  std::mt19937_64 rng(4);
  std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
  for (int i = 0; i < COLUMNS; ++i) {
    const auto a = static_cast<std::int64_t>(rng() % WINDOW);
    ranges.emplace_back(a, a + static_cast<std::int64_t>(rng() % (WINDOW - a)));
  }
  for (auto _ : state) {
    for (const auto& [a, b] : ranges) benchmark::DoNotOptimize(levels[0]->stats(a, b));
  }
  state.counters["ranges"] = COLUMNS;
}
BENCHMARK(BM_RangeStats)->Unit(benchmark::kMillisecond);

}  // namespace
