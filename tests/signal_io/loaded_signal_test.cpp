/*
 * Checks read_signal_file from the file on disk to its result: how the extension chooses the
 * reader, which error a bad input raises, how the summary text ends, and under which key the
 * variables land in Travine::DATA_VECTORS. That store outlives a single test, so it has to be
 * emptied around the reads. The fixture does this in SetUp and TearDown; the two plain tests at
 * the end call clear_signal_cache themselves, first and last.
 */
#include "app/signal_io/loaded_signal.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/registry/data_vectors.h"

namespace kestrion {
namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;
using Travine::ErrorKind;

// SetUp keeps keys left by earlier tests out of the exact key list compared below, and TearDown
// leaves none behind. GoogleTest makes a new fixture object for each test, so each one has its own
// dir.
class LoadedSignalTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_signal_cache(); }
  void TearDown() override { clear_signal_cache(); }
  TempDir dir;
};

TEST_F(LoadedSignalTest, ExtensionsAreComparedLowerCased) {
  const auto path = dir / "REC.SIG";
  write_file(path, std::string(8, '\0'));
  // Eight bytes at four per float32 make the two samples expected below.
  const LoadedSignal s = read_signal_file(path, 100.0, "float32");
  EXPECT_EQ(s.format, "sig");
  EXPECT_EQ(s.path, path);
  EXPECT_EQ(std::get<Travine::RawSignalFile>(s.data).n_samples(), 2);
  EXPECT_TRUE(Travine::DATA_VECTORS.contains(_store_key(path)));
}

TEST_F(LoadedSignalTest, FailuresAndTheirMessages) {
  const std::string supported = ". Supported: .csv, .h5, .hdf5, .mat, .parquet, .sig";
  const auto txt = dir / "notes.txt";
  const auto bare = dir / "README";
  const auto raw = dir / "x.sig";
  // Two bytes are one whole int16 sample, so x.sig itself is readable and the call without fs
  // fails for the missing frequency alone.
  for (const auto& p : {txt, bare, raw}) write_file(p, "ab");
  EXPECT_TRAVINE_ERROR(read_signal_file(txt), ErrorKind::InvalidValue,
                       "Unsupported signal format '.txt'" + supported);
  EXPECT_TRAVINE_ERROR(read_signal_file(bare), ErrorKind::InvalidValue,
                       "Unsupported signal format ''" + supported);
  EXPECT_TRAVINE_ERROR(read_signal_file(raw), ErrorKind::InvalidValue,
                       "Sampling frequency fs is required to read a raw .sig file.");
  EXPECT_TRAVINE_ERROR(read_signal_file(dir / "gone.sig", 1.0), ErrorKind::FileNotFound,
                       "Signal file not found: " + Travine::path_form(dir / "gone.sig"));
  // A directory exists but is no signal file, and it gets the same message as a missing path.
  EXPECT_TRAVINE_ERROR(read_signal_file(dir.path(), 1.0), ErrorKind::FileNotFound,
                       "Signal file not found: " + Travine::path_form(dir.path()));
  // Reader errors pass through unchanged.
  write_file(raw, "abc");
  EXPECT_TRAVINE_ERROR(read_signal_file(raw, 1.0), ErrorKind::InvalidValue,
                       "File size (3 bytes) is not a multiple of int16 sample size (2 bytes): " +
                           Travine::path_form(raw));
}

TEST_F(LoadedSignalTest, SummaryEndsWithExactlyOneLineFeed) {
  const auto path = dir / "s.sig";
  write_file(path, std::string(4, '\0'));
  const LoadedSignal s = read_signal_file(path, 2.0);
  ASSERT_FALSE(s.summary.empty());
  EXPECT_EQ(s.summary.back(), '\n');
  EXPECT_NE(s.summary[s.summary.size() - 2], '\n');
  // rfind gives the start of the last match. That equals the text's size less the line's length
  // when the text ends with the line, and npos when the line is absent.
  EXPECT_EQ(
      s.summary.rfind("  signal  : shape=(2,), dtype=int16, min=0, max=0\n"),
      s.summary.size() - std::string("  signal  : shape=(2,), dtype=int16, min=0, max=0\n").size());

  Travine::ParquetDataFile table;
  table.path = "t.parquet";
  EXPECT_EQ(summarize_loaded(table),
            "File: t.parquet\n  samples   : 0\n  variables : 0\n  names     :\n");
}

TEST_F(LoadedSignalTest, SameNameInTwoFoldersGetsTwoKeysAndRereadingReplaces) {
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  write_file(dir / "a" / "rec.sig", std::string(2, '\0'));
  write_file(dir / "b" / "rec.sig", std::string(4, '\0'));
  read_signal_file(dir / "a" / "rec.sig", 1.0);
  read_signal_file(dir / "b" / "rec.sig", 1.0);
  // The extra dot names the same file as the first read, so this replaces that entry: three reads,
  // two keys.
  read_signal_file(dir / "a" / "." / "rec.sig", 1.0);
  EXPECT_EQ(Travine::DATA_VECTORS.keys(),
            (std::vector<std::string>{(dir / "a" / "rec.sig").string(),
                                      (dir / "b" / "rec.sig").string()}));

  std::filesystem::create_symlink(dir / "b" / "rec.sig", dir / "link.sig");
  // The key follows the link to its target, so a file read through a link and read directly shares
  // one entry.
  EXPECT_EQ(_store_key(dir / "link.sig"), (dir / "b" / "rec.sig").string());
}

}  // namespace
}  // namespace kestrion

namespace kestrion {
namespace {

std::filesystem::path hdf5_fixture(const char* name) {
  return std::filesystem::path(KESTRION_SOURCE_DIR) / "tests" / "data" / "hdf5" / name;
}

TEST(ReadSignalFile, Hdf5TableLayoutOrTheGenericReader) {
  clear_signal_cache();
  const struct {
    const char* file;
    bool table;
  } cases[] = {
      {"table.h5", true},             // the variables layout
      {"types.h5", false},            // any other layout
      {"table_no_names.hdf5", true},  // names taken from the datasets
      {"other_layout.h5", false},
  };
  for (const auto& c : cases) {
    const LoadedSignal s = read_signal_file(hdf5_fixture(c.file));
    EXPECT_EQ(s.format, "hdf5") << c.file;
    // This check and the next use c.table and its negation, so a file must land in exactly one of
    // the two record types.
    EXPECT_EQ(std::holds_alternative<Travine::ParquetDataFile>(s.data), c.table) << c.file;
    EXPECT_EQ(std::holds_alternative<Travine::Hdf5Contents>(s.data), !c.table) << c.file;
    EXPECT_EQ(s.summary.back(), '\n');
    EXPECT_TRUE(Travine::DATA_VECTORS.contains(_store_key(hdf5_fixture(c.file)))) << c.file;
  }
  clear_signal_cache();
}

TEST(ReadSignalFile, CsvFilesUnderTheirAbsolutePaths) {
  clear_signal_cache();
  TempDir dir;
  std::filesystem::create_directories(dir / "a");
  std::filesystem::create_directories(dir / "b");
  write_file(dir / "a" / "run.CSV", "t,x\n0,1.5\n1,2.5\n");
  write_file(dir / "b" / "run.csv", "t,x\n0,3\n");
  const LoadedSignal a = read_signal_file(dir / "a" / "run.CSV");
  const LoadedSignal b = read_signal_file(dir / "b" / "run.csv");
  EXPECT_EQ(a.format, "csv");
  EXPECT_TRUE(std::holds_alternative<Travine::CsvDataFile>(b.data));
  // The count can be exact because the store was cleared first. The two files differ in folder and
  // keep separate entries.
  EXPECT_EQ(Travine::DATA_VECTORS.size(), 2u);
  EXPECT_EQ(Travine::DATA_VECTORS.at(_store_key(dir / "a" / "run.CSV")).keys(),
            (std::vector<std::string>{"t", "x"}));
  clear_signal_cache();
}

}  // namespace
}  // namespace kestrion
