#include "travine/files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>
#include <string>
#include <vector>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// The permissions a newly created file would get, so a committed output looks like any other
// file the user creates (mkstemp makes 0600 files).
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

fs::path folder_of(const fs::path& output) {
  return output.has_parent_path() ? output.parent_path() : fs::path(".");
}

// The errors with which an open of an unnamed file says that the file system (or the kernel)
// cannot make one, rather than that it refuses this file.
bool unnamed_files_unsupported(int error_number) {
  return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// The errnos a write gives when the file system or the system's limits refuse the bytes.
bool is_write_refusal(int error_number) {
  switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EIO:
    case EROFS:
    case EACCES:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// ".{name}.{six random characters}.part" beside `output`.
fs::path temporary_name(const fs::path& output) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
  std::string name = "." + output.filename().string() + ".";
  for (int k = 0; k < 6; ++k) name += letters[pick(random)];
  return folder_of(output) / (name + ".part");
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(fs::path output, Kind kind)
    : output_(std::move(output)), kind_(kind) {
  const fs::path folder = folder_of(output_);
  if (kind_ == Kind::Unnamed) open_unnamed(folder);
  if (kind_ == Kind::Named) open_named(folder);
}

void AtomicOutputFile::fail_to_open(const fs::path& folder, int error_number) const {
  std::error_code ec;
  if ((error_number == ENOENT || error_number == ENOTDIR) && !fs::is_directory(folder, ec))
    throw FileNotFoundError("Output folder not found: " + path_form(folder));
  fail(error_number);
}

namespace {

// Whether /proc/self/fd/N names this process's descriptor N, as writers that take a name and the
// link into place need: checked once for the process on its first unnamed file.
bool proc_names_descriptors(int fd) {
  static std::atomic<int> known{-1};
  const int answer = known.load(std::memory_order_relaxed);
  if (answer >= 0) return answer == 1;
  struct stat by_name {
  }, by_fd{};
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const bool works = ::stat(name.c_str(), &by_name) == 0 && ::fstat(fd, &by_fd) == 0 &&
                     by_name.st_ino == by_fd.st_ino && by_name.st_dev == by_fd.st_dev;
  known.store(works ? 1 : 0, std::memory_order_relaxed);
  return works;
}

}  // namespace

void AtomicOutputFile::open_unnamed(const fs::path& folder) {
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    if (!unnamed_files_unsupported(errno)) fail_to_open(folder, errno);
    kind_ = Kind::Named;
    return;
  }
  // Writers that take a name, and the link into place, reach the file through /proc; without it
  // the named form is the one that works.
  if (!proc_names_descriptors(fd_)) {
    ::close(fd_);
    fd_ = -1;
    kind_ = Kind::Named;
    return;
  }
  write_path_ = "/proc/self/fd/" + std::to_string(fd_);
}

void AtomicOutputFile::open_named(const fs::path& folder) {
  std::string pattern = (folder / ("." + output_.filename().string() + ".XXXXXX.part")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  fd_ = ::mkostemps(name.data(), 5, O_CLOEXEC);
  if (fd_ < 0) fail_to_open(folder, errno);
  ::fchmod(fd_, default_file_mode());
  write_path_ = fs::path(name.data());
}

AtomicOutputFile::~AtomicOutputFile() {
  if (kind_ == Kind::Named && !committed_ && !write_path_.empty()) ::unlink(write_path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void AtomicOutputFile::fail(int error_number) const { throw OutputError(output_, error_number); }

void AtomicOutputFile::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd_, bytes, size, written_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail(errno);
    if (n == 0) fail(EIO);
    bytes += n;
    size -= static_cast<std::size_t>(n);
    written_ += n;
  }
}

int AtomicOutputFile::failed_write_reason(int observed) const {
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    // One block more at the end meets the same full disk, quota or size limit.
    static const std::vector<char> block(4096, '\0');
    std::size_t done = 0;
    int refused = 0;
    while (done < block.size()) {
      const ssize_t n =
          ::pwrite(fd_, block.data() + done, block.size() - done, st.st_size + off_t(done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        refused = n < 0 ? errno : EIO;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
    if (done > 0 && ::ftruncate(fd_, st.st_size) != 0 && refused == 0) refused = errno;
    if (refused != 0) return refused;
  }
  return is_write_refusal(observed) ? observed : 0;
}

namespace {
void (*commit_gate)() = nullptr;
}  // namespace

void set_output_commit_gate(void (*gate)()) { commit_gate = gate; }

void AtomicOutputFile::commit() {
  if (::fsync(fd_) != 0) fail(errno);
  if (commit_gate != nullptr) commit_gate();
  if (kind_ == Kind::Unnamed) {
    link_into_place();
  } else if (::rename(write_path_.c_str(), output_.c_str()) != 0) {
    fail(errno);
  }
  committed_ = true;
}

void AtomicOutputFile::link_into_place() {
  if (::linkat(AT_FDCWD, write_path_.c_str(), AT_FDCWD, output_.c_str(), AT_SYMLINK_FOLLOW) == 0)
    return;
  if (errno != EEXIST) fail(errno);
  // An output is there: the file gets a temporary name and that name is renamed over the output,
  // which replaces it in one step. Only a kill between the two leaves the temporary name.
  for (int attempt = 0;; ++attempt) {
    const fs::path temporary = temporary_name(output_);
    if (::linkat(AT_FDCWD, write_path_.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) !=
        0) {
      if (errno == EEXIST && attempt < 100) continue;
      fail(errno);
    }
    if (::rename(temporary.c_str(), output_.c_str()) != 0) {
      const int error_number = errno;
      ::unlink(temporary.c_str());
      fail(error_number);
    }
    return;
  }
}

}  // namespace Travine
