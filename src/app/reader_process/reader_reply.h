#pragma once
// The reply file of the reader process: an anonymous shared-memory file (memfd) the application
// creates and the reader inherits. The reader writes every array's bytes, then the record message,
// then the header last, so a reader that dies midway leaves no valid header. The application maps
// the file privately: arrays become views over the mapping, and code that writes to one gets its
// own copy of the page.
//
//   [0, 64)  header: "KRDRPLY1", status (0 record, 1 reader error), message offset and length
//   [64, ..) arrays, each at a multiple of 64 bytes
//   [.., ..) message: the record (record_codec) or the error's kind and text

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "app/reader_process/record_codec.h"

namespace kestrion {

// An owned file descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const noexcept { return fd_; }

 private:
  int fd_ = -1;
};

// A new empty reply file, closed on exec (the launcher hands it to the reader explicitly).
// Throws std::system_error.
UniqueFd create_reply_file();

// What a reader error said: its printable kind and its message, as the in-process read shows it.
struct ReaderFailure {
  std::string kind;
  std::string message;
};

using ReaderReply = std::variant<TransferredSignal, ReaderFailure>;

// Reader side. Throw std::system_error when the file cannot be written. Arrays mapped from
// `source` go as their range of it.
void write_signal_reply(int fd, const TransferredSignal& transferred,
                        std::optional<SourceFileId> source = std::nullopt);
void write_failure_reply(int fd, const ReaderFailure& failure);

// Application side: maps the file and decodes it, reading file ranges from `source` (through
// `reads` when given, where some may have started already). Throws RecordMessageError when the file
// holds no complete, well-formed reply.
ReaderReply read_reply(int fd, std::optional<OpenedSourceFile> source = std::nullopt,
                       FileRangeReads* reads = nullptr);

}  // namespace kestrion
