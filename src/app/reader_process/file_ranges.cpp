/*
 * Reads file ranges into shared storages with a small pool of threads. start() splits a range into
 * queued pieces, the background threads and finish() take them through drain(), and one mutex
 * guards the queue, the counters and the first failure. A storage's contents are complete only
 * once finish() has returned without throwing.
 */
#include "app/reader_process/file_ranges.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app/reader_process/wire_format.h"

namespace kestrion {

namespace {

// Ranges are read in pieces of this size, so that threads share a large range.
constexpr std::size_t PIECE_BYTES = std::size_t{16} << 20;

// Empty on success, else why the piece could not be read.
std::string read_piece(int fd, std::uint64_t offset, std::byte* into, std::size_t nbytes) {
  std::size_t done = 0;
  while (done < nbytes) {
    // pread takes its own offset, so threads can share the descriptor without disturbing a common
    // file position. It may return fewer bytes than asked, hence the loop.
    const ssize_t n = pread(fd, into + done, nbytes - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::string("cannot read the file: ") + std::strerror(errno);
    if (n == 0) return "the file became shorter while it was read";
    done += static_cast<std::size_t>(n);
  }
  return {};
}

}  // namespace

unsigned FileRangeReads::default_background_threads() {
  // hardware_concurrency may return 0 when the count is unknown, which gives one thread; 8
  // processors give three.
  const unsigned processors = std::thread::hardware_concurrency();
  return std::clamp(processors > 1 ? processors - 1 : 1u, 1u, 3u);
}

FileRangeReads::FileRangeReads(int fd, unsigned background_threads) : fd_(fd) {
  for (unsigned t = 0; t < background_threads; ++t) threads_.emplace_back([this] { background(); });
}

FileRangeReads::~FileRangeReads() {
  {
    const std::lock_guard lock(mutex_);
    // Set under the mutex, so a worker cannot miss the wake-up between testing its condition and
    // going to sleep.
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<Travine::Storage> FileRangeReads::start(std::uint64_t offset, std::size_t nbytes) {
  const std::lock_guard lock(mutex_);
  // If the allocation throws, the empty entry stays in the map and a later call for the range
  // tries again.
  auto& storage = ranges_[{offset, nbytes}];
  if (storage) return storage;
  storage = Travine::Storage::allocate(nbytes);
  // A range of 40 MiB becomes pieces of 16, 16 and 8 MiB.
  for (std::size_t at = 0; at < nbytes; at += PIECE_BYTES) {
    queue_.push_back(
        Piece{offset + at, storage->mutable_data() + at, std::min(PIECE_BYTES, nbytes - at)});
  }
  work_.notify_all();
  return storage;
}

void FileRangeReads::drain(std::unique_lock<std::mutex>& lock) {
  while (next_ < queue_.size() && !stopping_ && failure_.empty()) {
    // Copied, because start() may grow the queue and move its elements while the lock is released.
    const Piece piece = queue_[next_++];
    // Counted before unlocking, so finish() cannot see zero while this piece is still being read.
    ++reading_;
    lock.unlock();
    std::string why = read_piece(fd_, piece.offset, piece.into, piece.nbytes);
    lock.lock();
    --reading_;
    if (!why.empty() && failure_.empty()) failure_ = std::move(why);
  }
  done_.notify_all();
}

void FileRangeReads::background() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    work_.wait(lock, [this] { return stopping_ || next_ < queue_.size(); });
    drain(lock);
  }
}

void FileRangeReads::finish() {
  std::unique_lock lock(mutex_);
  drain(lock);
  // The queue may be empty while other threads are still writing into their storages.
  done_.wait(lock, [this] { return reading_ == 0; });
  if (!failure_.empty()) throw RecordMessageError(failure_);
  // A failure stops the draining; anything still queued then was never read.
  if (next_ < queue_.size()) throw RecordMessageError("the file could not be read in full");
}

}  // namespace kestrion
