#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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

using Kind = Travine::AtomicOutputFile::Kind;

// Both forms of the file: unnamed, and the named temporary of file systems without unnamed files.
class AtomicOutputFileTest : public ::testing::TestWithParam<Kind> {};

std::string kind_name(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::Unnamed ? "Unnamed" : "Named";
}

void write_through_name(const Travine::AtomicOutputFile& file, const std::string& bytes) {
  std::ofstream(file.write_path(), std::ios::binary) << bytes;
}

TEST_P(AtomicOutputFileTest, CommittedFileReplacesTheOutputWhole) {
  TempDir dir;
  const fs::path out = dir / "out.h5";
  kestrion_test::write_file(out, "old");
  {
    Travine::AtomicOutputFile file(out, GetParam());
    EXPECT_EQ(file.kind(), GetParam());
    // While it is written, the unnamed file has no entry in the folder at all.
    EXPECT_EQ(entries_in(dir.path()), GetParam() == Kind::Unnamed ? 1u : 2u);
    write_through_name(file, "new contents");
    EXPECT_EQ(read_file(out), "old");  // nothing visible before the commit
    file.commit();
  }
  EXPECT_EQ(read_file(out), "new contents");
  EXPECT_EQ(entries_in(dir.path()), 1u);
  // Readable like any file the user makes, not only by its owner.
  EXPECT_NE(fs::status(out).permissions() & fs::perms::group_read, fs::perms::none);

  // A new output, written through the descriptor.
  const fs::path fresh = dir / "fresh.parquet";
  {
    Travine::AtomicOutputFile file(fresh, GetParam());
    file.write("abc", 3);
    file.write("def", 3);
    file.commit();
  }
  EXPECT_EQ(read_file(fresh), "abcdef");
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

TEST_P(AtomicOutputFileTest, AWriterThatFailsHalfwayKeepsTheOldOutputAndLeavesNoTrace) {
  TempDir dir;
  const fs::path out = dir / "out.mat";
  kestrion_test::write_file(out, "old");
  try {
    Travine::AtomicOutputFile file(out, GetParam());
    write_through_name(file, "half");
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(read_file(out), "old");
  EXPECT_EQ(entries_in(dir.path()), 1u);

  // No old output: nothing appears under the output's name either.
  const fs::path fresh = dir / "fresh.parquet";
  { Travine::AtomicOutputFile file(fresh, GetParam()); }
  EXPECT_FALSE(fs::exists(fresh));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

TEST_P(AtomicOutputFileTest, MissingFolderAndUnreplaceableTargetsAreTypedErrors) {
  TempDir dir;
  EXPECT_TRAVINE_ERROR(Travine::AtomicOutputFile(dir / "missing" / "out.h5", GetParam()),
                       Travine::ErrorKind::FileNotFound,
                       "Output folder not found: " + (dir / "missing").string());
  // A folder stands where the file should go: the commit fails naming the output, not a
  // temporary name, and the folder stays.
  fs::create_directory(dir / "taken.h5");
  fs::create_directory(dir / "taken.h5" / "inside");
  {
    Travine::AtomicOutputFile file(dir / "taken.h5", GetParam());
    file.write("x", 1);
    EXPECT_TRAVINE_ERROR(file.commit(), Travine::ErrorKind::OutputFailed,
                         "Cannot write " + (dir / "taken.h5").string() + ": Is a directory");
  }
  EXPECT_TRUE(fs::is_directory(dir / "taken.h5" / "inside"));
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

// A process killed while it writes leaves the old output as it was and, with the unnamed file,
// nothing else: no temporary file is left for later runs to trip over.
TEST_P(AtomicOutputFileTest, AProcessKilledMidWriteLeavesOnlyTheOldOutput) {
  TempDir dir;
  const fs::path out = dir / "out.h5";
  kestrion_test::write_file(out, "old");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Travine::AtomicOutputFile file(out, GetParam());
    const std::string chunk(1 << 16, 'n');
    for (int k = 0; k < 16; ++k) file.write(chunk.data(), chunk.size());
    (void)!::write(ready[1], "w", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char signal_byte = 0;
  const ssize_t got = ::read(ready[0], &signal_byte, 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  EXPECT_EQ(got, 1) << "the writer did not get halfway";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(out), "old");
  if (GetParam() == Kind::Unnamed) {
    EXPECT_EQ(entries_in(dir.path()), 1u);
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, AtomicOutputFileTest, ::testing::Values(Kind::Unnamed, Kind::Named),
                         kind_name);

// On a read-only file system the file cannot be made: the error names the output and the
// system's reason, and nothing is left.
TEST(AtomicOutputFile, AReadOnlyFileSystemIsAnOutputError) {
  kestrion_test::ScratchMount mount(1 << 20);
  SKIP_WITHOUT_MOUNT(mount);
  kestrion_test::write_file(mount / "out.h5", "old");
  mount.make_read_only();
  EXPECT_TRAVINE_ERROR(Travine::AtomicOutputFile(mount / "out.h5"),
                       Travine::ErrorKind::OutputFailed,
                       "Cannot write " + (mount / "out.h5").string() + ": Read-only file system");
  EXPECT_EQ(read_file(mount / "out.h5"), "old");
}

// A full disk and a file-size limit refuse plain writes with the system's reason.
TEST(AtomicOutputFile, RefusedWritesNameTheOutputAndTheSystemsReason) {
  kestrion_test::ScratchMount mount(64 << 10);
  SKIP_WITHOUT_MOUNT(mount);
  const std::string block(4096, 'b');
  {
    Travine::AtomicOutputFile file(mount / "full.parquet");
    const auto fill = [&] {
      for (int k = 0; k < 64; ++k) file.write(block.data(), block.size());
    };
    EXPECT_TRAVINE_ERROR(
        fill(), Travine::ErrorKind::OutputFailed,
        "Cannot write " + (mount / "full.parquet").string() + ": No space left on device");
    EXPECT_EQ(file.failed_write_reason(0), ENOSPC);
  }
  EXPECT_EQ(entries_in(mount.path()), 0u);

  TempDir dir;
  {
    Travine::AtomicOutputFile file(dir / "big.mat");
    const kestrion_test::FileSizeLimit limit(16 << 10);
    const auto fill = [&] {
      for (int k = 0; k < 8; ++k) file.write(block.data(), block.size());
    };
    EXPECT_TRAVINE_ERROR(fill(), Travine::ErrorKind::OutputFailed,
                         "Cannot write " + (dir / "big.mat").string() + ": File too large");
    EXPECT_EQ(file.failed_write_reason(0), EFBIG);
  }
  // Where the probe succeeds, only an errno that a refused write gives is a reason.
  Travine::AtomicOutputFile healthy(dir / "ok.h5");
  EXPECT_EQ(healthy.failed_write_reason(ENOENT), 0);
  EXPECT_EQ(healthy.failed_write_reason(ENOSPC), ENOSPC);
  EXPECT_EQ(fs::file_size(healthy.write_path()), 0u);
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
