/*
 * Maps a regular file for reading, or presents memory kept alive by an owner, behind the same
 * pointer and size. The mapped length is set only for a mapping made here, and it decides whether
 * the destructor unmaps and whether a release does anything. Failed system calls become
 * InvalidValueError with the system's reason.
 */
#include "travine/files/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw InvalidValueError(what + " " + path_form(path) + ": " + std::strerror(err));
}

// Closes the descriptor however the constructor leaves; the mapping outlives it.
struct Descriptor {
  int fd;
  ~Descriptor() { ::close(fd); }
};

}  // namespace

MappedFile::MappedFile(const std::filesystem::path& path, bool populate) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) fail("Cannot open", path, errno);
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) fail("Cannot read", path, errno);
  // Only a regular file's st_size is used; a directory or device counts as empty.
  const std::size_t size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  // mmap rejects a zero length, so the source keeps its null pointer and size 0.
  if (size == 0) return;
  int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
  if (populate) flags |= MAP_POPULATE;
#else
  (void)populate;
#endif
  void* p = ::mmap(nullptr, size, PROT_READ, flags, file.fd, 0);
  if (p == MAP_FAILED) fail("Cannot map", path, errno);
  ::madvise(p, size, MADV_SEQUENTIAL);
  data_ = static_cast<const std::byte*>(p);
  size_ = size;
  mapped_ = size;
}

MappedFile::MappedFile(std::shared_ptr<const void> owner, const std::byte* data,
                       std::size_t size) noexcept
    : data_(data), size_(size), owner_(std::move(owner)) {}

MappedFile::~MappedFile() {
  if (mapped_ != 0) ::munmap(const_cast<std::byte*>(data_), mapped_);
}

void MappedFile::release(std::size_t offset, std::size_t n) const noexcept {
  if (mapped_ == 0 || offset >= mapped_) return;
  // Cutting n by subtraction avoids forming offset + n, which could overflow for a huge n.
  n = std::min(n, mapped_ - offset);
  static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGE_SIZE));
  const auto start = reinterpret_cast<std::uintptr_t>(data_ + offset);
  // The start rounds up and the end down, so a page shared with bytes outside the range stays.
  // With 4096-byte pages, bytes 1000 to 9000 of the mapping give up only 4096 to 8192.
  const std::uintptr_t first = (start + page - 1) / page * page;
  const std::uintptr_t last = (start + n) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace Travine
