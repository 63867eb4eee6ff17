#pragma once
// Reading a whole file into array storage in one pass.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "travine/core/storage.h"

namespace Travine {

// An open file whose size is taken once from its descriptor, then read whole.
class WholeFileReader {
 public:
  // Opens the file; throws InvalidValueError when it cannot be opened.
  explicit WholeFileReader(const std::filesystem::path& path);
  ~WholeFileReader();
  WholeFileReader(const WholeFileReader&) = delete;
  WholeFileReader& operator=(const WholeFileReader&) = delete;

  std::size_t size() const noexcept { return size_; }
  // Reads all `size()` bytes into fresh storage (huge-page backed when large). Throws
  // InvalidValueError on an I/O error or when the file shrank in between.
  std::shared_ptr<Storage> read_all() const;
  // The whole file mapped read-only (Storage::map_file_range); nullptr when it cannot be mapped.
  std::shared_ptr<Storage> map_all() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::size_t size_ = 0;
};

}  // namespace Travine
