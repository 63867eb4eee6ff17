#include "support/outside_parquet_readers.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace kestrion_test {

namespace {

const std::filesystem::path PREFIX = NPM_PREFIX;
const std::filesystem::path SCRIPTS = INTEROP_SCRIPTS;

std::string run(const std::string& cmd, int& status) { return run_command(cmd, status); }

std::string file_text(const std::filesystem::path& path) { return read_file(path); }

// Holds an exclusive lock on the npm folder, so test programs running side by side do not
// install into it at the same time.
class PrefixLock {
 public:
  PrefixLock() {
    std::filesystem::create_directories(PREFIX);
    fd_ = ::open((PREFIX / ".install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~PrefixLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  PrefixLock(const PrefixLock&) = delete;
  PrefixLock& operator=(const PrefixLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::optional<std::string> outside_parquet_readers_missing() {
  int status = 0;
  run("node --version", status);
  if (status != 0) return "Node.js is not installed";
  const PrefixLock lock;
  if (!std::filesystem::exists(PREFIX / "node_modules" / "hyparquet") ||
      !std::filesystem::exists(PREFIX / "node_modules" / "@duckdb" / "node-api")) {
    run("npm install --prefix '" + PREFIX.string() +
            "' --no-audit --no-fund --silent hyparquet hyparquet-compressors @duckdb/node-api",
        status);
    if (status != 0) return "npm could not install hyparquet and @duckdb/node-api";
  }
  // A script is replaced only when it changed, so a test reading it meanwhile never sees half a
  // file.
  for (const char* script : {"hyparquet_dump.mjs", "duckdb_dump.mjs"}) {
    if (file_text(SCRIPTS / script) != file_text(PREFIX / script)) {
      std::filesystem::copy_file(SCRIPTS / script, PREFIX / script,
                                 std::filesystem::copy_options::overwrite_existing);
    }
  }
  return std::nullopt;
}

nlohmann::json dump_parquet_with(const char* script, const std::filesystem::path& file) {
  int status = 0;
  const std::string out =
      run("node '" + (PREFIX / script).string() + "' '" + file.string() + "'", status);
  EXPECT_EQ(status, 0) << script;
  return nlohmann::json::parse(out);
}

}  // namespace kestrion_test
