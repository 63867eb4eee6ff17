#pragma once
// Reading ranges of the file being read into memory the application owns. The arrays a reader
// mapped from its file travel as their place in it (record_codec); they are read here with pread,
// on several threads when they are large, into storages allocated as the application's own reads
// allocate them.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestrion {

struct FileRangeRead {
  std::uint64_t offset = 0;
  std::byte* into = nullptr;
  std::size_t nbytes = 0;
};

// Reads every range in full. Throws RecordMessageError when the file ends before a range does or
// cannot be read.
void read_file_ranges(int fd, const std::vector<FileRangeRead>& ranges);

}  // namespace kestrion
