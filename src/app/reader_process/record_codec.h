#pragma once
// The record codec of the reader process: a loaded file (record, summary, format, path) and the
// vectors its reader registered, split into one region holding every array's bytes and a compact
// message for everything else. Arrays decode as views over the region, so samples are not copied
// again; every offset, length and count is checked against what was received. Arrays the reader
// mapped from the file being read travel as their place in that file, and the receiving side
// reads them from the file itself straight into its own memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/reader_process/wire_format.h"
#include "app/signal_io/loaded_signal.h"
#include "travine/registry/data_vectors.h"

namespace kestrion {

// Alignment of every array's bytes within the region (and of the region's start).
inline constexpr std::size_t REGION_ALIGNMENT = 64;

// The bytes of one distinct storage and where they go in the region.
struct RegionPiece {
  std::size_t offset = 0;
  const std::byte* data = nullptr;
  std::size_t nbytes = 0;
};

struct EncodedSignal {
  std::string message;
  // Pieces point into the encoded record's storage and live as long as it does.
  std::vector<RegionPiece> pieces;
  std::size_t region_bytes = 0;  // end of the last piece
};

// A loaded file and its registry entry (absent when its reader registered nothing).
struct TransferredSignal {
  LoadedSignal signal;
  std::optional<Travine::VectorMap> vectors;
};

class FileRangeReads;

// The file a reader read, as (device, inode).
struct SourceFileId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  bool is(std::uint64_t other_device, std::uint64_t other_inode) const noexcept {
    return device == other_device && inode == other_inode;
  }
};

// Lays the arrays out from `region_start` (a multiple of REGION_ALIGNMENT), each distinct
// storage once; a storage that maps a range of `source` is sent as that range instead.
EncodedSignal encode_signal(const TransferredSignal& transferred, std::size_t region_start = 0,
                            std::optional<SourceFileId> source = std::nullopt);

// The file being read, opened by the receiving side: ranges of it are read from `fd`.
struct OpenedSourceFile {
  int fd = -1;
  SourceFileId id;
  std::uint64_t size = 0;

  bool is(std::uint64_t device, std::uint64_t inode) const noexcept { return id.is(device, inode); }
  bool holds(std::uint64_t offset, std::uint64_t nbytes) const noexcept {
    return offset <= size && nbytes <= size - offset;
  }
};

// The received region: its bytes (writable by copy-on-write, or owned) and what keeps them alive.
struct ReceivedRegion {
  std::byte* data = nullptr;
  std::size_t nbytes = 0;
  std::shared_ptr<void> keep_alive;
  // Where file ranges are read from; none: a message naming a range is refused.
  std::optional<OpenedSourceFile> source;
  // The reads of the source's ranges already started (as the reader announced them); none: they
  // are read once the message is decoded.
  FileRangeReads* reads = nullptr;
};

// Throws RecordMessageError when the message is malformed, points outside the region or names a
// range outside the source file (or of another file), or when the source file can no longer be
// read in full.
TransferredSignal decode_signal(std::string_view message, const ReceivedRegion& region);

}  // namespace kestrion
