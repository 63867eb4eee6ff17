/*
 * Carries one reply from the reader process to the application through a shared file, and holds
 * both sides of that exchange. The writers place array bytes and a message at absolute offsets and
 * both end in finish_reply; read_reply maps the file, checks the header against the file's size
 * and only then decodes the message. The mapping is held by a shared pointer that goes along with
 * the decoded region, so arrays viewing it stay valid after read_reply returns. Both sides use the
 * same header offsets (status at 8, message offset at 16, length at 24), so these change together.
 */
#include "app/reader_process/reader_reply.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace kestrion {

namespace {

constexpr std::string_view REPLY_MAGIC = "KRDRPLY1";
constexpr std::size_t HEADER_BYTES = 64;
enum class ReplyStatus : std::uint8_t { Signal = 0, Failure = 1 };

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// pwrite may take fewer bytes than asked, so the loop goes on from where it stopped: of 100 bytes
// at offset 64, a first call that takes 60 leaves 40 to write at 124. A call interrupted by a
// signal is repeated.
void write_all_at(int fd, const void* data, std::size_t nbytes, std::size_t offset) {
  const auto* p = static_cast<const char*>(data);
  while (nbytes > 0) {
    const ssize_t n = pwrite(fd, p, nbytes, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      throw_errno("writing the reply");
    }
    p += n;
    offset += static_cast<std::size_t>(n);
    nbytes -= static_cast<std::size_t>(n);
  }
}

// Least significant byte first, whatever the machine's own order: 258 is stored as 2, 1 and six
// zeros, and get_u64 rebuilds it from the last byte down.
void put_u64(unsigned char* at, std::uint64_t v) {
  for (int i = 0; i < 8; ++i, v >>= 8) at[i] = static_cast<unsigned char>(v);
}
std::uint64_t get_u64(const unsigned char* at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | at[i];
  return v;
}

// The message after everything else, then the header that makes the reply valid.
void finish_reply(int fd, ReplyStatus status, const std::string& message,
                  std::size_t message_offset) {
  write_all_at(fd, message.data(), message.size(), message_offset);
  unsigned char header[HEADER_BYTES] = {};
  std::memcpy(header, REPLY_MAGIC.data(), REPLY_MAGIC.size());
  header[8] = static_cast<unsigned char>(status);
  put_u64(header + 16, message_offset);
  put_u64(header + 24, message.size());
  write_all_at(fd, header, sizeof header, 0);
}

// A private mapping of the whole reply file.
class MappedReply {
 public:
  explicit MappedReply(int fd) {
    struct stat st {};
    if (fstat(fd, &st) != 0) throw RecordMessageError(std::strerror(errno));
    nbytes_ = static_cast<std::size_t>(st.st_size);
    // Checked before mapping, since read_reply looks at the header without a size test of its own
    // and mmap refuses a length of zero.
    if (nbytes_ < HEADER_BYTES) throw RecordMessageError("the reader left no reply");
    void* p = mmap(nullptr, nbytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED)
      throw RecordMessageError(std::string("cannot map the reply: ") + std::strerror(errno));
    data_ = static_cast<std::byte*>(p);
  }
  ~MappedReply() { munmap(data_, nbytes_); }
  MappedReply(const MappedReply&) = delete;
  MappedReply& operator=(const MappedReply&) = delete;
  std::byte* data() const noexcept { return data_; }
  std::size_t nbytes() const noexcept { return nbytes_; }

 private:
  std::byte* data_ = nullptr;
  std::size_t nbytes_ = 0;
};

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its number.
  if (this != &other) {
    if (fd_ >= 0) close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) close(fd_);
}

UniqueFd create_reply_file() {
  const int fd = memfd_create("kestrion-reader-reply", MFD_CLOEXEC);
  if (fd < 0) throw_errno("creating the reply file");
  return UniqueFd(fd);
}

void write_signal_reply(int fd, const TransferredSignal& transferred,
                        std::optional<SourceFileId> source) {
  const EncodedSignal encoded = encode_signal(transferred, HEADER_BYTES, source);
  for (const RegionPiece& piece : encoded.pieces)
    write_all_at(fd, piece.data, piece.nbytes, piece.offset);
  // With no pieces region_bytes is 0, and the message must still start after the header; a single
  // piece of 100 bytes at 64 puts it at 164.
  const std::size_t message_offset = std::max(encoded.region_bytes, HEADER_BYTES);
  finish_reply(fd, ReplyStatus::Signal, encoded.message, message_offset);
}

void write_failure_reply(int fd, const ReaderFailure& failure) {
  WireWriter w;
  w.text(failure.kind);
  w.text(failure.message);
  finish_reply(fd, ReplyStatus::Failure, w.bytes(), HEADER_BYTES);
}

ReaderReply read_reply(int fd, std::optional<OpenedSourceFile> source, FileRangeReads* reads) {
  auto mapping = std::make_shared<MappedReply>(fd);
  const auto* header = reinterpret_cast<const unsigned char*>(mapping->data());
  if (std::memcmp(header, REPLY_MAGIC.data(), REPLY_MAGIC.size()) != 0) {
    throw RecordMessageError("the reader left no complete reply");
  }
  const std::uint64_t offset = get_u64(header + 16);
  const std::uint64_t length = get_u64(header + 24);
  // The offset is tested before the subtraction so that it cannot wrap: in a reply of 1000 bytes,
  // a message at 900 may have at most 100.
  if (offset < HEADER_BYTES || offset > mapping->nbytes() || length > mapping->nbytes() - offset) {
    throw RecordMessageError("message outside the reply");
  }
  const std::string_view message(reinterpret_cast<const char*>(mapping->data()) + offset, length);
  switch (static_cast<ReplyStatus>(header[8])) {
    case ReplyStatus::Signal:
      return decode_signal(
          message, ReceivedRegion{mapping->data(), mapping->nbytes(), mapping, source, reads});
    case ReplyStatus::Failure: {
      WireReader r(message);
      ReaderFailure failure;
      failure.kind = r.text();
      failure.message = r.text();
      if (!r.at_end()) throw RecordMessageError("bytes after the error");
      return failure;
    }
  }
  throw RecordMessageError("unknown reply status");
}

}  // namespace kestrion
