#include "travine/core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace Travine {

namespace {

void advise_huge_pages(std::byte* data, std::size_t nbytes) {
#ifdef MADV_HUGEPAGE
  ::madvise(data, nbytes, MADV_HUGEPAGE);
#else
  (void)data;
  (void)nbytes;
#endif
}

}  // namespace

std::byte* map_huge_pages(std::size_t nbytes) {
  // No machine gives half the address space; refusing it also keeps the rounding below exact.
  if (nbytes > SIZE_MAX / 2) throw std::bad_alloc();
  const std::size_t rounded = huge_page_rounded(nbytes);
  // Reserved one huge page larger, then trimmed so that the start is huge-page aligned.
  const std::size_t reserve = rounded + HUGE_PAGE_BYTES;
  void* raw = ::mmap(nullptr, reserve, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) throw std::bad_alloc();
  const auto base = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t aligned = (base + HUGE_PAGE_BYTES - 1) & ~(HUGE_PAGE_BYTES - 1);
  const std::size_t head = aligned - base;
  const std::size_t tail = reserve - head - rounded;
  if (head != 0) ::munmap(raw, head);
  if (tail != 0) ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
  auto* data = reinterpret_cast<std::byte*>(aligned);
  advise_huge_pages(data, rounded);
  return data;
}

std::byte* remap_huge_pages(std::byte* data, std::size_t old_bytes, std::size_t new_bytes) {
  void* moved = ::mremap(data, old_bytes, new_bytes, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) throw std::bad_alloc();
  auto* out = static_cast<std::byte*>(moved);
  advise_huge_pages(out, new_bytes);
  return out;
}

void unmap_huge_pages(std::byte* data, std::size_t nbytes) noexcept { ::munmap(data, nbytes); }

}  // namespace Travine
