/*
 * Runs tasks in forked processes that each talk to the parent over their own socket pair. The
 * parent sends an item number; the worker runs the task and answers with a fixed header, the notes
 * and the payload. Replies are gathered with poll and kept by item number until all earlier ones
 * were handled, so the handler sees them in order. Before an output is put into place the worker
 * asks for its turn and blocks until the parent grants it. A worker that dies or overruns its time
 * is reaped, its item gets an outcome, and a new process is forked if items are left.
 */
#include "travine/convert/worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "travine/core/text_forms.h"
#include "travine/files/atomic_output.h"

namespace Travine {

namespace {

using Clock = std::chrono::steady_clock;

// The fixed part of a worker's reply; the notes and then the payload (the message of a failure)
// follow it.
struct ReplyHeader {
  // Sent as raw bytes, which works because both ends are the same program after a fork. The four
  // 32-bit fields fill 16 bytes, so the 64-bit sizes follow without padding and the header takes
  // 32 bytes.
  std::uint32_t state = 0;
  std::uint32_t kind = 0;
  std::int32_t error_number = 0;
  std::uint32_t reserved = 0;
  std::uint64_t notes_size = 0;
  std::uint64_t payload_size = 0;
};

// Loops because a write on a stream socket may take only part of the data; a call interrupted by a
// signal is repeated. False means the other end can no longer be reached.
bool write_all(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Counterpart of write_all. An end of stream before `size` bytes also gives false, which is how a
// worker notices that the parent closed its socket.
bool read_all(int fd, void* data, std::size_t size) {
  char* p = static_cast<char*>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A reply's state that is no outcome: the worker asks whether its output may be put into place.
constexpr std::uint32_t ASKS_TURN = 100;

// Set by serve in the child, so it stays -1 in the parent. It lives at file scope because
// wait_for_turn takes no arguments.
int worker_socket = -1;

// In a worker: waits until every item before this one was handled; ends the worker when the run
// stopped meanwhile.
void wait_for_turn() {
  ReplyHeader header;
  header.state = ASKS_TURN;
  std::uint64_t go = 0;
  // The parent answers with 1 from give_turns. If it closes the socket instead, the read fails and
  // the worker leaves before its output is put into place.
  if (!write_all(worker_socket, &header, sizeof header) ||
      !read_all(worker_socket, &go, sizeof go) || go != 1)
    ::_exit(0);
}

// The worker's loop: reads item numbers until the socket closes, answers each with its outcome.
[[noreturn]] void serve(int fd, const WorkerTask& task) {
  worker_socket = fd;
  set_output_commit_gate(&wait_for_turn);
  for (;;) {
    std::uint64_t index = 0;
    // A closed socket between two items is the normal end of a worker, see stop with `kill` off.
    if (!read_all(fd, &index, sizeof index)) ::_exit(0);
    std::ostringstream notes;
    ReplyHeader header;
    std::string payload;
    try {
      payload = task(static_cast<std::size_t>(index), notes);
      header.state = static_cast<std::uint32_t>(TaskOutcome::State::Done);
    } catch (const OutputError& e) {
      // OutputError has a handler of its own because it also carries an errno, which
      // TaskOutcome::rethrow needs to build the same error again.
      header.state = static_cast<std::uint32_t>(TaskOutcome::State::Failed);
      header.kind = static_cast<std::uint32_t>(e.kind());
      header.error_number = e.error_number();
      payload = e.what();
    } catch (const TravineError& e) {
      header.state = static_cast<std::uint32_t>(TaskOutcome::State::Failed);
      header.kind = static_cast<std::uint32_t>(e.kind());
      payload = e.what();
    } catch (const std::bad_alloc&) {
      header.state = static_cast<std::uint32_t>(TaskOutcome::State::Failed);
      header.kind = static_cast<std::uint32_t>(ErrorKind::InvalidValue);
      payload = "out of memory";
    } catch (const std::exception& e) {
      header.state = static_cast<std::uint32_t>(TaskOutcome::State::Failed);
      header.kind = static_cast<std::uint32_t>(ErrorKind::InvalidValue);
      payload = e.what();
    }
    // The notes go out for a failed task as well, so remarks written before the error are kept.
    const std::string text = notes.str();
    header.notes_size = text.size();
    header.payload_size = payload.size();
    if (!write_all(fd, &header, sizeof header) || !write_all(fd, text.data(), text.size()) ||
        !write_all(fd, payload.data(), payload.size()))
      ::_exit(0);
  }
}

// The parent's view of one process. pid and fd are -1 when none is running; an empty `item` means
// idle, and such a worker is neither polled nor timed.
struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::optional<std::size_t> item;  // the item it works on
  Clock::time_point started;
  std::string received;  // the reply so far
  bool waiting = false;  // asked for its turn to put an output into place
};

class Pool {
 public:
  Pool(std::size_t n, const WorkerPoolOptions& options, const WorkerTask& task)
      : n_(n), options_(options), task_(task) {}
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    // Reached with live workers when run is left by an exception, for example from the handler.
    // After a normal run every pid is already -1 and stop does nothing.
    for (Worker& w : workers_) stop(w, true);
  }

  void run(const OutcomeHandler& handle) {
    // With 8 jobs and 3 items 3 workers start; a job count of 0 or less counts as 1.
    const std::size_t count =
        std::min<std::size_t>(n_, static_cast<std::size_t>(std::max(1, options_.jobs)));
    workers_.resize(count);
    for (Worker& w : workers_) {
      start(w);
      dispatch(w);
    }
    std::size_t next_handled = 0;
    while (next_handled < n_) {
      wait_for_replies();
      // Hands over the unbroken run of outcomes from `next_handled` on. If items 1 and 2 finish
      // before item 0, both wait in `finished_` and all three are handled once item 0 arrives.
      for (auto it = finished_.find(next_handled); it != finished_.end();
           it = finished_.find(next_handled)) {
        TaskOutcome outcome = std::move(it->second);
        finished_.erase(it);
        handle(next_handled++, std::move(outcome));
      }
      give_turns(next_handled);
    }
    // All items were handled, so every worker still alive is idle and blocked on its next item
    // number; closing its socket is enough to end it.
    for (Worker& w : workers_) stop(w, false);
  }

 private:
  void start(Worker& w) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
      throw StateError("Cannot start a worker process: " + system_reason(errno));
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
      const int error = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      throw StateError("Cannot start a worker process: " + system_reason(error));
    }
    if (pid == 0) {
      // A worker ends with the process that started it.
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      // If the parent died between the fork and the prctl call, its death signal would never come;
      // the changed parent id shows this case.
      if (::getppid() != parent) ::_exit(0);
      ::signal(SIGPIPE, SIG_DFL);
      ::close(fds[0]);
      // The child inherits the parent's ends of the other workers' sockets. Left open here, they
      // would keep those workers from seeing the end of the stream, and stop would wait for them
      // without end.
      for (const Worker& other : workers_) {
        if (other.fd >= 0) ::close(other.fd);
      }
      serve(fds[1], task_);
    }
    ::close(fds[1]);
    w.pid = pid;
    w.fd = fds[0];
    w.received.clear();
    w.item.reset();
  }

  void dispatch(Worker& w) {
    // Without items left the worker stays idle until run stops it.
    if (next_item_ >= n_) return;
    const std::uint64_t index = next_item_;
    // A worker that is gone already shows its end closed, and the item is reported then.
    (void)::send(w.fd, &index, sizeof index, MSG_NOSIGNAL);
    // Items are given out in ascending order. Those that a waiting worker depends on are therefore
    // already running or finished, and waiting for a turn cannot block the run.
    w.item = next_item_++;
    w.started = Clock::now();
    w.received.clear();
  }

  // Kills (or, when it is idle and `kill` is off, lets go of) a worker and reaps it.
  void stop(Worker& w, bool kill) {
    // Makes a second call harmless and skips a worker that was already reaped.
    if (w.pid < 0) return;
    if (kill) ::kill(w.pid, SIGKILL);
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
  }

  // Lets the worker of item `next` (every item before it handled) put its output into place.
  void give_turns(std::size_t next) {
    for (Worker& w : workers_) {
      // An idle worker has an empty `item`, which is unequal to any number.
      if (!w.waiting || w.item != next) continue;
      const std::uint64_t go = 1;
      (void)::send(w.fd, &go, sizeof go, MSG_NOSIGNAL);
      w.waiting = false;
      // The time spent waiting for the turn is not charged to the task; its limit starts afresh
      // here.
      w.started = Clock::now();
    }
    // Remembered for receive, which may grant a turn at once when the asking item is already the
    // next one.
    next_handled_ = next;
  }

  int poll_timeout_ms() const {
    if (!options_.timeout_s) return -1;
    const auto limit = std::chrono::duration<double>(*options_.timeout_s);
    auto soonest = Clock::duration::max();
    for (const Worker& w : workers_) {
      if (!w.item || w.waiting) continue;
      const auto left =
          std::chrono::duration_cast<Clock::duration>(limit) - (Clock::now() - w.started);
      soonest = std::min(soonest, left);
    }
    if (soonest == Clock::duration::max()) return -1;
    // The cast drops fractions, so 1 ms is added: with 499.6 ms left poll waits 500 ms rather than
    // waking early and spinning. A limit already passed gives 0, and long waits are cut to a
    // minute, after which the loop in run simply polls again.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(soonest).count() + 1;
    return static_cast<int>(std::clamp<long long>(ms, 0, 60'000));
  }

  void wait_for_replies() {
    std::vector<pollfd> fds;
    // poll skips negative descriptors, so idle workers keep their place and entry k of `fds`
    // belongs to worker k.
    for (const Worker& w : workers_) fds.push_back({w.item ? w.fd : -1, POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout_ms());
    if (ready < 0 && errno != EINTR)
      throw StateError("Waiting for the workers failed: " + system_reason(errno));
    for (std::size_t k = 0; k < workers_.size(); ++k) {
      Worker& w = workers_[k];
      if (!w.item) continue;
      // A reply that is ready wins over the time limit. Handling entry k restarts at most worker
      // k, so the later entries still match their workers.
      if (ready > 0 && (fds[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        receive(w);
      } else if (options_.timeout_s && !w.waiting &&
                 Clock::now() - w.started >
                     std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(*options_.timeout_s))) {
        TaskOutcome outcome;
        outcome.state = TaskOutcome::State::TimedOut;
        replace(w, std::move(outcome));
      }
    }
  }

  void receive(Worker& w) {
    // Reads what is there, in one call up to the whole rest of a large reply.
    std::size_t want = 1 << 16;
    if (w.received.size() >= sizeof(ReplyHeader)) {
      ReplyHeader header;
      std::memcpy(&header, w.received.data(), sizeof header);
      // Once the header is there the size of the rest is known. With no notes, a payload of
      // 1000000 bytes and 65536 bytes received, 32 + 1000000 - 65536 = 934496 bytes are asked for.
      want = std::max<std::size_t>(
          want, sizeof header + header.notes_size + header.payload_size - w.received.size());
    }
    const std::size_t before = w.received.size();
    w.received.resize(before + want);
    const ssize_t got = ::read(w.fd, w.received.data() + before, want);
    w.received.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The end of the stream while an item is open means the worker ended without a full reply; a
    // partial one is dropped.
    if (got <= 0) {
      worker_died(w);
      return;
    }
    if (w.received.size() < sizeof(ReplyHeader)) return;
    ReplyHeader header;
    std::memcpy(&header, w.received.data(), sizeof header);
    if (header.state == ASKS_TURN) {
      // Only the request is removed, and the item stays open: the real reply follows after the
      // turn was granted.
      w.received.erase(0, sizeof header);
      w.waiting = true;
      give_turns(next_handled_);
      return;
    }
    const std::size_t total = sizeof header + header.notes_size + header.payload_size;
    // Incomplete replies stay in `received` until a later poll brings the rest.
    if (w.received.size() < total) return;
    TaskOutcome outcome;
    outcome.state = static_cast<TaskOutcome::State>(header.state);
    outcome.notes = w.received.substr(sizeof header, header.notes_size);
    std::string body = w.received.substr(sizeof header + header.notes_size, header.payload_size);
    if (outcome.state == TaskOutcome::State::Failed) {
      outcome.kind = static_cast<ErrorKind>(header.kind);
      outcome.error_number = header.error_number;
      outcome.message = std::move(body);
    } else {
      outcome.payload = std::move(body);
    }
    finished_.emplace(*w.item, std::move(outcome));
    w.item.reset();
    w.received.clear();
    dispatch(w);
  }

  void worker_died(Worker& w) {
    ::close(w.fd);
    w.fd = -1;
    int status = 0;
    while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    w.pid = -1;
    TaskOutcome outcome;
    outcome.state = TaskOutcome::State::Crashed;
    // Exactly one of the two applies to an ended process. raise_task_error tells them apart by
    // `signal` being 0 or not.
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
    finish_and_restart(w, std::move(outcome));
  }

  // The worker's item ends with `outcome`; a fresh worker takes the next item.
  void replace(Worker& w, TaskOutcome&& outcome) {
    stop(w, true);
    finish_and_restart(w, std::move(outcome));
  }

  void finish_and_restart(Worker& w, TaskOutcome&& outcome) {
    finished_.emplace(*w.item, std::move(outcome));
    w.item.reset();
    w.received.clear();
    // With no items left the slot stays without a process, and the remaining workers finish the
    // run.
    if (next_item_ < n_) {
      start(w);
      dispatch(w);
    }
  }

  std::size_t n_;
  WorkerPoolOptions options_;
  // A reference to the caller's task, which must outlive the pool; run_in_worker_processes keeps
  // the pool within its own call.
  const WorkerTask& task_;
  std::vector<Worker> workers_;
  std::size_t next_item_ = 0;
  std::size_t next_handled_ = 0;
  std::map<std::size_t, TaskOutcome> finished_;
};

}  // namespace

// Only meaningful for a Failed outcome, the one state for which receive fills `kind`, `message`
// and `error_number`.
void TaskOutcome::rethrow() const {
  if (kind == ErrorKind::OutputFailed) throw OutputError(message, error_number);
  throw_error(kind, message);
}

void raise_task_error(const TaskOutcome& outcome, const std::filesystem::path& source,
                      bool through_hdf5, const WorkerPoolOptions& options) {
  if (outcome.state == TaskOutcome::State::Failed) outcome.rethrow();
  std::string what;
  if (outcome.state == TaskOutcome::State::TimedOut) {
    what = "did not finish within " + general_form(options.timeout_s.value_or(0)) + " s";
  } else if (outcome.signal != 0) {
    what = std::string(through_hdf5 ? "the HDF5 library crashed" : "the worker process crashed") +
           " (signal " + std::to_string(outcome.signal) + ")";
  } else {
    what = "the worker process stopped unexpectedly (exit status " +
           std::to_string(outcome.exit_status) + ")";
  }
  throw InvalidValueError(path_form(source) + ": " + what);
}

void run_in_worker_processes(std::size_t n, const WorkerPoolOptions& options,
                             const WorkerTask& task, const OutcomeHandler& handle) {
  if (n == 0) return;
  Pool pool(n, options, task);
  pool.run(handle);
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts only the processors this process may use. If it cannot be read, the
  // count of the machine is taken, which may be reported as 0 and is then raised to 1.
  if (::sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace Travine
