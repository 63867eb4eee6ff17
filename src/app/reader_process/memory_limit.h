#pragma once
// The reader's memory limit. Damaged HDF5 metadata can make the HDF5 library allocate without end;
// the limit ends such a read in the reader instead of taking the machine. It bounds the process's
// data memory (RLIMIT_DATA: the heap and private writable mappings), not its mapped files, so files
// of any size still open. The first allocation the limit refuses is announced at once (the library
// that met it may then crash or fail with a message of its own), so that the application can say
// why the read failed.

#include <cstddef>

namespace kestrion {

// Whether this build of the reader applies its limit: not under AddressSanitizer, whose shadow
// memory alone is far beyond any limit and which owns the allocator.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool READER_MEMORY_LIMIT_APPLIES = false;
#else
inline constexpr bool READER_MEMORY_LIMIT_APPLIES = true;
#endif

// Limits the process's data memory to `bytes` (0: no limit) and calls `refused` once, on the first
// allocation of at most `bytes` that the limit refuses (larger requests are bad sizes, not a lack
// of memory). Also caps the library's own allocations at `bytes`, so that a size read from a file
// beyond the limit is refused with the library's error. `refused` must be async-signal-safe: it
// runs inside the allocator. Does nothing where the limit does not apply.
void limit_reader_memory(std::size_t bytes, void (*refused)() noexcept);

}  // namespace kestrion
