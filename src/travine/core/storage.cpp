/*
 * Obtains the bytes behind arrays from huge pages, the C heap, new[] or a file mapping, and pairs
 * each buffer with the release that undoes that very allocation. Refused memory ends in an
 * OutOfMemoryError, while a file range that cannot be mapped gives nullptr. The mapping switch is
 * only stored and reported here: map_file_range does not consult it.
 */
#include "travine/core/storage.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "travine/core/memory.h"
#include "travine/core/value.h"

namespace Travine {

namespace {

std::atomic<bool> file_data_mapped{false};
std::atomic<FileMappingObserver> file_mapping_observer{nullptr};

}  // namespace

void map_file_data(bool on) noexcept { file_data_mapped.store(on, std::memory_order_relaxed); }
bool mapping_file_data() noexcept { return file_data_mapped.load(std::memory_order_relaxed); }
void observe_file_mappings(FileMappingObserver observer) noexcept {
  file_mapping_observer.store(observer);
}

std::shared_ptr<Storage> Storage::allocate(std::size_t nbytes) {
  return allocating("An array", nbytes, [nbytes] { return allocate_bytes(nbytes); });
}

std::shared_ptr<Storage> Storage::allocate_bytes(std::size_t nbytes) {
  if (nbytes >= HUGE_PAGE_BYTES) {
    std::byte* data = map_huge_pages(nbytes);
    // Unmapping needs the rounded length: a request of 3 MiB occupies 4 MiB.
    const std::size_t mapped = huge_page_rounded(nbytes);
    return take(data, nbytes, [data, mapped] { unmap_huge_pages(data, mapped); });
  }
  // calloc(0) may return nullptr; keep a valid pointer for empty arrays.
  void* p = std::calloc(nbytes == 0 ? 1 : nbytes, 1);
  // allocate() turns this into an OutOfMemoryError that names the size.
  if (p == nullptr) throw std::bad_alloc();
  return take(static_cast<std::byte*>(p), nbytes, [p] { std::free(p); });
}

std::shared_ptr<Storage> Storage::map_file_range(int fd, std::uint64_t offset, std::size_t nbytes) {
  struct stat st {};
  if (nbytes == 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
  const auto file_size = static_cast<std::uint64_t>(st.st_size);
  // Subtracting avoids the wrap that offset + nbytes could have; the first test keeps the
  // subtraction from going below zero.
  if (offset > file_size || nbytes > file_size - offset) return nullptr;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGE_SIZE));
  // mmap takes only page-aligned offsets. With 4096-byte pages, offset 5000 is mapped from 4096
  // and the data start 904 bytes in.
  const std::uint64_t head = offset % page;
  const std::size_t mapped = nbytes + static_cast<std::size_t>(head);
  void* p = mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(offset - head));
  if (p == MAP_FAILED) return nullptr;
  auto storage =
      take(static_cast<std::byte*>(p) + head, nbytes, [p, mapped] { munmap(p, mapped); });
  storage->file_range_ = FileRange{static_cast<std::uint64_t>(st.st_dev),
                                   static_cast<std::uint64_t>(st.st_ino), offset};
  if (const FileMappingObserver observer = file_mapping_observer.load())
    observer(*storage->file_range_, nbytes);
  return storage;
}

std::shared_ptr<Storage> Storage::allocate_objects(std::size_t count) {
  // An overflowing product becomes SIZE_MAX instead of wrapping to a small size; new[] then
  // refuses the count with an exception derived from std::bad_alloc.
  const std::size_t nbytes = count > SIZE_MAX / sizeof(Value) ? SIZE_MAX : count * sizeof(Value);
  Value* values =
      allocating("An array", nbytes, [count] { return new Value[count == 0 ? 1 : count]; });
  return take(reinterpret_cast<std::byte*>(values), count * sizeof(Value),
              [values] { delete[] values; });
}

}  // namespace Travine
