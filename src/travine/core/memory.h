#pragma once
// How much memory the machine has, and the one error every reader gives when a size it read from a
// file cannot be allocated: "{what} needs {n} bytes, more than this machine can give".

#include <cstddef>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "travine/core/errors.h"

namespace Travine {

// An allocation the machine refused; an invalid value, since only bad input asks for that much.
class OutOfMemoryError : public InvalidValueError {
 public:
  OutOfMemoryError(const std::string& what, std::size_t nbytes);
};

[[noreturn]] void throw_reading_out_of_memory(const std::filesystem::path& path);

// Physical memory in bytes; SIZE_MAX when the system does not say.
std::size_t physical_memory_bytes();
// Memory the system can hand out now without swapping (MemAvailable), at most the physical memory.
std::size_t available_memory_bytes();

// Caps the two figures above and every `allocating` request for the rest of the process, for a
// process that must stay within less than the machine has (the fuzz targets run under a fixed
// memory limit, and an allocation past it would be reported instead of refused).
void limit_memory_to(std::size_t bytes);
// Throws OutOfMemoryError when `nbytes` is above the cap set by limit_memory_to.
void check_within_memory_limit(const std::string& what, std::size_t nbytes);

// Runs `allocate`, turning std::bad_alloc and std::length_error into OutOfMemoryError naming
// `what` and the `nbytes` it asked for.
template <typename F>
decltype(auto) allocating(const std::string& what, std::size_t nbytes, F&& allocate) {
  check_within_memory_limit(what, nbytes);
  try {
    return std::forward<F>(allocate)();
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryError(what, nbytes);
  } catch (const std::length_error&) {
    throw OutOfMemoryError(what, nbytes);
  }
}

// For a reader's outermost call, where the size of a refused allocation is not known: runs `read`,
// turning std::bad_alloc and std::length_error into InvalidValueError "Reading {path} needs more
// memory than this machine can give".
template <typename F>
decltype(auto) reading_within_memory(const std::filesystem::path& path, F&& read) {
  try {
    return std::forward<F>(read)();
  } catch (const std::bad_alloc&) {
    throw_reading_out_of_memory(path);
  } catch (const std::length_error&) {
    throw_reading_out_of_memory(path);
  }
}

}  // namespace Travine
