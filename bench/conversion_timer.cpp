// Times one conversion inside the process, for bench/csv_to_hdf5_vs_pandas.py,
// bench/mat_folder_to_parquet_vs_scipy.py and bench/folder_conversion_memory.py:
//   conversion_timer csv-hdf5 IN OUT            reads the CSV file IN and writes it as the HDF5
//   file
//                                               OUT with deflate level 4 (read_csv_file +
//                                               write_csv_to_hdf5)
//   conversion_timer folder FROM TO SRC DEST    converts every FROM file (csv or mat) of the folder
//   SRC
//                                               to TO (parquet or hdf5) in DEST, quietly
// Prints wall seconds, CPU seconds and the peak resident set in KiB.

#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "travine/travine.h"

namespace {

double cpu_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int usage() {
  std::fprintf(stderr,
               "usage: conversion_timer csv-hdf5 IN OUT | folder csv|mat parquet|hdf5 SRC DEST\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  const auto wall0 = std::chrono::steady_clock::now();
  const double cpu0 = cpu_seconds();
  if (mode == "csv-hdf5" && argc == 4) {
    const auto item = Travine::read_csv_file(argv[2], std::nullopt, std::nullopt, std::nullopt,
                                             "utf-8", std::nullopt, false);
    Travine::write_csv_to_hdf5(item, std::filesystem::path(argv[3]), std::string("gzip"), 4);
  } else if (mode == "folder" && argc == 6) {
    const std::string from = argv[2], to = argv[3];
    Travine::FolderConversionOptions o;
    o.verbose = false;
    if (from == "csv" && to == "parquet") {
      Travine::convert_csv_directory_to_parquet(argv[4], argv[5], o);
    } else if (from == "csv" && to == "hdf5") {
      Travine::convert_csv_directory_to_hdf5(argv[4], argv[5], o);
    } else if (from == "mat" && to == "parquet") {
      Travine::convert_mat_directory_to_parquet(argv[4], argv[5], o);
    } else {
      return usage();
    }
  } else {
    return usage();
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  std::printf("%.6f %.6f %ld\n", wall, cpu_seconds() - cpu0, peak_rss_kib());
  return 0;
}
