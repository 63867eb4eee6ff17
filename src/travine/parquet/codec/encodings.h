#pragma once
// Value and level encodings of Parquet pages. Decoders read from a bounded span and throw
// CorruptDataError when the bytes run out or contradict themselves; they never read past the span.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "travine/core/corrupt_data.h"
#include "travine/core/huge_pages.h"
#include "travine/parquet/codec/parquet_metadata.h"

namespace Travine::parquet {

// Buffers of 2 MiB or more in whole huge pages: a column's values are written once from start to
// end, one page fault per 2 MiB rather than per 4 KiB. Smaller ones come from the heap.
template <typename T>
struct HugePageAllocator {
  using value_type = T;
  HugePageAllocator() noexcept = default;
  template <typename U>
  explicit HugePageAllocator(const HugePageAllocator<U>&) noexcept {}

  T* allocate(std::size_t n) {
    if (n * sizeof(T) >= HUGE_PAGE_BYTES)
      return reinterpret_cast<T*>(map_huge_pages(n * sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) noexcept {
    if (n * sizeof(T) >= HUGE_PAGE_BYTES)
      unmap_huge_pages(reinterpret_cast<std::byte*>(p), huge_page_rounded(n * sizeof(T)));
    else
      std::allocator<T>().deallocate(p, n);
  }
  friend bool operator==(const HugePageAllocator&, const HugePageAllocator&) noexcept {
    return true;
  }
};

// Values of one physical type, packed: fixed-size types as their little-endian bytes (booleans
// one byte each, INT96 12 bytes, FIXED_LEN_BYTE_ARRAY `type_length` bytes), byte arrays as
// offsets into one byte buffer.
struct ValueBuffer {
  PhysicalType type = PhysicalType::Int32;
  std::int32_t type_length = 0;
  std::vector<std::uint8_t, HugePageAllocator<std::uint8_t>> bytes;
  std::vector<std::uint64_t> offsets{0};  // byte arrays: value k is bytes[offsets[k], offsets[k+1])

  std::size_t value_size() const;  // bytes per value of fixed-size types, 0 for byte arrays
  std::size_t size() const;
  std::string_view binary(std::size_t k) const {
    return {reinterpret_cast<const char*>(bytes.data()) + offsets[k], offsets[k + 1] - offsets[k]};
  }
  void append_binary(const std::uint8_t* data, std::size_t n);
  void clear();
};

// The RLE / bit-packed hybrid run decoder used for levels, dictionary indices and booleans.
class RleBitPackedDecoder {
 public:
  RleBitPackedDecoder(std::span<const std::uint8_t> data, int bit_width);
  // Decodes exactly `n` values; throws CorruptDataError when the data holds fewer.
  void decode(std::uint32_t* out, std::size_t n);
  template <typename T>
  void decode_as(T* out, std::size_t n) {
    std::uint32_t buf[256];
    while (n > 0) {
      const std::size_t k = n < 256 ? n : 256;
      decode(buf, k);
      for (std::size_t i = 0; i < k; ++i) out[i] = static_cast<T>(buf[i]);
      out += k;
      n -= k;
    }
  }

 private:
  bool next_run();

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  int bit_width_;
  std::uint32_t run_value_ = 0;
  std::size_t rle_left_ = 0;
  std::size_t packed_left_ = 0;   // values left in the current bit-packed run
  std::size_t packed_start_ = 0;  // byte offset of the current bit-packed run
  std::size_t packed_index_ = 0;  // values of that run already taken
};

// Appends `n` PLAIN values to `out` and returns the bytes consumed.
std::size_t decode_plain(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out);
// Booleans in the RLE encoding (4-byte length, then the hybrid with bit width 1).
void decode_rle_booleans(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out);
// Dictionary indices: one byte of bit width, then the hybrid.
void decode_dictionary_indices(std::span<const std::uint8_t> data, std::size_t n,
                               std::vector<std::uint32_t>& out);
// INT32 / INT64 values in DELTA_BINARY_PACKED; returns the bytes consumed.
std::size_t decode_delta_binary_packed(std::span<const std::uint8_t> data, std::size_t n,
                                       ValueBuffer& out);
void decode_delta_length_byte_array(std::span<const std::uint8_t> data, std::size_t n,
                                    ValueBuffer& out);
void decode_delta_byte_array(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out);
void decode_byte_stream_split(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out);

// The hybrid encoding of `values` with `bit_width` bits each (no length prefix).
void encode_rle_bitpacked(std::span<const std::uint32_t> values, int bit_width,
                          std::vector<std::uint8_t>& out);
// Bits needed for the values 0 .. max_value.
int bit_width_for(std::uint64_t max_value);

}  // namespace Travine::parquet
