// Time-domain window speed: one redraw (_apply_window and the repaint of every plot) of 16
// stacked channels, and opening a window on 16 channels of a 1 GiB int16 recording.
//
// Runs offscreen. The recording is one interleaved int16 matrix (samples x 16) and every channel
// is a strided column view of it, as the readers hand out columns of a table.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/plot/plot_widget.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "window_exposure.h"

using namespace kestrion;

namespace {

constexpr int CHANNELS = 16;
constexpr std::int64_t RECORD_BYTES = std::int64_t{1} << 30;
constexpr std::int64_t SAMPLES = RECORD_BYTES / 2 / CHANNELS;
// The redraws step through a smaller recording of the same layout, so building it stays cheap.
constexpr std::int64_t REDRAW_SAMPLES = std::int64_t{1} << 21;

// Resident memory of the process in bytes.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0;
}

Travine::Array make_recording(std::int64_t length) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(length * CHANNELS));
  for (std::int64_t k = 0; k < length; ++k) {
    const auto base = static_cast<std::int16_t>(8000.0 * std::sin(0.001 * static_cast<double>(k)));
    for (int c = 0; c < CHANNELS; ++c) {
      samples[static_cast<std::size_t>(k * CHANNELS + c)] =
          static_cast<std::int16_t>(base + c * 100 + (k * 7919 + c * 104729) % 997);
    }
  }
  return Travine::Array::from_vector(std::move(samples), {length, CHANNELS});
}

std::vector<PlotChannel> record_channels(const Travine::Array& recording) {
  std::vector<PlotChannel> channels;
  for (int c = 0; c < CHANNELS; ++c) {
    PlotChannel ch;
    ch.file_name = "recording.sig";
    ch.name = "ch" + std::to_string(c + 1);
    ch.array = recording.take(1, c);
    ch.n_samples = ch.array.size();
    ch.dtype = "int16";
    ch.fs = 48000.0;
    channels.push_back(std::move(ch));
  }
  return channels;
}

// CPU time of this thread since start().
class ThreadClock {
 public:
  void start() { start_ = now(); }
  std::int64_t nsecsElapsed() const { return now() - start_; }

 private:
  static std::int64_t now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::int64_t{ts.tv_sec} * 1000000000 + ts.tv_nsec;
  }
  std::int64_t start_ = 0;
};

void flush(TimeDomainPlotWindow& w) {
  QCoreApplication::sendPostedEvents();  // the queued replots
  w.centralWidget()->repaint();          // and the repaint, now
}

void BM_Redraw(benchmark::State& state) {
  const auto n = state.range(0);
  const bool discrete = state.range(1) != 0;
  static const Travine::Array record = make_recording(REDRAW_SAMPLES);
  TimeDomainPlotWindow w(record_channels(record), nullptr);
  w.setAttribute(Qt::WA_DeleteOnClose, false);
  show_exposed_at(w, QSize(2200, 1280));
  w._set_committed_n(n);
  if (discrete) w._on_signal_mode_toggled(true);
  flush(w);
  std::int64_t start = 0;
  // Where the time goes (thread CPU time, which a busy machine disturbs less than wall time):
  // the window's own work, the plots' replots and the repaint.
  double apply_ns = 0.0, replot_ns = 0.0, repaint_ns = 0.0;
  ThreadClock clock;
  for (auto _ : state) {
    start += n / 100;
    w.set_start(start % (REDRAW_SAMPLES - n));
    clock.start();
    w._apply_window();
    apply_ns += static_cast<double>(clock.nsecsElapsed());
    clock.start();
    QCoreApplication::sendPostedEvents();
    replot_ns += static_cast<double>(clock.nsecsElapsed());
    clock.start();
    w.centralWidget()->repaint();
    repaint_ns += static_cast<double>(clock.nsecsElapsed());
  }
  const auto per_step_ms = [&](double ns) {
    return benchmark::Counter(ns / 1e6 / static_cast<double>(state.iterations()));
  };
  state.counters["apply_ms"] = per_step_ms(apply_ns);
  state.counters["replot_ms"] = per_step_ms(replot_ns);
  state.counters["repaint_ms"] = per_step_ms(repaint_ns);
  state.SetLabel(discrete ? "16 stacked, discrete" : "16 stacked, continuous");
}
BENCHMARK(BM_Redraw)
    ->Args({4096, 0})
    ->Args({65536, 0})
    ->Args({4096, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_OpenOn1GiBRecording(benchmark::State& state) {
  static const Travine::Array record = make_recording(SAMPLES);
  std::vector<PlotChannel> channels = record_channels(record);
  double added = 0.0;
  for (auto _ : state) {
    const double before = resident_bytes();
    auto w = std::make_unique<TimeDomainPlotWindow>(channels, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    show_exposed(*w);
    flush(*w);
    added = resident_bytes() - before;
    state.PauseTiming();
    w.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    state.ResumeTiming();
  }
  state.counters["rss_added_MiB"] = added / (1024.0 * 1024.0);
  state.counters["record_MiB"] = static_cast<double>(RECORD_BYTES) / (1024.0 * 1024.0);
}
BENCHMARK(BM_OpenOn1GiBRecording)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
