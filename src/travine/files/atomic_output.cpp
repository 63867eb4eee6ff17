#include "travine/files/atomic_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

namespace {

std::string os_error() { return std::strerror(errno); }

// The permissions a newly created file would get, so a committed output looks like any other
// file the user creates (mkstemp makes 0600 files).
mode_t default_file_mode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

}  // namespace

AtomicOutputFile::AtomicOutputFile(std::filesystem::path output) : output_(std::move(output)) {
  const std::filesystem::path folder =
      output_.has_parent_path() ? output_.parent_path() : std::filesystem::path(".");
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    throw FileNotFoundError("Output folder not found: " + path_form(folder));
  }
  std::string pattern = (folder / ("." + output_.filename().string() + ".XXXXXX.part")).string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemps(name.data(), 5);
  if (fd < 0) {
    throw InvalidValueError("Could not create a temporary file beside " + path_form(output_) +
                            ": " + os_error());
  }
  ::fchmod(fd, default_file_mode());
  ::close(fd);
  temp_ = std::filesystem::path(name.data());
}

AtomicOutputFile::~AtomicOutputFile() {
  if (!committed_) {
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
  }
}

void AtomicOutputFile::commit() {
  const int fd = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && ::fsync(fd) == 0;
  const std::string sync_error = synced ? std::string() : os_error();
  if (fd >= 0) ::close(fd);
  if (!synced) {
    throw InvalidValueError("Could not write " + path_form(output_) + ": " + sync_error);
  }
  if (::rename(temp_.c_str(), output_.c_str()) != 0) {
    throw InvalidValueError("Could not write " + path_form(output_) + ": " + os_error());
  }
  committed_ = true;
}

}  // namespace Travine
