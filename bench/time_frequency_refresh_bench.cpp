// Time–frequency window speed: one refresh (_apply_window, then the replot and repaint of every
// plot) of 8 channels in each view at N = 4096 and 65536, with the HFT95 flat-top already cached,
// the frame stepped by 1 % of N between refreshes. Runs offscreen.

#include <benchmark/benchmark.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QElapsedTimer>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "app/plot/plot_widget.h"
#include "app/time_frequency/time_frequency_magnitude_window.h"
#include "window_exposure.h"

using namespace kestrion;

namespace {

constexpr int CHANNELS = 8;
constexpr std::int64_t SAMPLES = std::int64_t{1} << 20;

// Two tones and a little deterministic noise per channel, at 48 kHz.
std::vector<PlotChannel> recording() {
  std::vector<PlotChannel> channels;
  for (int c = 0; c < CHANNELS; ++c) {
    std::vector<double> samples(static_cast<std::size_t>(SAMPLES));
    for (std::int64_t k = 0; k < SAMPLES; ++k) {
      const double t = static_cast<double>(k) / 48000.0;
      samples[static_cast<std::size_t>(k)] =
          std::sin(2.0 * std::numbers::pi * (440.0 + 50.0 * c) * t) +
          0.3 * std::sin(2.0 * std::numbers::pi * 5000.0 * t) +
          0.01 * static_cast<double>((k * 7919 + c) % 101 - 50);
    }
    PlotChannel ch;
    ch.file_name = "bench.sig";
    ch.name = "ch" + std::to_string(c + 1);
    ch.array = Travine::Array::from_vector(std::move(samples));
    ch.n_samples = SAMPLES;
    ch.dtype = "float64";
    ch.fs = 48000.0;
    channels.push_back(std::move(ch));
  }
  return channels;
}

const std::vector<PlotChannel>& shared_recording() {
  static const std::vector<PlotChannel> channels = recording();
  return channels;
}

// The paint a refresh asks for, now: the window's plots schedule a repaint, which the next turn
// of the event loop delivers as one update request for the whole window.
void repaint_now() { QCoreApplication::sendPostedEvents(); }

// range(0): 0 magnitude, 1 magnitude and phase, 2 periodogram, 3 autocorrelation;
// range(1): N; range(2): 1 draws the spectrum as stems with markers.
void BM_Refresh(benchmark::State& state) {
  const auto view = state.range(0);
  const auto n = state.range(1);
  TimeFrequencyMagnitudeWindow w(shared_recording(), nullptr, view == 1, view == 2, view == 3);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  show_exposed_at(w, QSize(2200, 1280));
  while (w._window_length() < n) w._double_n();
  for (QAction* entry : w.toolbar().window_kinds->actions()) {
    if (entry->data().toString() == QStringLiteral("hft95")) entry->trigger();
  }
  if (state.range(2) != 0) w._on_dft_mode_toggled(true);
  repaint_now();

  std::int64_t start = 0;
  double apply_ns = 0.0;
  double paint_ns = 0.0;
  QElapsedTimer clock;
  for (auto _ : state) {
    start = (start + n / 100) % (SAMPLES - n);  // full frames: the cached taper serves them all
    w.set_start(start);
    clock.start();
    w._apply_window();
    apply_ns += static_cast<double>(clock.nsecsElapsed());
    clock.start();
    repaint_now();
    paint_ns += static_cast<double>(clock.nsecsElapsed());
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["apply_ms"] = apply_ns / 1e6 / steps;
  state.counters["paint_ms"] = paint_ns / 1e6 / steps;
  state.counters["taper_builds"] = static_cast<double>(w.pipeline().taper_builds());
}

void views(benchmark::internal::Benchmark* b) {
  for (std::int64_t n : {4096, 65536}) {
    for (std::int64_t view = 0; view < 4; ++view) b->Args({view, n, 0});
    b->Args({0, n, 1});
  }
}

}  // namespace

BENCHMARK(BM_Refresh)->Apply(views)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
