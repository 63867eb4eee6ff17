// Times read_hdf5_quantities (every dataset and attribute, nothing registered) on one file and
// prints the best wall time and the best CPU time of N runs in seconds, and the dataset count;
// used by hdf5_read_vs_h5py.py.
//   hdf5_read_time FILE [N]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "travine/hdf5/hdf5_quantities.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hdf5_read_time FILE [N]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  const auto cpu_seconds = [] {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  };
  double best = 1e300;
  double best_cpu = 1e300;
  std::int64_t loaded = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = cpu_seconds();
    const Travine::Hdf5Contents c = Travine::read_hdf5_quantities(argv[1], std::nullopt, false);
    const double cpu = cpu_seconds() - cpu_start;
    const double s =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loaded = c.n_quantities();
    if (s < best) best = s;
    if (cpu < best_cpu) best_cpu = cpu;
  }
  std::printf("%.6f %.6f %lld\n", best, best_cpu, static_cast<long long>(loaded));
  return 0;
}
