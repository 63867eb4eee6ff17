#include "read_in_child.h"

#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "error_line.h"
#include "travine/core/ascii_case.h"
#include "travine/core/text_forms.h"
#include "travine/mat/mat_file.h"

namespace travine_cli {

namespace {

// Signals a process gets from its own fault (a bad access, an abort, a trap), as opposed to those
// sent from outside (an interrupt, a closed pipe, the kernel's out-of-memory killer).
bool is_crash_signal(int sig) {
  switch (sig) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGABRT:
    case SIGTRAP:
    case SIGSYS:
      return true;
    default:
      return false;
  }
}

constexpr double LONGEST_TIMEOUT_S = 1e8;

// What the child runs, set up by the parent before the child starts.
struct ChildJob {
  const std::function<void()>* command = nullptr;
  std::optional<double> timeout_s;
  pid_t parent = 0;
};

// The child: the command with the tool's own error reporting, under the time limit (the timer's
// signal ends the child), then the exit with the command's status.
int run_child(void* arg) {
  const auto& job = *static_cast<const ChildJob*>(arg);
  // The read ends with the tool, also when the tool is killed.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != job.parent) _exit(1);
  if (job.timeout_s) {
    // Beyond a few years a limit is no limit; the timer takes no more.
    const double seconds = std::min(*job.timeout_s, LONGEST_TIMEOUT_S);
    const double whole = std::floor(seconds);
    itimerval limit{};
    limit.it_value.tv_sec = static_cast<time_t>(whole);
    limit.it_value.tv_usec = static_cast<suseconds_t>((seconds - whole) * 1e6);
    if (limit.it_value.tv_sec == 0 && limit.it_value.tv_usec == 0) limit.it_value.tv_usec = 1;
    setitimer(ITIMER_REAL, &limit, nullptr);
  }
  int status = 0;
  try {
    (*job.command)();
  } catch (...) {
    status = report_failure(std::current_exception());
  }
  std::cout.flush();
  _exit(status);
}

#if !defined(__SANITIZE_ADDRESS__)
// The child's stack: as large as the process's own may grow, with a guard page below it.
void* child_stack_top() {
  rlimit limit{};
  std::size_t bytes = std::size_t{8} << 20;
  if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    bytes = std::clamp<std::size_t>(limit.rlim_cur, bytes, std::size_t{1} << 30);
  const long page = sysconf(_SC_PAGESIZE);
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  mprotect(p, static_cast<std::size_t>(page), PROT_NONE);
  return static_cast<char*>(p) + bytes;
}
#endif

// Starts the child and returns once it has ended, with its pid (-1 when none could be started).
// The child shares the parent's memory while the parent waits, suspended (CLONE_VM | CLONE_VFORK):
// a forked copy would have to fault the pages the parent had mapped in again, which costs more
// than a quick read. Only one of the two runs at a time, and the parent uses nothing the child may
// have left half-changed. Under AddressSanitizer, which keeps its own books per thread, the child
// is an ordinary fork.
pid_t run_in_child(ChildJob& job) {
#if defined(__SANITIZE_ADDRESS__)
  const pid_t pid = fork();
  if (pid == 0) run_child(&job);
  return pid;
#else
  void* stack = child_stack_top();
  if (stack == nullptr) return -1;
  return clone(run_child, stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &job);
#endif
}

void write_all(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void add_timeout_option(CLI::App* cmd, std::optional<double>& timeout_s) {
  // One limit for every reading command: a file that takes longer is stopped and fails as it
  // would fail to read. --timeout is the same option under its shorter name.
  cmd->add_option("--file-timeout,--timeout", timeout_s,
                  "Stop reading a file after this many seconds: it fails with 'did not finish "
                  "within SECONDS s' (a damaged HDF5 file can make the HDF5 library loop for "
                  "ever); in a folder the other files go on (default: no limit)")
      ->type_name("SECONDS")
      ->check(CLI::Validator(
          [](const std::string& text) {
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            return end != text.c_str() && *end == '\0' && seconds > 0 && std::isfinite(seconds)
                       ? std::string()
                       : "must be a positive number of seconds, got " + text;
          },
          "", ""));
}

bool reads_through_hdf5(const std::filesystem::path& path, Travine::SignalFormat format) {
  return format == Travine::SignalFormat::hdf5 ||
         (format == Travine::SignalFormat::mat && is_v73_mat_file(path));
}

bool reads_through_hdf5(const std::filesystem::path& path) {
  const std::optional<Travine::SignalFormat> format =
      Travine::signal_format_for_extension(Travine::ascii_lower(path.extension().string()));
  return format && reads_through_hdf5(path, *format);
}

bool is_v73_mat_file(const std::filesystem::path& path) {
  // Only a regular file is looked into: opening a pipe would wait here, outside the time limit.
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && Travine::_is_v73_mat(path);
}

void run_read_command(const std::filesystem::path& path, bool through_hdf5,
                      std::optional<double> timeout_s, const std::function<void()>& command) {
  if (!through_hdf5 && !timeout_s) {
    command();
    return;
  }
  // The lines are made now: after a crash in the child, the memory it shared may be inconsistent.
  const std::string file = "error: " + Travine::path_form(path) + ": ";
  const std::string crashed =
      file + (through_hdf5 ? "the HDF5 library crashed" : "the read crashed") + " (signal ";
  const std::string overran =
      timeout_s ? file + "did not finish within " + Travine::general_form(*timeout_s) + " s\n"
                : std::string();
  std::cout.flush();
  ChildJob job{&command, timeout_s, getpid()};
  const pid_t pid = run_in_child(job);
  if (pid < 0) {
    // No child to spare: the read runs here, as it would without the guard.
    command();
    return;
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno == EINTR) continue;
    // The child's end is unknown: the command did not end well as far as the tool can tell.
    write_all(file + "the read's process could not be waited for\n");
    _exit(1);
  }
  // The parent read and wrote nothing: it ends at once, as the child ended.
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int sig = WTERMSIG(status);
  if (sig == SIGALRM && timeout_s) {
    write_all(overran);
    _exit(1);
  }
  if (is_crash_signal(sig)) {
    char number[16];
    const auto end = std::to_chars(number, number + sizeof number, sig).ptr;
    write_all(crashed);
    write_all(std::string_view(number, static_cast<std::size_t>(end - number)));
    write_all(")\n");
    _exit(1);
  }
  // A signal from outside (a closed pipe, an interrupt) ends the tool as it ended the read.
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  _exit(128 + sig);
}

}  // namespace travine_cli
