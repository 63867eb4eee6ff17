#pragma once
// Independent jobs numbered 0 ... n - 1, taken in order by this thread and, when asked, by one
// more: the readers decode a file's large parts side by side this way.

#include <atomic>
#include <cstddef>
#include <system_error>
#include <thread>

namespace Travine {

// Runs job(0) ... job(n - 1), each once, on this thread and, when `two_threads`, on one more. A
// job returns false when it failed; jobs after a failed one are not started, so every job before
// the first failure has run, as when they run one after the other.
template <typename Job>
void run_jobs_in_order(std::size_t n, bool two_threads, Job&& job) {
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first_failed{n};
  const auto work = [&] {
    for (std::size_t k = next++; k < n && k < first_failed.load(); k = next++) {
      if (job(k)) continue;
      std::size_t seen = first_failed.load();
      while (k < seen && !first_failed.compare_exchange_weak(seen, k)) {
      }
    }
  };
  std::thread helper;
  if (two_threads && n > 1) {
    try {
      helper = std::thread(work);
    } catch (const std::system_error&) {
      // No second thread: this one does all the work.
    }
  }
  work();
  if (helper.joinable()) helper.join();
}

}  // namespace Travine
