#pragma once
// A zlib stream inflated piece by piece out of a mapped file: the caller takes exactly the bytes it
// asks for, straight into the place they belong, and the compressed pages already consumed are
// handed back to the system as the stream goes, so a large compressed variable never holds all of
// its compressed bytes in memory at once. Inflated by ISA-L's igzip, which streams as fast as
// libdeflate inflates whole buffers. Internal to the Level 5 reader.

#include <cstddef>
#include <memory>

#include "travine/files/mapped_file.h"

struct inflate_state;

namespace Travine {

class InflateStream {
 public:
  // The zlib stream in bytes [offset, offset + nbytes) of `file`.
  InflateStream(const MappedFile& file, std::size_t offset, std::size_t nbytes);
  ~InflateStream();
  InflateStream(const InflateStream&) = delete;
  InflateStream& operator=(const InflateStream&) = delete;

  // Inflates exactly `n` bytes into `out`; false when the stream ends or fails first.
  bool read(std::byte* out, std::size_t n);
  // Inflates `n` bytes and drops them; false likewise.
  bool skip(std::size_t n);
  // True when the stream ends exactly after the bytes read so far, its checksum holding.
  bool ends_here();

 private:
  void release_consumed(bool all);

  const MappedFile& file_;
  std::size_t offset_;
  std::size_t nbytes_;
  std::size_t fed_ = 0;       // compressed bytes handed to the decoder
  std::size_t released_ = 0;  // compressed bytes from offset_ already handed back
  std::unique_ptr<inflate_state> state_;
  bool ended_ = false;  // the stream has ended and its checksum held
  bool failed_ = false;
};

}  // namespace Travine
