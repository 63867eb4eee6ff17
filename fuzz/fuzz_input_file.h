#pragma once
// The fuzz input as a file: readers that take a path read the bytes from a per-process file in
// /dev/shm (memory-backed, so a run costs no disk I/O). The file is rewritten for every input and
// removed when the process ends normally.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace kestrion_fuzz {

class FuzzInputFile {
 public:
  // `name` and `extension` ("sig", "csv", ...) make the file's name: one per target and process.
  FuzzInputFile(const std::string& name, const std::string& extension)
      : path_(std::filesystem::path(shm_dir()) /
              ("kestrion_fuzz_" + name + "_" + std::to_string(::getpid()) + "." + extension)) {}
  ~FuzzInputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  FuzzInputFile(const FuzzInputFile&) = delete;
  FuzzInputFile& operator=(const FuzzInputFile&) = delete;

  // Replaces the file's contents with `size` bytes; aborts when it cannot (a broken harness, not
  // a finding about the reader).
  const std::filesystem::path& write(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path_.c_str(), "wb");
    if (f == nullptr || (size > 0 && std::fwrite(data, 1, size, f) != size) ||
        std::fclose(f) != 0) {
      std::perror(path_.c_str());
      std::abort();
    }
    return path_;
  }

 private:
  static const char* shm_dir() {
    return std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
  }

  std::filesystem::path path_;
};

}  // namespace kestrion_fuzz
