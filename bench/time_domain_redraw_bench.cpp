// Time-domain window speed: one redraw (_apply_window and the repaint of every plot) of 16
// stacked channels, and opening a window on 16 channels of a 1 GiB int16 recording.
//
// Runs offscreen. The recording is one interleaved int16 matrix (samples x 16) and every channel
// is a strided column view of it, as the readers hand out columns of a table.
//
// The Long benchmarks draw 16 channels of 50 million samples each (a 1.6 GB matrix the benchmark
// makes, in storage of the kind a raw file read allocates; about 1.8 GB of memory in all, 3.4 GB
// while it is made) once their summary levels are built: a step at
// N = 50,000,000, committing a new N, and what the window adds to the process's memory besides
// the levels; the build itself is timed from the window's opening (on the background thread).
//
//   build/bench/time_domain_redraw_bench --benchmark_filter=Long

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QStatusBar>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/plot/plot_widget.h"
#include "app/signal_io/level_builds.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "file_like_array.h"
#include "window_exposure.h"

using namespace kestrion;

namespace {

constexpr int CHANNELS = 16;
constexpr std::int64_t RECORD_BYTES = std::int64_t{1} << 30;
constexpr std::int64_t SAMPLES = RECORD_BYTES / 2 / CHANNELS;
// The redraws step through a smaller recording of the same layout, so building it stays cheap.
constexpr std::int64_t REDRAW_SAMPLES = std::int64_t{1} << 21;
// The long recording: 16 channels of 50 million samples.
constexpr std::int64_t LONG_SAMPLES = 50'000'000;
constexpr std::int64_t LONGEST_N = 50'000'000;

// Resident memory of the process in bytes.
double resident_bytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * 4096.0;
}

std::int16_t sample_at(std::int64_t k, int c) {
  const auto base = static_cast<std::int16_t>(8000.0 * std::sin(0.001 * static_cast<double>(k)));
  return static_cast<std::int16_t>(base + c * 100 + (k * 7919 + c * 104729) % 997);
}

Travine::Array make_recording(std::int64_t length) {
  std::vector<std::int16_t> samples(static_cast<std::size_t>(length * CHANNELS));
  for (std::int64_t k = 0; k < length; ++k) {
    for (int c = 0; c < CHANNELS; ++c) {
      samples[static_cast<std::size_t>(k * CHANNELS + c)] = sample_at(k, c);
    }
  }
  return as_read(samples, {length, CHANNELS});
}

// The same samples as one contiguous array per channel, as raw files per channel read.
std::vector<Travine::Array> make_channel_arrays(std::int64_t length) {
  std::vector<Travine::Array> arrays;
  for (int c = 0; c < CHANNELS; ++c) {
    std::vector<std::int16_t> samples(static_cast<std::size_t>(length));
    for (std::int64_t k = 0; k < length; ++k)
      samples[static_cast<std::size_t>(k)] = sample_at(k, c);
    arrays.push_back(as_read(samples, {length}));
  }
  return arrays;
}

std::vector<PlotChannel> record_channels(const Travine::Array& recording,
                                         const std::vector<Travine::Array>& arrays = {}) {
  std::vector<PlotChannel> channels;
  for (int c = 0; c < CHANNELS; ++c) {
    PlotChannel ch;
    ch.file_name = "recording.sig";
    ch.name = "ch" + std::to_string(c + 1);
    ch.array = arrays.empty() ? recording.take(1, c) : arrays[static_cast<std::size_t>(c)];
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

// Waits until the window's summary levels are built: the steps are timed as they are once the
// levels exist, without the build's thread competing.
void wait_for_levels(TimeDomainPlotWindow& w) {
  while (w.summary_levels_pending()) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  QCoreApplication::processEvents();
}

// Bytes held by the summary levels of the window's channels.
double level_bytes(const std::vector<PlotChannel>& channels) {
  double bytes = 0.0;
  for (const PlotChannel& c : channels) {
    if (const auto levels = shared_summary_levels(c.array)->levels()) {
      bytes += static_cast<double>(levels->memory_bytes());
    }
  }
  return bytes;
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
  wait_for_levels(w);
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

// The window over the long recording (strided columns of one matrix, or a contiguous array per
// channel; only the layout a run asks for is made), shown, with its levels built; the build's
// rate and the memory the window added besides the levels are noted once.
struct LongWindow {
  std::unique_ptr<TimeDomainPlotWindow> window;
  double build_seconds = 0.0;
  double rss_added = 0.0;  // after opening and one redraw at the longest N, levels left out
  double levels = 0.0;

  static LongWindow& get(bool contiguous) {
    if (contiguous) {
      static LongWindow separate = make(true);
      return separate;
    }
    static LongWindow strided = make(false);
    return strided;
  }

  static LongWindow make(bool contiguous) {
    // The window's channels hold the samples.
    const std::vector<PlotChannel> channels =
        contiguous ? record_channels({}, make_channel_arrays(LONG_SAMPLES))
                   : record_channels(make_recording(LONG_SAMPLES));
    LongWindow l;
    const double before = resident_bytes();
    const auto opened = std::chrono::steady_clock::now();
    l.window = std::make_unique<TimeDomainPlotWindow>(channels, nullptr);
    l.window->setAttribute(Qt::WA_DeleteOnClose, false);
    show_exposed_at(*l.window, QSize(2200, 1280));
    wait_for_levels(*l.window);
    l.build_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count();
    l.window->_set_committed_n(LONGEST_N);
    flush(*l.window);
    l.levels = level_bytes(channels);
    l.rss_added = resident_bytes() - before - l.levels;
    return l;
  }
  void note(benchmark::State& state) const {
    state.counters["levels_MiB"] = levels / (1024.0 * 1024.0);
    state.counters["window_rss_added_MiB"] = rss_added / (1024.0 * 1024.0);
    state.counters["build_GBps"] =
        static_cast<double>(LONG_SAMPLES * CHANNELS * 2) / build_seconds / 1e9;
  }
};

// One step of the time window at N (the Next button's hop, 1 % of N), levels built.
void BM_LongRedraw(benchmark::State& state) {
  LongWindow& l = LongWindow::get(state.range(2) != 0);
  TimeDomainPlotWindow& w = *l.window;
  const auto n = state.range(0);
  w._on_signal_mode_toggled(state.range(1) != 0);
  w._set_committed_n(n);
  w.set_start(0);
  flush(w);
  std::int64_t start = 0;
  double apply_ns = 0.0, repaint_ns = 0.0;
  ThreadClock clock;
  for (auto _ : state) {
    start = (start + std::max<std::int64_t>(1, n / 100)) % (LONG_SAMPLES - 1);
    w.set_start(start);
    clock.start();
    w._apply_window();
    QCoreApplication::sendPostedEvents();
    apply_ns += static_cast<double>(clock.nsecsElapsed());
    clock.start();
    w.centralWidget()->repaint();
    repaint_ns += static_cast<double>(clock.nsecsElapsed());
  }
  const double steps = static_cast<double>(state.iterations());
  state.counters["apply_ms"] = apply_ns / 1e6 / steps;
  state.counters["repaint_ms"] = repaint_ns / 1e6 / steps;
  l.note(state);
  state.SetLabel(std::string(state.range(2) != 0 ? "contiguous" : "strided") +
                 (state.range(1) != 0 ? ", discrete" : ", continuous"));
}
// Arguments: N, discrete, contiguous channels.
BENCHMARK(BM_LongRedraw)
    ->Args({LONGEST_N, 0, 0})
    ->Args({LONGEST_N, 1, 0})
    ->Args({5'000'000, 0, 0})
    ->Args({65536, 0, 0})
    ->Args({4096, 0, 0})
    ->Args({LONGEST_N, 0, 1})
    ->Args({LONGEST_N, 1, 1})
    ->Args({5'000'000, 0, 1})
    ->Args({65536, 0, 1})
    ->Args({4096, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Committing a new N (the field's Enter, halve or double) and the repaint that follows.
void BM_LongCommitN(benchmark::State& state) {
  LongWindow& l = LongWindow::get(state.range(0) != 0);
  TimeDomainPlotWindow& w = *l.window;
  w._on_signal_mode_toggled(false);
  w.set_start(1'234'567);
  const std::int64_t lengths[] = {LONGEST_N, 25'000'000, 40'000'000, 12'500'000};
  std::size_t i = 0;
  ThreadClock clock;
  double cpu_ns = 0.0;
  for (auto _ : state) {
    clock.start();
    w._set_committed_n(lengths[i++ % 4]);
    flush(w);
    cpu_ns += static_cast<double>(clock.nsecsElapsed());
  }
  state.counters["cpu_ms"] = cpu_ns / 1e6 / static_cast<double>(state.iterations());
  l.note(state);
}
BENCHMARK(BM_LongCommitN)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
