// Every input the fuzzers once failed on, under tests/data/fuzz/<target>/, read again exactly as
// its target reads it: each must read or fail with a typed error that has a message. Any other
// exception fails the test; a crash fails the run. The same holds for damaged copies of one valid
// input per reader, made here: truncated, bit-flipped and overwritten.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_readers.h"
#include "support/test_support.h"
#include "travine/parquet/codec/parquet_table.h"
#include "travine/travine.h"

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

// What the test's output shows for a case: its target.
void PrintTo(const FuzzTargetCase& c, std::ostream* os) { *os << c.target; }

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

// One valid input per target, as the target reads it (the options byte first where it takes one).
std::string valid_input(const std::string& target) {
  const std::string csv = "t,x,name\n0,1.5,a\n1,2.5,b\n2,,c\n3,4.5,\"d,e\"\n";
  if (target == "raw") {
    std::string samples(std::string(1, '\0'));
    for (int k = 0; k < 64; ++k)
      samples += static_cast<char>(k * 37), samples += static_cast<char>(k);
    return samples;
  }
  if (target == "csv") return std::string(1, '\0') + csv;
  if (target == "parquet" || target == "thrift") {
    Travine::OrderedMap<Travine::Array> columns;
    columns.insert_or_assign("t",
                             Travine::Array::from_vector(std::vector<std::int64_t>{0, 1, 2, 3}));
    columns.insert_or_assign("x",
                             Travine::Array::from_vector(std::vector<double>{1.5, 2.5, 3.5, 4.5}));
    columns.insert_or_assign("name", Travine::Array::from_texts({"a", "b", "a", "c"}));
    const std::vector<std::uint8_t> file = Travine::parquet::write_parquet_bytes(columns, {});
    if (target == "parquet") return {file.begin(), file.end()};
    // The footer's metadata: the four bytes before the closing magic give its length.
    std::uint32_t length = 0;
    std::memcpy(&length, file.data() + file.size() - 8, 4);
    return std::string(1, '\0') + std::string(file.end() - 8 - length, file.end() - 8);
  }
  if (target == "mat") {
    const kestrion_test::TempDir dir;
    kestrion_test::write_file(dir / "run.csv", csv);
    const auto table = Travine::read_csv_file(dir / "run.csv");
    // Uncompressed, so that the damage reaches the elements rather than only the zlib stream.
    return kestrion_test::read_file(Travine::write_csv_to_mat(table, dir / "run.mat", true, false));
  }
  if (target == "mat_v73")
    return kestrion_test::read_file(std::filesystem::path(KESTRION_SOURCE_DIR) /
                                    "tests/data/mat_v73_small.mat");
  return kestrion_test::read_file(std::filesystem::path(KESTRION_SOURCE_DIR) /
                                  "tests/data/hdf5/table.h5");
}

// Damaged copies of `bytes`: cut at every eighth of its length and one byte short; for readers of
// our own (not over the HDF5 library, which may crash on damaged metadata), also 32 single bits
// flipped and 8 runs of eight bytes overwritten with 0xff, at places spread by a fixed generator.
std::vector<std::string> damaged_copies(const std::string& bytes, bool through_hdf5) {
  std::vector<std::string> out;
  for (std::size_t k = 1; k < 8; ++k) out.push_back(bytes.substr(0, bytes.size() * k / 8));
  out.push_back(bytes.substr(0, bytes.size() - 1));
  if (through_hdf5) return out;
  std::uint64_t state = 0x9e3779b97f4a7c15ull;
  const auto next = [&] {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return static_cast<std::size_t>(state % bytes.size());
  };
  for (int k = 0; k < 32; ++k) {
    std::string copy = bytes;
    copy[next()] ^= static_cast<char>(1u << (k % 8));
    out.push_back(std::move(copy));
  }
  for (int k = 0; k < 8; ++k) {
    std::string copy = bytes;
    const std::size_t at = next();
    for (std::size_t i = at; i < std::min(at + 8, copy.size()); ++i) copy[i] = '\xff';
    out.push_back(std::move(copy));
  }
  return out;
}

TEST_P(FuzzRegressionTest, DamagedValidInputsReadOrFailWithTypedErrors) {
  const FuzzTargetCase& c = GetParam();
  if (std::string(c.target) == "config") GTEST_SKIP() << "the configuration has its own tests";
  const std::string valid = valid_input(c.target);
  ASSERT_GT(valid.size(), 8u);
  // The valid input itself reads.
  c.read({reinterpret_cast<const std::uint8_t*>(valid.data()), valid.size()});
  int failures = 0;
  for (const std::string& bytes : damaged_copies(valid, c.through_hdf5)) {
    const LeakCheckPause pause(c.through_hdf5);
    try {
      c.read({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    } catch (const Travine::TravineError& e) {
      EXPECT_FALSE(e.message().empty());
      ++failures;
    }
  }
  // Damage is noticed (a flipped bit in a sample may still read). The Thrift target takes the
  // decoder's errors itself, as the file reader does.
  if (std::string(c.target) != "thrift") {
    EXPECT_GT(failures, 0);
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
