#pragma once
// A whole file mapped read-only and private: its pages come from the page cache as they are first
// touched, nothing is copied up front, and nothing done to the mapping can reach the file. The same
// class also presents bytes already in memory, so a reader has one source for both.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string_view>

namespace Travine {

class MappedFile {
 public:
  // Maps the file (nothing is mapped for an empty file, or for one without a size such as a FIFO).
  // Throws InvalidValueError "Cannot open {path}: {reason}" when it cannot be opened, "Cannot read
  // ..." when its size cannot be had and "Cannot map ..." when it cannot be mapped. `populate`
  // faults the whole file in with one call, for callers that read all of it at once.
  explicit MappedFile(const std::filesystem::path& path, bool populate = false);
  // Bytes already in memory, kept alive by `owner` for as long as this source lives.
  MappedFile(std::shared_ptr<const void> owner, const std::byte* data, std::size_t size) noexcept;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const std::byte* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }
  std::string_view bytes() const noexcept { return {reinterpret_cast<const char*>(data_), size_}; }

  // Bytes [offset, offset + n) are done with: the whole pages among them leave this process's
  // memory (the page cache keeps them) and would be read in again if touched. Nothing happens for
  // bytes in memory.
  void release(std::size_t offset, std::size_t n) const noexcept;

 private:
  const std::byte* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t mapped_ = 0;  // bytes of our own mapping at data_, 0 for bytes in memory
  std::shared_ptr<const void> owner_;
};

}  // namespace Travine
