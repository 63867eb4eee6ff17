#include "read_in_child.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <csignal>
#include <iostream>
#include <string>
#include <system_error>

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

// The child's wait status, waiting as long as it takes.
int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "waitpid");
  }
  return status;
}

// The child's wait status, or nothing when it has not ended within `seconds`. SIGCHLD is blocked,
// so the child's end is waited for without polling.
std::optional<int> wait_within(pid_t pid, double seconds, const sigset_t& sigchld) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(
                         std::chrono::duration<double>(seconds));
  for (;;) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR)
      throw std::system_error(errno, std::generic_category(), "waitpid");
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return std::nullopt;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    sigtimedwait(&sigchld, nullptr, &wait);  // woken by the child's end, the deadline or EINTR
  }
}

// Ends the tool as the child ended: its exit status, one line for a crash, or the same signal for
// one sent from outside (a closed pipe ends the tool quietly, as it would have ended the read).
[[noreturn]] void end_as(int status, const std::filesystem::path& path, bool through_hdf5) {
  if (WIFEXITED(status)) throw CommandEnded{WEXITSTATUS(status)};
  const int sig = WTERMSIG(status);
  if (is_crash_signal(sig)) {
    std::cerr << "error: " << Travine::path_form(path) << ": "
              << (through_hdf5 ? "the HDF5 library crashed" : "the read crashed") << " (signal "
              << sig << ")\n";
    throw CommandEnded{1};
  }
  std::signal(sig, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  std::raise(sig);
  throw CommandEnded{128 + sig};
}

}  // namespace

void add_timeout_option(CLI::App* cmd, std::optional<double>& timeout_s) {
  cmd->add_option("--timeout", timeout_s,
                  "Stop the read after this many seconds (a damaged HDF5 file can make the HDF5 "
                  "library loop for ever); default: no limit")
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
         (format == Travine::SignalFormat::mat && Travine::_is_v73_mat(path));
}

void continue_in_child(const std::filesystem::path& path, bool through_hdf5,
                       std::optional<double> timeout_s) {
  if (!through_hdf5 && !timeout_s) return;
  // Nothing is printed yet, but a buffered line would be printed twice.
  std::cout.flush();
  std::cerr.flush();
  sigset_t sigchld;
  sigset_t saved_mask;
  sigemptyset(&sigchld);
  sigaddset(&sigchld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &sigchld, &saved_mask);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    // No child to spare: the read runs here, as it would without the guard.
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    return;
  }
  if (pid == 0) {
    sigprocmask(SIG_SETMASK, &saved_mask, nullptr);
    // The read ends with the tool, also when the tool is killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    return;
  }
  if (!timeout_s) end_as(wait_for(pid), path, through_hdf5);
  if (const std::optional<int> status = wait_within(pid, *timeout_s, sigchld))
    end_as(*status, path, through_hdf5);
  kill(pid, SIGKILL);
  wait_for(pid);
  std::cerr << "error: " << Travine::path_form(path) << ": did not finish within "
            << Travine::general_form(*timeout_s) << " s\n";
  throw CommandEnded{1};
}

}  // namespace travine_cli
