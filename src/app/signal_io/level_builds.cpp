/*
 * Runs summary-level builds one after another on a single background thread and gives callers with
 * the same samples the same build. A request either finds a live match or queues a new Job; the
 * worker takes it, runs SummaryLevels::build and publishes the outcome through finish. The
 * LevelBuild handle and the builder share ownership of a Job, so it survives whichever lets go
 * first. A Job has one mutex for its state and result and another for callbacks, while the
 * builder's own mutex guards the queue and the known builds.
 */
#include "app/signal_io/level_builds.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "travine/core/errors.h"

namespace kestrion {

struct LevelBuild::Job {
  // Members are initialised in declaration order, so total reads the size before the array is
  // moved into samples.
  explicit Job(Travine::Array a) : total(a.size()), samples(std::move(a)) {}

  LevelBuildProgress progress;
  const std::int64_t total;

  mutable std::mutex mutex;  // guards what follows up to the callbacks
  mutable std::condition_variable finished;
  Travine::Array samples;  // let go of when the build is stopped before it ran
  State state = State::Waiting;
  std::shared_ptr<const SummaryLevels> levels;
  std::string error;

  std::mutex callbacks_mutex;  // held while callbacks run
  bool callbacks_called = false;
  int next_callback = 0;
  std::vector<std::pair<int, std::function<void()>>> callbacks;

  void run();
  void finish(State final_state, std::shared_ptr<const SummaryLevels> result, std::string why);
};

void LevelBuild::Job::run() {
  Travine::Array a;
  {
    std::lock_guard lock(mutex);
    // The handle's destructor sets cancel before taking this mutex. Either the flag is seen here,
    // or the destructor finds the state Running and leaves the samples alone.
    if (progress.cancel.load()) return;
    state = State::Running;
    a = samples;
  }
  try {
    // Built from a copy of the array without the lock, so state() and levels() do not block during
    // a long build. A null result leaves state and callbacks untouched.
    std::shared_ptr<const SummaryLevels> result = SummaryLevels::build(a, &progress);
    if (result) finish(State::Ready, std::move(result), {});
  } catch (const std::bad_alloc&) {
    finish(State::Failed, nullptr, "not enough memory for the summary levels");
  } catch (const std::exception& e) {
    finish(State::Failed, nullptr, e.what());
  }
}

void LevelBuild::Job::finish(State final_state, std::shared_ptr<const SummaryLevels> result,
                             std::string why) {
  {
    // State and result change under one lock, so a waiter that sees Ready also finds the levels.
    // The lock is released before the callbacks run, which lets them call state() or levels().
    std::lock_guard lock(mutex);
    state = final_state;
    levels = std::move(result);
    error = std::move(why);
  }
  finished.notify_all();
  std::lock_guard lock(callbacks_mutex);
  // Set under the lock that on_done takes: a callback is either in the list before this loop or
  // sees the flag and runs at once, so none is lost or called twice. The lock is held during the
  // calls, so a callback must not register another on the same build.
  callbacks_called = true;
  for (const auto& [id, callback] : callbacks) callback();
  callbacks.clear();
}

namespace {

// False once the process-wide builder is gone (at exit), for builds let go of after it.
std::atomic<bool> builder_alive{false};

// The background builder and the builds it knows, for the whole process.
class LevelBuilder {
 public:
  LevelBuilder() { builder_alive.store(true); }
  ~LevelBuilder() {
    // Cleared first, so handles released from now on no longer reach for the builder. The join
    // below comes after mutex_ is released, because the worker needs that mutex to wake and to
    // finish its turn.
    builder_alive.store(false);
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      for (const auto& job : queue_) job->progress.cancel.store(true);
      if (running_) running_->progress.cancel.store(true);
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  std::shared_ptr<LevelBuild> shared(const Travine::Array& samples) {
    std::lock_guard lock(mutex_);
    // The only place where known_ shrinks.
    std::erase_if(known_, [](const Known& k) { return k.build.expired(); });
    for (const Known& k : known_) {
      if (k.storage == samples.storage().get() && k.dtype == samples.dtype() &&
          k.offset == samples.offset() && k.shape == samples.shape() &&
          k.strides == samples.strides()) {
        // The last handle may go on another thread after the erase above, so lock() can still give
        // null; a new job is then queued.
        if (auto build = k.build.lock()) return build;
      }
    }
    auto job = std::make_shared<LevelBuild::Job>(samples);
    auto build = std::make_shared<LevelBuild>(job);
    known_.push_back({samples.storage().get(), samples.dtype(), samples.offset(), samples.shape(),
                      samples.strides(), build});
    queue_.push_back(std::move(job));
    // The thread starts with the first request and first blocks on mutex_, which is held until
    // this call returns.
    if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
    wake_.notify_one();
    return build;
  }

  // Drops a job that has not started from the queue.
  void forget(const LevelBuild::Job* job) {
    std::lock_guard lock(mutex_);
    // Finding nothing is fine: the worker may have taken the job already, and run() then returns
    // at its cancel test.
    std::erase_if(queue_, [job](const auto& queued) { return queued.get() == job; });
  }

 private:
  // The samples a build is for. The build holds the storage, so while it lives the storage
  // cannot be freed and its address taken by another.
  struct Known {
    // Compared only, never dereferenced.
    const Travine::Storage* storage;
    Travine::DType dtype;
    std::int64_t offset;
    Travine::Shape shape;
    std::vector<std::int64_t> strides;
    std::weak_ptr<LevelBuild> build;
  };

  void work() {
    for (;;) {
      std::shared_ptr<LevelBuild::Job> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        job = std::move(queue_.front());
        queue_.pop_front();
        running_ = job;
      }
      // Runs without mutex_, so other callers can queue or drop builds meanwhile.
      job->run();
      std::lock_guard lock(mutex_);
      // Otherwise the builder would hold the finished job, with its samples and levels, until the
      // next one started.
      running_.reset();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::shared_ptr<LevelBuild::Job>> queue_;
  std::shared_ptr<LevelBuild::Job> running_;
  std::vector<Known> known_;
  bool stopping_ = false;
  std::thread thread_;
};

LevelBuilder& builder() {
  static LevelBuilder instance;
  return instance;
}

}  // namespace

LevelBuild::LevelBuild(std::shared_ptr<Job> job) : job_(std::move(job)) {}

LevelBuild::~LevelBuild() {
  job_->progress.cancel.store(true);
  bool waiting = false;
  {
    std::lock_guard lock(job_->mutex);
    waiting = job_->state == State::Waiting;
    if (waiting) job_->samples = Travine::Array();
  }
  // The static builder may be destroyed before the last handle, hence the flag. The job's mutex is
  // already released here, so it is never held together with the builder's.
  if (waiting && builder_alive.load()) builder().forget(job_.get());
}

LevelBuild::State LevelBuild::state() const {
  std::lock_guard lock(job_->mutex);
  return job_->state;
}

std::int64_t LevelBuild::samples_done() const {
  // Relaxed order is enough for a progress figure; the result itself is read under the mutex.
  return job_->progress.samples_done.load(std::memory_order_relaxed);
}

std::int64_t LevelBuild::samples_total() const { return job_->total; }

std::shared_ptr<const SummaryLevels> LevelBuild::levels() const {
  std::lock_guard lock(job_->mutex);
  return job_->levels;
}

std::string LevelBuild::error() const {
  std::lock_guard lock(job_->mutex);
  return job_->error;
}

std::shared_ptr<const SummaryLevels> LevelBuild::wait() const {
  std::unique_lock lock(job_->mutex);
  // Returns at once when the build has already finished. The caller must keep its handle during
  // the wait, since dropping the last one cancels the build.
  job_->finished.wait(
      lock, [this] { return job_->state == State::Ready || job_->state == State::Failed; });
  return job_->levels;
}

int LevelBuild::on_done(std::function<void()> done) {
  std::unique_lock lock(job_->callbacks_mutex);
  const int id = job_->next_callback++;
  if (job_->callbacks_called) {
    // Unlocked first, so on this path the callback may itself use on_done or remove_done_callback.
    lock.unlock();
    done();
  } else {
    job_->callbacks.emplace_back(id, std::move(done));
  }
  return id;
}

void LevelBuild::remove_done_callback(int id) {
  std::lock_guard lock(job_->callbacks_mutex);
  std::erase_if(job_->callbacks, [id](const auto& entry) { return entry.first == id; });
}

std::shared_ptr<LevelBuild> shared_summary_levels(const Travine::Array& samples) {
  // Tested before anything is queued, so an unsuitable type throws to the caller instead of
  // showing up later as a failed build.
  const Travine::DType dtype = samples.dtype();
  if (!dtype.is_numeric() && !dtype.is_bool()) {
    throw Travine::TypeError("samples of " + dtype.name() + " cannot be summarised as numbers");
  }
  return builder().shared(samples);
}

}  // namespace kestrion
