/*
 * Holds the file, process, mount and error-checking helpers that the tests build on. Cleanup hangs
 * on object lifetime: a temporary folder is made in a constructor and deleted in its destructor,
 * and the scratch mount owns such a folder, so the file system has to come off before the folder
 * goes. A mount that cannot be made is recorded as a reason, not thrown, so the caller can skip
 * its test. The error check turns what it catches into a googletest result that says how the
 * outcome differed.
 */
#include "support/test_support.h"

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

namespace kestrion_test {

TempDir::TempDir() {
  std::random_device rd;
  const auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("kestrion-test-" + std::to_string(rd()));
    // False means the folder already exists, so another random name is tried; other failures throw
    // at once.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // Errors go to ec, since an exception leaving a destructor would end the program.
  std::filesystem::remove_all(path_, ec);
}

void write_file(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this check also reports a path that
  // cannot be opened.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::size_t entries_in(const std::filesystem::path& folder) {
  std::size_t n = 0;
  // Counts direct entries only: the iterator does not descend into subfolders and leaves out "."
  // and "..".
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

std::string run_command(const std::string& cmd, int& status) {
  std::string out;
  FILE* pipe = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return out;
  }
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  status = pclose(pipe);
  return out;
}

ScratchMount::ScratchMount(std::size_t size_bytes) {
  if (::geteuid() != 0) {
    skip_reason_ = "mounting a small file system needs root";
    return;
  }
  const std::string options = "size=" + std::to_string(size_bytes) + ",mode=0777";
  if (::mount("kestrion-test", dir_.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              options.c_str()) != 0) {
    skip_reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

ScratchMount::~ScratchMount() {
  // Runs before dir_ is destroyed, so the folder is bare when TempDir deletes it; MNT_DETACH lets
  // the unmount go through while files on it are still open.
  if (mounted_) ::umount2(dir_.path().c_str(), MNT_DETACH);
}

void ScratchMount::make_read_only() {
  // A remount replaces the mount's flags, so nosuid and nodev are given again to stay in force.
  if (::mount(nullptr, dir_.path().c_str(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
              nullptr) != 0) {
    throw std::runtime_error(std::string("cannot remount read-only: ") + std::strerror(errno));
  }
}

void ScratchMount::fill_up() {
  std::FILE* f = std::fopen((dir_ / "filler").c_str(), "wb");
  if (f == nullptr) throw std::runtime_error("cannot create the filler file");
  static const std::string block(4096, 'x');
  // A short count means a block could not be written in full, which ends the loop.
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  std::fclose(f);
}

std::filesystem::path shared_testdata_dir() {
  const auto dir = std::filesystem::path(KESTRION_SOURCE_DIR) / ".." / "shared" / "testdata";
  return std::filesystem::is_directory(dir) ? dir.lexically_normal() : std::filesystem::path();
}

::testing::AssertionResult throws_error(const std::function<void()>& fn, Travine::ErrorKind kind,
                                        const std::string& message) {
  try {
    fn();
  } catch (const Travine::TravineError& e) {
    if (e.kind() != kind) {
      return ::testing::AssertionFailure() << "threw " << e.kind_name() << " (" << e.what()
                                           << "), expected " << Travine::error_kind_name(kind);
    }
    if (e.what() != message) {
      return ::testing::AssertionFailure()
             << "message\n  " << e.what() << "\nexpected\n  " << message;
    }
    return ::testing::AssertionSuccess();
  } catch (const std::exception& e) {
    return ::testing::AssertionFailure() << "threw a foreign exception: " << e.what();
  }
  // Reached only when fn returned normally; an exception not derived from std::exception passes on
  // to the caller.
  return ::testing::AssertionFailure() << "threw nothing";
}

std::vector<double> random_samples(std::size_t count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  std::vector<double> x(count);
  for (double& v : x) v = dist(gen);
  return x;
}

}  // namespace kestrion_test
