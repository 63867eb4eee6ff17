/*
 * Keeps one process-wide cap on memory, which starts at SIZE_MAX and so refuses nothing. Requests
 * are compared with the cap, and both memory figures are lowered to it, so code that plans by the
 * figures and code that simply asks meet the same limit.
 */
#include "travine/core/memory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <sstream>

#include "travine/core/text_forms.h"

namespace Travine {

OutOfMemoryError::OutOfMemoryError(const std::string& what, std::size_t nbytes)
    : InvalidValueError(what + " needs " + std::to_string(nbytes) +
                        " bytes, more than this machine can give") {}

void throw_reading_out_of_memory(const std::filesystem::path& path) {
  throw InvalidValueError("Reading " + path_form(path) +
                          " needs more memory than this machine can give");
}

namespace {
std::atomic<std::size_t> memory_limit{SIZE_MAX};
}  // namespace

// Relaxed order is enough, because the cap is a lone number that publishes no other data.
void limit_memory_to(std::size_t bytes) { memory_limit.store(bytes, std::memory_order_relaxed); }

void check_within_memory_limit(const std::string& what, std::size_t nbytes) {
  // A request of exactly the cap still passes.
  if (nbytes > memory_limit.load(std::memory_order_relaxed)) throw OutOfMemoryError(what, nbytes);
}

std::size_t physical_memory_bytes() {
  // The machine's memory does not change while the process runs, and asking for it is a system
  // call: readers check every dataset's size against it.
  static const std::size_t installed = [] {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return SIZE_MAX;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
  }();
  // The cap is applied outside the cached figure, so a limit set after the first call still takes
  // effect.
  return std::min(memory_limit.load(std::memory_order_relaxed), installed);
}

std::size_t available_memory_bytes() {
  const std::size_t physical = physical_memory_bytes();
  std::ifstream meminfo("/proc/meminfo");
  std::string line;
  while (std::getline(meminfo, line)) {
    if (!line.starts_with("MemAvailable:")) continue;
    // 13 is the length of "MemAvailable:". The number after it counts KiB: 2048 gives 2097152
    // bytes.
    std::istringstream fields(line.substr(13));
    unsigned long long kib = 0;
    if (fields >> kib) return std::min<std::size_t>(physical, static_cast<std::size_t>(kib) * 1024);
  }
  // Used when /proc/meminfo cannot be opened or has no readable MemAvailable line.
  const long pages = ::sysconf(_SC_AVPHYS_PAGES);
  const long page = ::sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return physical;
  return std::min(physical, static_cast<std::size_t>(pages) * static_cast<std::size_t>(page));
}

}  // namespace Travine
