// Loads one MAT-file a few times with read_mat_file (unregistered) and prints the best wall time
// and the best process CPU time in seconds, and the array elements read. bench/mat_read_vs_scipy.py
// runs it with REPEAT 1 and times the whole process.
//   mat_load_time FILE [REPEAT]

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "travine/mat/mat_file.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mat_load_time FILE [REPEAT]\n");
    return 2;
  }
  const int repeat = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = std::numeric_limits<double>::infinity();
  double best_cpu = best;
  const auto cpu_now = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  std::int64_t elements = 0;
  for (int i = 0; i < repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_now();
    const Travine::MatFile f = Travine::read_mat_file(argv[1], false);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
    best_cpu = std::min(best_cpu, cpu_now() - cpu_start);
    elements = 0;
    for (const auto& [name, a] : f.array_variables()) elements += a.size();
  }
  std::printf("%.4f %.4f %lld\n", best, best_cpu, static_cast<long long>(elements));
  return 0;
}
