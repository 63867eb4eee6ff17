#include "app/reader_process/file_ranges.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "app/reader_process/wire_format.h"

namespace kestrion {

namespace {

// Pieces of this size are what the threads take turns at; below twice this, one thread reads.
constexpr std::size_t PIECE_BYTES = std::size_t{16} << 20;
constexpr unsigned MAX_THREADS = 4;

// Empty on success, else why the piece could not be read.
std::string read_piece(int fd, const FileRangeRead& piece) {
  std::size_t done = 0;
  while (done < piece.nbytes) {
    const ssize_t n = pread(fd, piece.into + done, piece.nbytes - done, static_cast<off_t>(piece.offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read the file: ") + std::strerror(errno);
    if (n == 0) return "the file became shorter while it was read";
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

void read_file_ranges(int fd, const std::vector<FileRangeRead>& ranges) {
  std::vector<FileRangeRead> pieces;
  std::size_t total = 0;
  for (const FileRangeRead& r : ranges) {
    total += r.nbytes;
    for (std::size_t at = 0; at < r.nbytes; at += PIECE_BYTES) {
      pieces.push_back(FileRangeRead{r.offset + at, r.into + at, std::min(PIECE_BYTES, r.nbytes - at)});
    }
  }
  const unsigned threads = total < 2 * PIECE_BYTES
                               ? 1
                               : std::clamp(std::thread::hardware_concurrency(), 1u, MAX_THREADS);
  std::atomic<std::size_t> next{0};
  std::mutex failure_mutex;
  std::string failure;
  const auto work = [&] {
    for (std::size_t i = next++; i < pieces.size(); i = next++) {
      std::string why = read_piece(fd, pieces[i]);
      if (!why.empty()) {
        const std::lock_guard lock(failure_mutex);
        if (failure.empty()) failure = std::move(why);
        next = pieces.size();
      }
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) helpers.emplace_back(work);
  work();
  for (std::thread& helper : helpers) helper.join();
  if (!failure.empty()) throw RecordMessageError(failure);
}

}  // namespace kestrion
