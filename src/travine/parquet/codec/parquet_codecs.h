#pragma once
// The page compression codecs a Parquet file names, by the format's numbers: the one piece of the
// file format that the writers' settings show.

#include <cstdint>
#include <string>

namespace Travine::parquet {

enum class Codec : std::int32_t {
  Uncompressed = 0,
  Snappy = 1,
  Gzip = 2,
  Lzo = 3,
  Brotli = 4,
  Lz4 = 5,  // Hadoop framing, or raw blocks from some writers
  Zstd = 6,
  Lz4Raw = 7,
};

// "SNAPPY", "GZIP", ..., for messages.
std::string codec_name(Codec codec);

}  // namespace Travine::parquet
