#pragma once
// Shared, reference-counted element storage behind arrays. Large buffers are whole huge pages
// (huge_pages.h), so that filling them costs one fault per 2 MiB rather than one per 4 KiB.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "travine/core/huge_pages.h"

namespace Travine {

class Value;

// Where the bytes of a storage that maps a file lie: the file (device and inode) and the offset.
struct FileRange {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t offset = 0;
};

class Storage {
 public:
  using Release = std::function<void()>;

  Storage(std::byte* data, std::size_t nbytes, Release release)
      : data_(data), nbytes_(nbytes), release_(std::move(release)) {}
  ~Storage() {
    if (release_) release_();
  }
  Storage(const Storage&) = delete;
  Storage& operator=(const Storage&) = delete;

  // Read-only for everyone who shares the bytes; only the builder that allocated them writes,
  // through mutable_data() before handing them out.
  const std::byte* data() const noexcept { return data_; }
  std::byte* mutable_data() noexcept { return data_; }
  std::size_t nbytes() const noexcept { return nbytes_; }

  // Zero-filled bytes. Throws OutOfMemoryError when the memory cannot be had.
  static std::shared_ptr<Storage> allocate(std::size_t nbytes);
  // `count` absent values; OutOfMemoryError likewise.
  static std::shared_ptr<Storage> allocate_objects(std::size_t count);
  // A read-only private mapping of `nbytes` of the open file `fd` from `offset`, which remembers
  // its FileRange; nullptr when the range cannot be mapped (past the end of the file, or a file
  // that cannot be mapped). Writing to its bytes is a fault. A file cut short while mapped makes
  // reading the missing pages a fault too, so only a process that may die of it maps files.
  static std::shared_ptr<Storage> map_file_range(int fd, std::uint64_t offset, std::size_t nbytes);
  const std::optional<FileRange>& file_range() const noexcept { return file_range_; }

  // Takes over a buffer obtained elsewhere: `release` frees it when the last owner goes, or at
  // once when the wrapping itself cannot be allocated, so the buffer never leaks.
  template <typename F>
  static std::shared_ptr<Storage> take(std::byte* data, std::size_t nbytes, F release) {
    try {
      return std::make_shared<Storage>(data, nbytes, Release(release));
    } catch (...) {
      release();
      throw;
    }
  }
  // Takes over a vector's buffer without copying it.
  template <typename T>
  static std::shared_ptr<Storage> adopt(std::vector<T>&& values) {
    auto owner = std::make_shared<std::vector<T>>(std::move(values));
    auto* bytes = reinterpret_cast<std::byte*>(owner->data());
    const std::size_t n = owner->size() * sizeof(T);
    return std::make_shared<Storage>(bytes, n, [owner]() mutable { owner.reset(); });
  }

 private:
  static std::shared_ptr<Storage> allocate_bytes(std::size_t nbytes);

  std::byte* data_;
  std::size_t nbytes_;
  Release release_;
  std::optional<FileRange> file_range_;
};

// While on (for the whole process), readers map the data that lie in their file exactly as they
// read (contiguous HDF5 datasets, raw sample files) instead of reading them, and the storages carry
// their FileRange. For a process that only hands the arrays on (the application's reader process):
// the mappings are read-only, and a file cut short while mapped makes touching its missing pages a
// fault.
void map_file_data(bool on) noexcept;
bool mapping_file_data() noexcept;

// Called with every range Storage::map_file_range maps, as it maps it (one observer for the whole
// process: the reader process announces the ranges so that reading them can start at once).
using FileMappingObserver = void (*)(const FileRange& range, std::size_t nbytes);
void observe_file_mappings(FileMappingObserver observer) noexcept;

}  // namespace Travine
