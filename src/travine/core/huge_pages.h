#pragma once
// Anonymous memory in whole huge pages: aligned on a huge-page boundary and marked for
// transparent huge pages, so that filling it costs one page fault per 2 MiB rather than one per
// 4 KiB. The kernel supplies zero pages on first touch. Array storage and the growing columns of
// the CSV reader both take their large buffers from here.

#include <cstddef>

namespace Travine {

// Bytes from which a fresh allocation is backed by huge pages.
inline constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{2} << 20;

// `nbytes` rounded up to whole huge pages.
constexpr std::size_t huge_page_rounded(std::size_t nbytes) {
  return (nbytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
}

// Maps huge_page_rounded(nbytes) zero bytes; std::bad_alloc when the system refuses.
std::byte* map_huge_pages(std::size_t nbytes);
// Resizes a mapping from map_huge_pages from `old_bytes` to `new_bytes` (both whole huge pages),
// moving it where it must: the page tables move, the bytes are not copied. std::bad_alloc when
// the system refuses; the old mapping is then left as it was.
std::byte* remap_huge_pages(std::byte* data, std::size_t old_bytes, std::size_t new_bytes);
void unmap_huge_pages(std::byte* data, std::size_t nbytes) noexcept;

}  // namespace Travine
