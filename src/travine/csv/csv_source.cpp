#include "travine/csv/csv_source.h"

#include <fcntl.h>
#include <sys/mman.h>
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

MappedFile::MappedFile(const std::filesystem::path& path, bool populate) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) fail("Cannot open", path, errno);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    fail("Cannot read", path, err);
  }
  // Anything but a regular file (a FIFO, a device) has no size to map and reads as empty.
  const std::size_t size = S_ISREG(st.st_mode) ? static_cast<std::size_t>(st.st_size) : 0;
  if (size > 0) {
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    if (populate) flags |= MAP_POPULATE;
#endif
    void* p = ::mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (p == MAP_FAILED) {
      const int err = errno;
      ::close(fd);
      fail("Cannot map", path, err);
    }
    ::madvise(p, size, MADV_SEQUENTIAL);
    data_ = static_cast<const char*>(p);
    size_ = size;
  }
  ::close(fd);
}

MappedFile::~MappedFile() {
  if (data_ != nullptr) ::munmap(const_cast<char*>(data_), size_);
}

CsvSource::CsvSource(const std::filesystem::path& path, CsvEncoding encoding,
                     std::string encoding_name, bool populate)
    : path_(path), encoding_(encoding), encoding_name_(std::move(encoding_name)), file_(path, populate) {
  // A UTF-8 byte-order mark is not text; skipped for plain UTF-8 too, as spreadsheet programs
  // write it without being asked.
  if (encoding_ == CsvEncoding::Utf8 || encoding_ == CsvEncoding::Utf8Sig) {
    if (file_.bytes().substr(0, 3) == "\xEF\xBB\xBF") bom_ = 3;
  }
}

std::string_view CsvSource::text() const {
  if (encoding_ != CsvEncoding::Latin1) return raw();
  if (!transcoded_) transcoded_ = latin1_to_utf8(raw());
  return *transcoded_;
}

CsvValidation CsvSource::validation() const noexcept {
  switch (encoding_) {
    case CsvEncoding::Latin1: return CsvValidation::None;
    case CsvEncoding::Ascii: return CsvValidation::Ascii;
    default: return CsvValidation::Utf8;
  }
}

}  // namespace Travine
