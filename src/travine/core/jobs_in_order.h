#pragma once
// Independent jobs numbered 0 ... n - 1, taken in order by this thread and, when asked, by one
// more: the readers decode a file's large parts side by side this way.

#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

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

// run_jobs_in_order for jobs that may throw: a job that throws fails, and once both threads are
// done the exception of the first failed job in order is rethrown here, as running the jobs one
// after the other would have thrown it.
template <typename Job>
void run_throwing_jobs_in_order(std::size_t n, bool two_threads, Job&& job) {
  std::mutex lock;
  std::size_t failed_at = n;
  std::exception_ptr error;
  run_jobs_in_order(n, two_threads, [&](std::size_t k) {
    try {
      job(k);
      return true;
    } catch (...) {
      const std::lock_guard<std::mutex> hold(lock);
      if (k < failed_at) {
        failed_at = k;
        error = std::current_exception();
      }
      return false;
    }
  });
  if (error) std::rethrow_exception(error);
}

// The results of job(0) ... job(n - 1) in order, worked out as run_throwing_jobs_in_order runs
// them.
template <typename Job>
auto results_of_jobs_in_order(std::size_t n, bool two_threads, Job&& job) {
  std::vector<decltype(job(std::size_t{0}))> results(n);
  run_throwing_jobs_in_order(n, two_threads, [&](std::size_t k) { results[k] = job(k); });
  return results;
}

}  // namespace Travine
