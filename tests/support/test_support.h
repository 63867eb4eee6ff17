#pragma once
// Shared test helpers: a temporary folder, file reading and writing, running an outside program,
// a lowered file-size limit, a small mounted file system, and checks of typed errors.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "travine/core/errors.h"

namespace kestrion_test {

// A fresh folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
// The whole file's bytes (empty when it cannot be read).
std::string read_file(const std::filesystem::path& path);
// How many entries the folder holds.
std::size_t entries_in(const std::filesystem::path& folder);

// Runs a shell command (its standard error dropped) and returns its standard output; `status` is
// the wait status as pclose gives it (0 for success, -1 when the command could not be started).
std::string run_command(const std::string& cmd, int& status);

// `count` reals drawn uniformly from [-1, 1), the same for the same seed.
std::vector<double> random_samples(std::size_t count, unsigned seed);

// The folder of third-party conformance files, or empty when it is not there.
std::filesystem::path shared_testdata_dir();

// Runs fn and checks that it throws a Travine error of `kind` with exactly `message`.
::testing::AssertionResult throws_error(const std::function<void()>& fn, Travine::ErrorKind kind,
                                        const std::string& message);

// Lowers the limit on the size of files this process writes while it lives: a write past it
// fails with EFBIG (the SIGXFSZ that would kill the process is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    old_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  sighandler_t old_handler_;
};

// A small tmpfs mounted on a fresh folder for one test, to meet a full disk or a read-only file
// system for real; unmounted (and its folder removed) when the object goes, also when the test
// fails. Mounting needs root and a system that allows it: `skip_reason` says why there is none.
class ScratchMount {
 public:
  explicit ScratchMount(std::size_t size_bytes);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& skip_reason() const { return skip_reason_; }
  const std::filesystem::path& path() const { return dir_.path(); }
  std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }

  // Remounts it read-only, keeping what it holds.
  void make_read_only();
  // Fills what space is left with one file, "filler", so the next write meets a full disk.
  void fill_up();

 private:
  TempDir dir_;
  bool mounted_ = false;
  std::string skip_reason_;
};

// Skips the test with the mount's reason when it could not be made.
#define SKIP_WITHOUT_MOUNT(mount) \
  if (!(mount).mounted()) GTEST_SKIP() << (mount).skip_reason()

}  // namespace kestrion_test

#define EXPECT_TRAVINE_ERROR(statement, kind, message) \
  EXPECT_TRUE(::kestrion_test::throws_error([&] { (void)(statement); }, kind, message))
