#pragma once
// Page compression codecs behind one small interface, chosen by the codec number of the file.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "travine/core/corrupt_data.h"
#include "travine/parquet/codec/parquet_metadata.h"

namespace Travine::parquet {

class Compressor {
 public:
  virtual ~Compressor() = default;
  // Decompresses `in` into exactly `out.size()` bytes; anything else is a CorruptDataError.
  virtual void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const = 0;
  virtual std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const = 0;
  // compress() into the start of `room`, which grows when it is too small and never shrinks, so
  // a buffer reused from page to page is neither reallocated nor cleared; returns the size.
  virtual std::size_t compress_to(std::span<const std::uint8_t> in,
                                  std::vector<std::uint8_t>& room) const;
};

// The compressor of a codec, or nullptr when this build has none for it (LZO, unknown numbers).
const Compressor* compressor_for(Codec codec);

}  // namespace Travine::parquet
