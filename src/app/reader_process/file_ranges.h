#pragma once
// Reading ranges of the file being read into memory the application owns. The arrays a reader
// mapped from its file travel as their place in it (record_codec); they are read here with pread
// into storages allocated as the application's own reads allocate them. The reader announces each
// range as it maps it, so the reads start in the background while the reader is still at work;
// whatever is left when the reply is decoded is read then, on the calling thread as well.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "travine/core/storage.h"

namespace kestrion {

class FileRangeReads {
 public:
  // Reads from the open file `fd` (not owned) on `background_threads` threads besides the caller's.
  explicit FileRangeReads(int fd, unsigned background_threads = default_background_threads());
  ~FileRangeReads();
  FileRangeReads(const FileRangeReads&) = delete;
  FileRangeReads& operator=(const FileRangeReads&) = delete;

  // The storage that receives [offset, offset + nbytes), its read started in the background; the
  // same range asked again is the same storage. Throws OutOfMemoryError when it cannot be had.
  std::shared_ptr<Travine::Storage> start(std::uint64_t offset, std::size_t nbytes);
  // Reads what no thread has taken yet on this thread too and waits for every started read.
  // Throws RecordMessageError when the file ends before a range does or cannot be read.
  void finish();

  // One fewer than the processors, at least one and at most three.
  static unsigned default_background_threads();

 private:
  struct Piece {
    std::uint64_t offset;
    std::byte* into;
    std::size_t nbytes;
  };

  // Takes and reads queued pieces until none is left (or the reads stop).
  void drain(std::unique_lock<std::mutex>& lock);
  void background();

  int fd_;
  std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable done_;
  std::map<std::pair<std::uint64_t, std::size_t>, std::shared_ptr<Travine::Storage>> ranges_;
  std::vector<Piece> queue_;
  std::size_t next_ = 0;     // first piece of queue_ no thread has taken
  std::size_t reading_ = 0;  // pieces taken and not yet read
  std::string failure_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kestrion
