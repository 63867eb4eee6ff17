// The cost of reading in the reader process: opening a 200 MiB HDF5 file (eight float64
// datasets of 25 MiB, contiguous, uncompressed: the reader's own work is as small as it gets, so
// the process, the copy into shared memory and the mapping weigh the most) in-process with
// read_signal_file, and through IsolatedRead as the Open command does. The "touched" variants
// also read every sample once afterwards, which a first plot does: the mapped reply faults its
// pages in then.
//
// Runs offscreen; the file is written once to the system's temporary folder and removed at exit.

#include <benchmark/benchmark.h>
#include <hdf5.h>

#include <QApplication>
#include <QFileInfo>
#include <QThread>
#include <filesystem>
#include <vector>

#include "app/shell/isolated_read.h"

using namespace kestrion;

namespace {

constexpr int DATASETS = 8;
constexpr unsigned long READER_START_MS = 300;
constexpr hsize_t SAMPLES = hsize_t{25} << 17;  // 25 MiB of float64 per dataset

std::filesystem::path bench_path() {
  return std::filesystem::temp_directory_path() / "kestrion_reader_bench_200mib.h5";
}

// The file, written on first use.
const std::filesystem::path& bench_file() {
  static const std::filesystem::path path = [] {
    const auto p = bench_path();
    const hid_t file = H5Fcreate(p.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hid_t space = H5Screate_simple(1, &SAMPLES, nullptr);
    std::vector<double> samples(SAMPLES);
    for (int d = 0; d < DATASETS; ++d) {
      for (hsize_t i = 0; i < SAMPLES; ++i) samples[i] = static_cast<double>(i % 1000) * (d + 1);
      const std::string name = "channel_" + std::to_string(d);
      const hid_t set = H5Dcreate2(file, name.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT,
                                   H5P_DEFAULT, H5P_DEFAULT);
      H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, samples.data());
      H5Dclose(set);
    }
    H5Sclose(space);
    H5Fclose(file);
    return p;
  }();
  return path;
}

double touch_every_sample(const LoadedSignal& signal) {
  double sum = 0;
  for (const auto& [name, value] : std::get<Travine::Hdf5Contents>(signal.data).quantities) {
    const Travine::Array& a = value.as_array();
    const double* x = a.data<double>();
    for (std::int64_t i = 0; i < a.size(); ++i) sum += x[i];
  }
  return sum;
}

template <bool Touch>
void BM_OpenInProcess(benchmark::State& state) {
  const auto& path = bench_file();
  for (auto _ : state) {
    LoadedSignal signal = read_signal_file(path);
    if constexpr (Touch) benchmark::DoNotOptimize(touch_every_sample(signal));
    clear_signal_cache();
  }
}

// A user opens files seconds apart: the event loop has run in between (and started the reader
// that waits on standby for the next open), and that reader has started by then.
void let_the_standby_reader_start() {
  QCoreApplication::processEvents();
  prepare_reader_standby();
  QThread::msleep(READER_START_MS);
}

template <bool Touch>
void BM_OpenInReaderProcess(benchmark::State& state) {
  const auto& path = bench_file();
  let_the_standby_reader_start();
  for (auto _ : state) {
    IsolatedRead read(path, std::nullopt, "int16", nullptr);
    LoadedSignal signal = read.run();
    if constexpr (Touch) benchmark::DoNotOptimize(touch_every_sample(signal));
    state.PauseTiming();
    clear_signal_cache();
    let_the_standby_reader_start();
    state.ResumeTiming();
  }
}

// Starting the process instead: the first open after the application started, or one that
// follows the previous at once. The reader's path is spelled two ways in turn, so that the reader
// each read leaves on standby never serves the next.
void BM_OpenInColdReaderProcess(benchmark::State& state) {
  const auto& path = bench_file();
  const QFileInfo reader(QString::fromUtf8(KESTRION_READER));
  const QString spellings[] = {reader.absoluteFilePath(),
                               reader.absolutePath() + "/./" + reader.fileName()};
  int turn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    reader_process_settings().program = spellings[turn++ % 2];
    state.ResumeTiming();
    IsolatedRead read(path, std::nullopt, "int16", nullptr);
    LoadedSignal signal = read.run();
    state.PauseTiming();
    clear_signal_cache();
    state.ResumeTiming();
  }
  reader_process_settings().program.clear();
}

BENCHMARK(BM_OpenInProcess<false>)
    ->Name("open_200MiB_hdf5/in_process")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenInReaderProcess<false>)
    ->Name("open_200MiB_hdf5/reader_process")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenInColdReaderProcess)
    ->Name("open_200MiB_hdf5/reader_process_started_for_it")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenInProcess<true>)
    ->Name("open_200MiB_hdf5_touched/in_process")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_OpenInReaderProcess<true>)
    ->Name("open_200MiB_hdf5_touched/reader_process")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("KESTRION_READER", KESTRION_READER);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove(bench_path());
  return 0;
}
