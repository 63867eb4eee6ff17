#pragma once
// A pool of forked worker processes for the folder conversions and merges. Each task runs in a
// worker, so a crash or a hang of a C library on one damaged file ends that worker only: the task
// comes back as crashed (or timed out), a fresh worker takes the next task and the run goes on.
// Outcomes are handed back in task order, whatever order the workers finish in, so reports
// printed from them read as those of a run on one process.
//
// Workers are forked from the calling process and inherit its state; they run only library code
// (never Python, never the caller's printing), answer over a socket and leave with _exit.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "travine/core/errors.h"

namespace Travine {

// What one task gave back.
struct TaskOutcome {
  enum class State {
    Done,      // `payload` is what the task returned
    Failed,    // the task raised a TravineError: `kind`, `message`, `error_number`
    Crashed,   // the worker died: `signal` (0 when it exited, with `exit_status`)
    TimedOut,  // the task ran past the time limit and its worker was killed
  };
  State state = State::Done;
  std::string payload;
  // What the task wrote to its notes stream (a writer's remarks), in order.
  std::string notes;
  ErrorKind kind = ErrorKind::InvalidValue;
  std::string message;
  int error_number = 0;
  int signal = 0;
  int exit_status = 0;

  bool ok() const noexcept { return state == State::Done; }
  // Failed: raises the task's error again, of the same kind (OutputError with its errno).
  [[noreturn]] void rethrow() const;
};

struct WorkerPoolOptions {
  int jobs = 1;
  // Seconds a task may run before its worker is killed; absent: no limit.
  std::optional<double> timeout_s;
};

// A task: computes the result of item `index` in a worker, writing remarks to `notes`.
using WorkerTask = std::function<std::string(std::size_t index, std::ostream& notes)>;
// Receives the outcome of item `index`; called in index order, in the calling process.
using OutcomeHandler = std::function<void(std::size_t index, TaskOutcome&& outcome)>;

// Runs `task` for the items 0 .. n-1 on min(jobs, n) workers and hands every outcome to
// `handle` in index order, each as soon as those before it were handled. An exception from
// `handle` stops the run: the workers are killed (their unfinished outputs never appear) and the
// exception goes on to the caller. Throws StateError when a worker cannot be started.
void run_in_worker_processes(std::size_t n, const WorkerPoolOptions& options,
                             const WorkerTask& task, const OutcomeHandler& handle);

// Raises the error that ended the task on `source`: its own (Failed), or InvalidValueError
// "{source}: the HDF5 library crashed (signal N)" (a source read through HDF5; otherwise "the
// worker process crashed"), "{source}: the worker process stopped unexpectedly (exit status N)",
// "{source}: did not finish within {limit} s". Not for an outcome that is ok.
[[noreturn]] void raise_task_error(const TaskOutcome& outcome, const std::filesystem::path& source,
                                   bool through_hdf5, const WorkerPoolOptions& options);

// The processors this process may run on (at least 1): the default number of jobs.
int available_cores();

}  // namespace Travine
