#include "travine/core/storage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "travine/core/memory.h"
#include "travine/core/value.h"

namespace Travine {

std::shared_ptr<Storage> Storage::allocate(std::size_t nbytes) {
  return allocating("An array", nbytes, [nbytes] { return allocate_bytes(nbytes); });
}

std::shared_ptr<Storage> Storage::allocate_bytes(std::size_t nbytes) {
  if (nbytes >= HUGE_PAGE_BYTES) {
    std::byte* data = map_huge_pages(nbytes);
    const std::size_t mapped = huge_page_rounded(nbytes);
    return take(data, nbytes, [data, mapped] { unmap_huge_pages(data, mapped); });
  }
  // calloc(0) may return nullptr; keep a valid pointer for empty arrays.
  void* p = std::calloc(nbytes == 0 ? 1 : nbytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return take(static_cast<std::byte*>(p), nbytes, [p] { std::free(p); });
}

std::shared_ptr<Storage> Storage::allocate_objects(std::size_t count) {
  const std::size_t nbytes = count > SIZE_MAX / sizeof(Value) ? SIZE_MAX : count * sizeof(Value);
  Value* values = allocating("An array", nbytes, [count] { return new Value[count == 0 ? 1 : count]; });
  return take(reinterpret_cast<std::byte*>(values), count * sizeof(Value),
              [values] { delete[] values; });
}

}  // namespace Travine
