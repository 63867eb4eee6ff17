// Times one Parquet read or write inside the process, for bench/parquet_vs_duckdb.py and
// bench/csv_to_parquet_vs_duckdb.py:
//   parquet_io_timer make FILE ROWS       writes the benchmark table (4 float64 + 4 int64, snappy)
//   parquet_io_timer make-csv FILE ROWS   writes the same table as CSV
//   parquet_io_timer read FILE            reads every column into arrays; prints wall and CPU
//   seconds parquet_io_timer write IN OUT         reads IN (untimed), writes OUT with snappy;
//   prints wall and CPU seconds parquet_io_timer csv IN OUT           reads the CSV file IN and
//   writes it as OUT with snappy
//                                         (read_csv_file + write_csv_to_parquet); prints wall and
//                                         CPU seconds

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "travine/travine.h"

namespace {

// Wall and CPU seconds of the work between start() and report().
struct Timer {
  std::chrono::steady_clock::time_point wall0;
  double cpu0 = 0;
  static double cpu_now() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  void start() {
    wall0 = std::chrono::steady_clock::now();
    cpu0 = cpu_now();
  }
  void report() const {
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    std::printf("%.6f %.6f\n", wall, cpu_now() - cpu0);
  }
};

Travine::OrderedMap<Travine::Array> read_table(const char* path) {
  Travine::OrderedMap<Travine::Array> t;
  const auto f = Travine::read_parquet_file(path, std::nullopt, std::nullopt, false);
  for (const auto& [name, a] : f.variables) t.insert_or_assign(name, a);
  return t;
}

// The table as CSV with a header row; reals with 17 significant digits so they read back exactly.
bool write_csv(const Travine::OrderedMap<Travine::Array>& t, const char* path) {
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  const auto names = t.keys();
  for (std::size_t c = 0; c < names.size(); ++c)
    std::fprintf(out, "%s%s", c ? "," : "", names[c].c_str());
  std::fputc('\n', out);
  const std::int64_t n = t.front().second.size();
  for (std::int64_t i = 0; i < n; ++i) {
    bool first = true;
    for (const auto& [name, a] : t) {
      if (!first) std::fputc(',', out);
      first = false;
      if (a.dtype().is_real()) {
        std::fprintf(out, "%.17g", a.at<double>(i));
      } else {
        std::fprintf(out, "%lld", static_cast<long long>(a.at<std::int64_t>(i)));
      }
    }
    std::fputc('\n', out);
  }
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: parquet_io_timer make|make-csv FILE ROWS | read FILE | write IN OUT | csv "
                 "IN OUT\n");
    return 2;
  }
  const std::string mode = argv[1];
  if ((mode == "make" || mode == "make-csv") && argc == 4) {
    const auto n = static_cast<std::size_t>(std::stoll(argv[3]));
    std::mt19937_64 rng(42);
    std::normal_distribution<double> normal;
    Travine::OrderedMap<Travine::Array> t;
    for (int c = 0; c < 4; ++c) {
      std::vector<double> x(n);
      for (auto& v : x) v = normal(rng);
      t.insert_or_assign("f" + std::to_string(c), Travine::Array::from_vector(std::move(x)));
    }
    for (int c = 0; c < 4; ++c) {
      std::vector<std::int64_t> x(n);
      for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<std::int64_t>(i) * (c + 1) + static_cast<std::int64_t>(rng() % 1000);
      t.insert_or_assign("i" + std::to_string(c), Travine::Array::from_vector(std::move(x)));
    }
    if (mode == "make-csv") return write_csv(t, argv[2]) ? 0 : 1;
    Travine::_write_parquet_table(t, argv[2], std::string("snappy"));
    return 0;
  }
  if (mode == "csv" && argc == 4) {
    Timer timer;
    timer.start();
    const auto item = Travine::read_csv_file(argv[2], std::nullopt, std::nullopt, std::nullopt,
                                             "utf-8", std::nullopt, false);
    Travine::write_csv_to_parquet(item, std::filesystem::path(argv[3]));
    timer.report();
    return 0;
  }
  if (mode == "read" && argc == 3) {
    Timer timer;
    timer.start();
    const auto t = read_table(argv[2]);
    timer.report();
    return t.empty() ? 1 : 0;
  }
  if (mode == "write" && argc == 4) {
    const auto t = read_table(argv[2]);
    Timer timer;
    timer.start();
    Travine::_write_parquet_table(t, argv[3], std::string("snappy"));
    timer.report();
    return 0;
  }
  std::fprintf(
      stderr,
      "usage: parquet_io_timer make|make-csv FILE ROWS | read FILE | write IN OUT | csv IN OUT\n");
  return 2;
}
