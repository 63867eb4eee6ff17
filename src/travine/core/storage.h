#pragma once
// Shared, reference-counted element storage behind arrays. Large buffers are whole huge pages
// (huge_pages.h), so that filling them costs one fault per 2 MiB rather than one per 4 KiB.

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "travine/core/huge_pages.h"

namespace Travine {

class Value;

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

  std::byte* data() const noexcept { return data_; }
  std::size_t nbytes() const noexcept { return nbytes_; }

  // Zero-filled bytes. Throws OutOfMemoryError when the memory cannot be had.
  static std::shared_ptr<Storage> allocate(std::size_t nbytes);
  // `count` absent values; OutOfMemoryError likewise.
  static std::shared_ptr<Storage> allocate_objects(std::size_t count);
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
};

}  // namespace Travine
