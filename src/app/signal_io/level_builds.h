#pragma once
// Summary levels built off the caller's thread and shared: every window that shows the same
// samples (the same storage, element type, offset, shape and strides) gets the same build, so
// nothing is summarised twice, and the levels go when the last window holding them does. One
// background thread builds the queued levels in turn; a build nobody holds any more is dropped
// from the queue or stopped within 64 Ki samples.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/signal_io/summary_levels.h"
#include "travine/core/array.h"

namespace kestrion {

class LevelBuild {
 public:
  enum class State { Waiting, Running, Ready, Failed };

  // Stops the build if it is still waiting or running (the last holder lets go).
  ~LevelBuild();
  LevelBuild(const LevelBuild&) = delete;
  LevelBuild& operator=(const LevelBuild&) = delete;

  State state() const;
  // Samples summarised so far, of samples_total(): the progress to show.
  std::int64_t samples_done() const;
  std::int64_t samples_total() const;
  // The levels once ready, else null.
  std::shared_ptr<const SummaryLevels> levels() const;
  // What went wrong when the build failed (memory, for instance), else empty.
  std::string error() const;
  // Blocks until the build is ready or has failed; the levels, or null when it failed.
  std::shared_ptr<const SummaryLevels> wait() const;

  // Calls `done` once when the build is ready or has failed: on the building thread, or at once
  // on the caller's when it has already finished. Returns an id for remove_done_callback, which
  // waits for a call in progress, so that once it returns the callback is never called again
  // (a callback must not remove itself).
  int on_done(std::function<void()> done);
  void remove_done_callback(int id);

  struct Job;
  explicit LevelBuild(std::shared_ptr<Job> job);

 private:
  std::shared_ptr<Job> job_;
};

// The shared build of the levels of `samples`: the one under way or done for the same samples
// while anyone holds it, else a new one queued on the background builder. Throws
// Travine::TypeError for element types that are neither numeric nor boolean.
std::shared_ptr<LevelBuild> shared_summary_levels(const Travine::Array& samples);

}  // namespace kestrion
