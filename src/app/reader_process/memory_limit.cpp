// Part of the kestrion-reader executable only: it wraps the C library's allocator of the whole
// process.

#include "app/reader_process/memory_limit.h"

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "travine/core/memory.h"

#if defined(__SANITIZE_ADDRESS__)

void kestrion::limit_reader_memory(std::size_t, void (*)() noexcept) {}

#else

namespace kestrion {

namespace {

std::atomic<std::size_t> limit_bytes{0};
std::atomic<void (*)() noexcept> on_refusal{nullptr};

// Called with the result of every allocation of `nbytes` through malloc, calloc or realloc.
void* noted_allocation(void* allocated, std::size_t nbytes) noexcept {
  if (allocated == nullptr && nbytes != 0) {
    const std::size_t limit = limit_bytes.load(std::memory_order_relaxed);
    if (limit != 0 && nbytes <= limit) {
      if (auto* refused = on_refusal.exchange(nullptr)) refused();
    }
  }
  return allocated;
}

}  // namespace

void limit_reader_memory(std::size_t bytes, void (*refused)() noexcept) {
  if (bytes == 0) return;
  rlimit limit{};
  if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY ? bytes : std::min<rlim_t>(bytes, limit.rlim_max);
  if (setrlimit(RLIMIT_DATA, &limit) != 0) return;
  Travine::limit_memory_to(bytes);
  on_refusal.store(refused);
  limit_bytes.store(bytes);
}

}  // namespace kestrion

// The C library's allocator under its own names: every allocation still comes from it, so its free
// releases what these return.
extern "C" {
void* __libc_malloc(std::size_t nbytes) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* p, std::size_t nbytes) noexcept;

void* malloc(std::size_t nbytes) noexcept {
  return kestrion::noted_allocation(__libc_malloc(nbytes), nbytes);
}

void* calloc(std::size_t count, std::size_t size) noexcept {
  std::size_t nbytes = 0;
  if (__builtin_mul_overflow(count, size, &nbytes)) return __libc_calloc(count, size);
  return kestrion::noted_allocation(__libc_calloc(count, size), nbytes);
}

void* realloc(void* p, std::size_t nbytes) noexcept {
  return kestrion::noted_allocation(__libc_realloc(p, nbytes), nbytes);
}
}

#endif
