// Times read_hdf5_quantities (every dataset and attribute, nothing registered) on one file and
// prints the best wall time of N runs in seconds; used by hdf5_read_vs_h5py.py.
//   hdf5_read_time FILE [N]

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "travine/hdf5/hdf5_quantities.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hdf5_read_time FILE [N]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 3;
  double best = 1e300;
  std::int64_t loaded = 0;
  for (int i = 0; i < runs; ++i) {
    const auto start = std::chrono::steady_clock::now();
    const Travine::Hdf5Contents c = Travine::read_hdf5_quantities(argv[1], std::nullopt, false);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    loaded = c.n_quantities();
    if (s < best) best = s;
  }
  std::printf("%.6f %lld\n", best, static_cast<long long>(loaded));
  return 0;
}
