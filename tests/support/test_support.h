#pragma once
// Shared test helpers: a temporary folder, file reading and writing, running an outside program,
// and checks of typed errors.

#include <gtest/gtest.h>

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

}  // namespace kestrion_test

#define EXPECT_TRAVINE_ERROR(statement, kind, message) \
  EXPECT_TRUE(::kestrion_test::throws_error([&] { (void)(statement); }, kind, message))
