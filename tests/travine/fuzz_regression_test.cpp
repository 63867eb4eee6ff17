// Every input the fuzzers once failed on, under tests/data/fuzz/<target>/, read again exactly as
// its target reads it: each must read or fail with a typed error that has a message. Any other
// exception fails the test; a crash fails the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_readers.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define KESTRION_LEAK_CHECKED 1
#endif

namespace {

struct FuzzTargetCase {
  const char* target;
  void (*read)(kestrion_fuzz::Bytes);
  // The HDF5 library leaks on some damaged files (fuzz/KNOWN_ISSUES.md); its inputs are read with
  // leak checking off in sanitizer builds.
  bool through_hdf5 = false;
};

// Leak checking off for the allocations made while it lives (sanitizer builds only).
struct LeakCheckPause {
  explicit LeakCheckPause(bool pause) : paused(pause) {
#ifdef KESTRION_LEAK_CHECKED
    if (paused) __lsan_disable();
#endif
  }
  ~LeakCheckPause() {
#ifdef KESTRION_LEAK_CHECKED
    if (paused) __lsan_enable();
#endif
  }
  bool paused;
};

class FuzzRegressionTest : public ::testing::TestWithParam<FuzzTargetCase> {};

std::vector<std::filesystem::path> fixtures_of(const std::string& target) {
  const auto dir = std::filesystem::path(KESTRION_SOURCE_DIR) / "tests" / "data" / "fuzz" / target;
  std::vector<std::filesystem::path> files;
  if (std::filesystem::is_directory(dir)) {
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_P(FuzzRegressionTest, ReadsOrFailsWithTypedError) {
  const FuzzTargetCase& c = GetParam();
  const auto files = fixtures_of(c.target);
  if (files.empty()) GTEST_SKIP() << "no fixtures under tests/data/fuzz/" << c.target;
  for (const auto& file : files) {
    SCOPED_TRACE(file.filename().string());
    const std::string bytes = kestrion_test::read_file(file);
    const LeakCheckPause pause(c.through_hdf5);
    try {
      c.read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const Travine::TravineError& e) {
      EXPECT_FALSE(e.message().empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, FuzzRegressionTest,
    ::testing::Values(FuzzTargetCase{"raw", kestrion_fuzz::read_raw_input},
                      FuzzTargetCase{"csv", kestrion_fuzz::read_csv_input},
                      FuzzTargetCase{"parquet", kestrion_fuzz::read_parquet_input},
                      FuzzTargetCase{"thrift", kestrion_fuzz::read_thrift_input},
                      FuzzTargetCase{"mat", kestrion_fuzz::read_mat_input},
                      FuzzTargetCase{"mat_v73", kestrion_fuzz::read_mat_v73_input, true},
                      FuzzTargetCase{"hdf5", kestrion_fuzz::read_hdf5_input, true}),
    [](const auto& info) { return std::string(info.param.target); });

}  // namespace
