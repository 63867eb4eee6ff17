#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/test_support.h"
#include "travine/files/atomic_output.h"
#include "travine/files/distinct_names.h"

namespace {

using kestrion_test::TempDir;
namespace fs = std::filesystem;

using kestrion_test::entries_in;
using kestrion_test::read_file;

TEST(AtomicOutputFile, CommittedFileReplacesTheOutputWhole) {
  TempDir dir;
  const fs::path out = dir / "out.h5";
  kestrion_test::write_file(out, "old");
  {
    Travine::AtomicOutputFile file(out);
    EXPECT_EQ(file.temp_path().parent_path(), dir.path());
    EXPECT_NE(file.temp_path(), out);
    std::ofstream(file.temp_path(), std::ios::binary) << "new contents";
    EXPECT_EQ(read_file(out), "old");  // nothing visible before the commit
    file.commit();
  }
  EXPECT_EQ(read_file(out), "new contents");
  EXPECT_EQ(entries_in(dir.path()), 1u);
  // Readable like any file the user makes, not only by its owner.
  EXPECT_NE(fs::status(out).permissions() & fs::perms::group_read, fs::perms::none);
}

TEST(AtomicOutputFile, AWriterThatFailsHalfwayKeepsTheOldOutputAndLeavesNoTrace) {
  TempDir dir;
  const fs::path out = dir / "out.mat";
  kestrion_test::write_file(out, "old");
  try {
    Travine::AtomicOutputFile file(out);
    std::ofstream(file.temp_path(), std::ios::binary) << "half";
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read_file(out), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);

  // No old output: nothing appears under the output's name either.
  const fs::path fresh = dir / "fresh.parquet";
  { Travine::AtomicOutputFile file(fresh); }
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST(AtomicOutputFile, MissingFolderAndUnrenamableTargetsAreTypedErrors) {
  TempDir dir;
  EXPECT_TRAVINE_ERROR(Travine::AtomicOutputFile(dir / "missing" / "out.h5"),
                       Travine::ErrorKind::FileNotFound,
                       "Output folder not found: " + (dir / "missing").string());
  // A folder stands where the file should go: the commit fails and the folder stays.
  fs::create_directory(dir / "taken.h5");
  fs::create_directory(dir / "taken.h5" / "inside");
  Travine::AtomicOutputFile file(dir / "taken.h5");
  std::ofstream(file.temp_path()) << "x";
  EXPECT_THROW(file.commit(), Travine::InvalidValueError);
  EXPECT_TRUE(fs::is_directory(dir / "taken.h5" / "inside"));
}

TEST(DistinctNames, TakenNamesGetTheFirstFreeSuffix) {
  Travine::DistinctNames names({"data", "fs"});
  const struct {
    const char* wanted;
    const char* stored;
  } cases[] = {
      {"a_b", "a_b"},         {"a_b", "a_b_2"}, {"a_b", "a_b_3"}, {"data", "data_2"},
      {"data_2", "data_2_2"}, {"fs", "fs_2"},   {"x", "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(names.take(c.wanted), c.stored) << c.wanted;
  EXPECT_TRUE(names.is_taken("data_2"));

  std::ostringstream report;
  Travine::report_renamed_variable(&report, "data", "data_2", "data");
  Travine::report_renamed_variable(&report, "x", "x", "x");
  Travine::report_renamed_variable(nullptr, "data", "data_2", "data");
  EXPECT_EQ(report.str(),
            "note: variable 'data' is stored as 'data_2' because the name 'data' is taken\n");
}

}  // namespace
