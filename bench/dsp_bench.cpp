// Benchmarks of the spectral numerics: the 65536-point forward transform beside FFTW's
// FFTW_ESTIMATE plans of the same size (complex input, the same n complex outputs; and real
// input, n/2 + 1 outputs), one refresh of the time–frequency window (8 channels, N = 65536,
// taper plus magnitude and phase), and the construction of the costlier catalogue windows.
// bench/dsp_bench.py runs them and checks the ratios and times against their bars.

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <random>
#include <vector>

#include "dsp/fft.h"
#include "dsp/signal_windows.h"
#include "dsp/windows_class.h"

namespace {

constexpr std::int64_t kLength = 65536;

std::vector<double> noise(std::size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> dist(0.0, 1.0);
  std::vector<double> x(count);
  for (double& v : x) v = dist(gen);
  return x;
}

void BM_OurForwardTransform(benchmark::State& state) {
  const dsp::FftLookupTable table(state.range(0));
  const std::vector<double> x = noise(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    std::vector<dsp::Complex> spectrum = table.transform(x);
    benchmark::DoNotOptimize(spectrum.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OurForwardTransform)->Arg(kLength)->Arg(2 * kLength)->Unit(benchmark::kMicrosecond);

// FFTW complex-to-complex of the real samples: the same work and the same n outputs as ours.
void BM_FftwEstimateComplex(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<double> x = noise(n, 1);
  auto* in = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * n));
  const fftw_plan plan =
      fftw_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_ESTIMATE);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) {
      in[i][0] = x[i];
      in[i][1] = 0.0;
    }
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FftwEstimateComplex)->Arg(kLength)->Arg(2 * kLength)->Unit(benchmark::kMicrosecond);

// FFTW's real-input plan, which computes only n/2 + 1 outputs: shown for reference.
void BM_FftwEstimateRealInput(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const std::vector<double> x = noise(n, 1);
  auto* in = static_cast<double*>(fftw_malloc(sizeof(double) * n));
  auto* out = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * (n / 2 + 1)));
  const fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_ESTIMATE);
  for (auto _ : state) {
    std::copy(x.begin(), x.end(), in);
    fftw_execute(plan);
    benchmark::DoNotOptimize(out);
  }
  fftw_destroy_plan(plan);
  fftw_free(in);
  fftw_free(out);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FftwEstimateRealInput)->Arg(kLength)->Unit(benchmark::kMicrosecond);

// One refresh of the time–frequency window in its phase view: 8 channels, each frame tapered by
// the cached window and turned into magnitude and phase. The table and the taper are built once,
// as the window does.
void BM_TimeFrequencyRefresh(benchmark::State& state) {
  constexpr int kChannels = 8;
  const dsp::FftLookupTable table(kLength);
  dsp::DftWindowCache taper;
  taper.set_kind("blackman_harris_4");
  std::vector<std::vector<double>> frames;
  for (int c = 0; c < kChannels; ++c)
    frames.push_back(noise(kLength, static_cast<unsigned>(c + 10)));
  std::vector<double> tapered(kLength);
  for (auto _ : state) {
    for (const std::vector<double>& frame : frames) {
      const std::vector<double>& window = taper.samples(static_cast<std::int64_t>(frame.size()));
      for (std::size_t i = 0; i < frame.size(); ++i) tapered[i] = frame[i] * window[i];
      dsp::MagnitudePhaseSpectrum spectrum = table.magnitude_phase_spectrum(tapered);
      benchmark::DoNotOptimize(spectrum.phase.data());
    }
  }
}
BENCHMARK(BM_TimeFrequencyRefresh)->Unit(benchmark::kMillisecond);

// The autocorrelation view's refresh: 8 channels through the 2N-point table.
void BM_TimeFrequencyAutocorrelationRefresh(benchmark::State& state) {
  constexpr int kChannels = 8;
  const dsp::FftLookupTable table(2 * kLength);
  std::vector<std::vector<double>> frames;
  for (int c = 0; c < kChannels; ++c)
    frames.push_back(noise(kLength, static_cast<unsigned>(c + 10)));
  for (auto _ : state) {
    for (const std::vector<double>& frame : frames) {
      dsp::LagValues r = table.autocorrelation(frame, kLength);
      benchmark::DoNotOptimize(r.values.data());
    }
  }
}
BENCHMARK(BM_TimeFrequencyAutocorrelationRefresh)->Unit(benchmark::kMillisecond);

void BM_TableConstruction(benchmark::State& state) {
  for (auto _ : state) {
    dsp::FftLookupTable table(state.range(0));
    benchmark::DoNotOptimize(table.cos().data());
  }
}
BENCHMARK(BM_TableConstruction)->Arg(kLength)->Unit(benchmark::kMillisecond);

void BM_CatalogueWindow(benchmark::State& state, const char* kind) {
  const dsp::WindowBuilder build = *dsp::window_builder(kind);
  for (auto _ : state) {
    std::vector<double> w = build(state.range(0));
    benchmark::DoNotOptimize(w.data());
  }
}
BENCHMARK_CAPTURE(BM_CatalogueWindow, ultraspherical, "ultraspherical")
    ->Arg(kLength)
    ->Arg(65535)
    ->Arg(4097)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CatalogueWindow, flat_top_duda, "flat_top_duda")
    ->Arg(kLength)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CatalogueWindow, hft248d, "hft248d")
    ->Arg(kLength)
    ->Unit(benchmark::kMillisecond);

}  // namespace
