/*
 * Opens a file once, takes its size from the descriptor, and delivers that many bytes either
 * copied into fresh storage or as a mapping. Both ways use the size from the constructor, so bytes
 * appended later are not read. The descriptor stays open until the reader is destroyed.
 */
#include "travine/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

namespace {

[[noreturn]] void fail(const std::string& what, const std::filesystem::path& path, int err) {
  throw InvalidValueError(what + " " + path_form(path) + ": " + std::strerror(err));
}

}  // namespace

WholeFileReader::WholeFileReader(const std::filesystem::path& path) : path_(path) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) fail("Cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    // close may overwrite errno, so it is saved first. The close is needed here because the
    // destructor does not run when a constructor throws.
    const int err = errno;
    ::close(fd_);
    fail("Cannot read", path, err);
  }
  size_ = static_cast<std::size_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

WholeFileReader::~WholeFileReader() {
  if (fd_ >= 0) ::close(fd_);
}

std::shared_ptr<Storage> WholeFileReader::read_all() const {
  auto storage = Storage::allocate(size_);
  std::byte* out = storage->mutable_data();
  std::size_t done = 0;
  while (done < size_) {
    // pread may return fewer bytes than asked, hence the loop. Its explicit offset leaves the
    // descriptor's position alone, so each call of this method starts at byte 0.
    const ssize_t n = ::pread(fd_, out + done, size_ - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("Cannot read", path_, errno);
    }
    // End of file before size_ bytes; without this exit the loop would never advance again.
    if (n == 0) {
      throw InvalidValueError("File " + path_form(path_) + " became shorter while it was read (" +
                              std::to_string(done) + " of " + std::to_string(size_) + " bytes)");
    }
    done += static_cast<std::size_t>(n);
  }
  return storage;
}

std::shared_ptr<Storage> WholeFileReader::map_all() const {
  return Storage::map_file_range(fd_, 0, size_);
}

}  // namespace Travine
