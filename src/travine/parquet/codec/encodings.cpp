/*
 * Decodes page data into a ValueBuffer or an index vector, and writes the RLE and bit-packed
 * hybrid form. Fixed-size values land back to back in `bytes`, while byte arrays also add their
 * end to `offsets`. The hybrid decoder serves booleans and dictionary indices; one delta walker
 * serves integers as well as the lengths and prefixes of byte arrays. The value decoders append to
 * what the buffer holds, whereas the index decoder replaces its vector. Malformed data throws
 * CorruptDataError, and values appended before the throw stay in the buffer.
 */
#include "travine/parquet/codec/encodings.h"

#include <algorithm>
#include <cstring>

namespace Travine::parquet {

namespace {

[[noreturn]] void fail(const std::string& what) { throw CorruptDataError(what); }

// Takes seven bits from each byte, lowest group first, until a byte has its top bit clear, and
// leaves `pos` behind it. Bytes ac 02 give 44 + (2 << 7) = 300.
std::uint64_t read_uvarint(std::span<const std::uint8_t> data, std::size_t& pos) {
  std::uint64_t result = 0;
  // Shifts run from 0 to 63, which allows ten bytes; of the tenth only the lowest bit still fits
  // the result.
  for (int shift = 0; shift < 64; shift += 7) {
    if (pos >= data.size()) fail("encoded integer runs past the end of the page");
    const std::uint8_t b = data[pos++];
    result |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return result;
  }
  fail("encoded integer longer than ten bytes");
}

std::int64_t read_zigzag(std::span<const std::uint8_t> data, std::size_t& pos) {
  const std::uint64_t v = read_uvarint(data, pos);
  // The lowest bit carries the sign: 0, 1, 2, 3 stand for 0, -1, 1, -2. For 3 this computes 1 ^ -1
  // = -2.
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// `bit_width` (0..64) bits starting `bit` bits after `p`, least significant bit first. The
// caller guarantees that the bytes holding them exist.
std::uint64_t read_bits(const std::uint8_t* p, std::size_t bit, int bit_width) {
  // Zero-width values occupy no bytes, so `p` must not be read for them.
  if (bit_width == 0) return 0;
  p += bit >> 3;
  const unsigned shift = static_cast<unsigned>(bit & 7);
  // A value can touch nine bytes: 64 bits starting at bit 5 need (5 + 64 + 7) / 8 = 9.
  const std::size_t nbytes = (shift + static_cast<unsigned>(bit_width) + 7) / 8;
  std::uint64_t lo = 0;
  const std::size_t first = std::min<std::size_t>(nbytes, 8);
  for (std::size_t i = 0; i < first; ++i) lo |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  std::uint64_t v = lo >> shift;
  // A ninth byte implies a shift of at least 1, so the shift by 64 - shift stays below 64.
  if (nbytes > 8) v |= static_cast<std::uint64_t>(p[8]) << (64 - shift);
  // Width 64 is returned unmasked because shifting a 64-bit one by 64 is undefined.
  return bit_width == 64 ? v : v & ((std::uint64_t{1} << bit_width) - 1);
}

}  // namespace

// Booleans count one byte because the decoders unpack each bit into its own byte. For ByteArray 0
// means that there is no fixed size, so callers must test for it before dividing.
std::size_t ValueBuffer::value_size() const {
  switch (type) {
    case PhysicalType::Boolean:
      return 1;
    case PhysicalType::Int32:
    case PhysicalType::Float:
      return 4;
    case PhysicalType::Int64:
    case PhysicalType::Double:
      return 8;
    case PhysicalType::Int96:
      return 12;
    case PhysicalType::FixedLenByteArray:
      return static_cast<std::size_t>(type_length);
    case PhysicalType::ByteArray:
      return 0;
  }
  return 0;
}

std::size_t ValueBuffer::size() const {
  // `offsets` starts with a 0 and gains one entry per value, so it is one longer than the number
  // of values.
  if (type == PhysicalType::ByteArray) return offsets.size() - 1;
  const std::size_t w = value_size();
  return w == 0 ? 0 : bytes.size() / w;
}

// The bytes go in first because the new offset is their end. Appending "ab", "" and "cde" to an
// empty buffer gives offsets 0, 2, 2, 5; value i lies between entries i and i + 1.
void ValueBuffer::append_binary(const std::uint8_t* data, std::size_t n) {
  bytes.insert(bytes.end(), data, data + n);
  offsets.push_back(bytes.size());
}

void ValueBuffer::clear() {
  bytes.clear();
  // The leading 0 must be put back: with no entry at all, size() would wrap around.
  offsets.assign(1, 0);
}

RleBitPackedDecoder::RleBitPackedDecoder(std::span<const std::uint8_t> data, int bit_width)
    : data_(data), bit_width_(bit_width) {
  // Values are handed out as 32-bit integers, so no wider width can be represented.
  if (bit_width < 0 || bit_width > 32)
    fail("bit width " + std::to_string(bit_width) + " out of range");
}

// Loads the next run once decode has used up the current one, and returns false at the end of the
// data. Runs of zero values are skipped by the loop. The header's lowest bit picks the kind: 7
// means 3 bit-packed groups, or 24 values, and 10 means 5 copies of one value.
bool RleBitPackedDecoder::next_run() {
  while (pos_ < data_.size()) {
    const std::uint64_t header = read_uvarint(data_, pos_);
    if (header & 1) {
      // Counts beyond 2^40 values are capped: no page holds that many.
      const std::uint64_t groups = std::min<std::uint64_t>(header >> 1, std::uint64_t{1} << 37);
      // Eight values of w bits fill w bytes, so 3 groups at width 5 take 15 bytes. With the cap on
      // groups and a width of at most 32 the product stays within 2^42 and cannot wrap past the
      // check below.
      const std::uint64_t want = groups * static_cast<std::uint64_t>(bit_width_);
      if (want > data_.size() - pos_) {
        fail("bit-packed run of " + std::to_string(header >> 1) + " groups of 8 values needs " +
             std::to_string(want) + " bytes, the data holds " +
             std::to_string(data_.size() - pos_));
      }
      packed_start_ = pos_;
      packed_index_ = 0;
      packed_left_ = static_cast<std::size_t>(groups * 8);
      // The position moves past the whole run at once; decode later reads its values through
      // packed_start_ and packed_index_.
      pos_ += static_cast<std::size_t>(want);
      if (packed_left_ > 0) return true;
    } else {
      rle_left_ = static_cast<std::size_t>(header >> 1);
      // The repeated value takes whole bytes, low byte first: width 12 takes two, width 0 none.
      const std::size_t nbytes = (static_cast<std::size_t>(bit_width_) + 7) / 8;
      if (data_.size() - pos_ < nbytes) fail("run value runs past the end of the data");
      std::uint32_t v = 0;
      for (std::size_t i = 0; i < nbytes; ++i)
        v |= static_cast<std::uint32_t>(data_[pos_ + i]) << (8 * i);
      pos_ += nbytes;
      run_value_ = v;
      if (rle_left_ > 0) return true;
    }
  }
  return false;
}

// A run may be spread over several calls, because what is left of it stays in the members: a run
// of 10 can serve a call for 6 and then one for 4. Padding in the last bit-packed group is simply
// never asked for. next_run has already checked that the packed bytes exist, which read_bits
// relies on.
void RleBitPackedDecoder::decode(std::uint32_t* out, std::size_t n) {
  while (n > 0) {
    if (rle_left_ > 0) {
      const std::size_t k = std::min(rle_left_, n);
      std::fill(out, out + k, run_value_);
      out += k;
      n -= k;
      rle_left_ -= k;
    } else if (packed_left_ > 0) {
      const std::size_t k = std::min(packed_left_, n);
      const std::uint8_t* base = data_.data() + packed_start_;
      const auto bw = static_cast<std::size_t>(bit_width_);
      for (std::size_t i = 0; i < k; ++i) {
        out[i] = static_cast<std::uint32_t>(read_bits(base, (packed_index_ + i) * bw, bit_width_));
      }
      packed_index_ += k;
      packed_left_ -= k;
      out += k;
      n -= k;
    } else if (!next_run()) {
      fail("level or index data ends before all values were read");
    }
  }
}

// Returns the bytes consumed, so a caller can find what follows the values. In each branch the
// count is checked against the data before the buffer grows.
std::size_t decode_plain(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out) {
  if (out.type == PhysicalType::Boolean) {
    if (n > data.size() * 8) fail("PLAIN booleans run past the end of the page");
    const std::size_t start = out.bytes.size();
    out.bytes.resize(start + n);
    // Bits are taken from the lowest up: byte 05 starts with true, false, true.
    for (std::size_t i = 0; i < n; ++i) out.bytes[start + i] = (data[i >> 3] >> (i & 7)) & 1;
    return (n + 7) / 8;
  }
  if (out.type == PhysicalType::ByteArray) {
    std::size_t pos = 0;
    // Every value takes at least its 4-byte length, which bounds n before anything grows.
    if (n > data.size() / 4) fail("PLAIN byte arrays run past the end of the page");
    out.offsets.reserve(out.offsets.size() + n);
    for (std::size_t i = 0; i < n; ++i) {
      if (data.size() - pos < 4) fail("PLAIN byte array length runs past the end of the page");
      std::uint32_t len;
      // Copied rather than read through a pointer, since after strings of odd lengths the prefix
      // can sit at any address.
      std::memcpy(&len, data.data() + pos, 4);
      pos += 4;
      if (len > data.size() - pos) {
        fail("PLAIN byte array of " + std::to_string(len) + " bytes runs past the end of the page");
      }
      out.append_binary(data.data() + pos, len);
      pos += len;
    }
    return pos;
  }
  const std::size_t w = out.value_size();
  if (w == 0) fail("fixed-length byte array of length 0");
  // Dividing the data size avoids n * w, which could overflow for a huge count. The zero test
  // above has to come first.
  if (n > data.size() / w) fail("PLAIN values run past the end of the page");
  out.bytes.insert(out.bytes.end(), data.begin(),
                   data.begin() + static_cast<std::ptrdiff_t>(n * w));
  return n * w;
}

// The hybrid runs follow a four-byte length, and the decoder sees just that many bytes. Each
// boolean becomes one byte, as in the PLAIN form.
void decode_rle_booleans(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out) {
  if (data.size() < 4) fail("RLE boolean data shorter than its length prefix");
  std::uint32_t len;
  std::memcpy(&len, data.data(), 4);
  if (len > data.size() - 4) fail("RLE boolean length runs past the end of the page");
  RleBitPackedDecoder dec(data.subspan(4, len), 1);
  const std::size_t start = out.bytes.size();
  out.bytes.resize(start + n);
  dec.decode_as(out.bytes.data() + start, n);
}

void decode_dictionary_indices(std::span<const std::uint8_t> data, std::size_t n,
                               std::vector<std::uint32_t>& out) {
  out.resize(n);
  // Leaves before the width byte is read, so a page without any non-null value may have no index
  // data.
  if (n == 0) return;
  if (data.empty()) fail("dictionary indices missing");
  // The first byte gives the width, and the runs take the rest of the span with no length prefix.
  const int bw = data[0];
  if (bw > 32) fail("dictionary index bit width " + std::to_string(bw) + " out of range");
  RleBitPackedDecoder dec(data.subspan(1), bw);
  dec.decode(out.data(), n);
}

namespace {

// Walks a DELTA_BINARY_PACKED stream, storing up to `want` values (all when `values` is set);
// returns the bytes consumed.
std::size_t walk_delta_binary_packed(std::span<const std::uint8_t> data,
                                     std::vector<std::uint64_t>& values, std::size_t want,
                                     int max_bits) {
  std::size_t pos = 0;
  const std::uint64_t block_size = read_uvarint(data, pos);
  const std::uint64_t miniblocks = read_uvarint(data, pos);
  const std::uint64_t total = read_uvarint(data, pos);
  // Values and deltas are kept unsigned so that sums wrap modulo 2^64, where signed overflow would
  // be undefined.
  const auto first = static_cast<std::uint64_t>(read_zigzag(data, pos));
  // The zero test on miniblocks guards the division after it. A multiple of 8 values per miniblock
  // makes every miniblock a whole number of bytes: 128 values in 4 miniblocks gives 32 each, and
  // at width 3 that is 12 bytes.
  if (block_size == 0 || block_size > (1u << 20) || miniblocks == 0 ||
      block_size % miniblocks != 0 || (block_size / miniblocks) % 8 != 0) {
    fail("DELTA_BINARY_PACKED header has block size " + std::to_string(block_size) + " and " +
         std::to_string(miniblocks) + " miniblocks");
  }
  if (want > total) {
    fail("DELTA_BINARY_PACKED holds " + std::to_string(total) + " values, the page needs " +
         std::to_string(want));
  }
  const std::uint64_t per_mini = block_size / miniblocks;
  values.clear();
  values.reserve(want);
  if (total == 0) return pos;
  std::uint64_t last = first;
  // The first value comes from the header and not from a block, so `seen` starts at 1 and a stream
  // of one value has no blocks.
  if (want > 0) values.push_back(first);
  std::uint64_t seen = 1;
  while (seen < total) {
    const auto min_delta = static_cast<std::uint64_t>(read_zigzag(data, pos));
    // A block lists a width for each of its miniblocks, even when the last block uses only some of
    // them.
    if (data.size() - pos < miniblocks)
      fail("DELTA_BINARY_PACKED bit widths run past the end of the page");
    const std::uint8_t* widths = data.data() + pos;
    pos += static_cast<std::size_t>(miniblocks);
    // Stops as soon as all values are accounted for; miniblocks left over in the last block have
    // widths but no data.
    for (std::uint64_t m = 0; m < miniblocks && seen < total; ++m) {
      const int bw = widths[m];
      if (bw > max_bits)
        fail("DELTA_BINARY_PACKED bit width " + std::to_string(bw) + " out of range");
      const std::size_t nbytes =
          static_cast<std::size_t>(per_mini) * static_cast<std::size_t>(bw) / 8;
      if (data.size() - pos < nbytes)
        fail("DELTA_BINARY_PACKED miniblock runs past the end of the page");
      // The last miniblock may hold fewer values than its size but is still padded to full length,
      // so `take` shrinks while `nbytes` does not.
      const std::uint64_t take = std::min<std::uint64_t>(per_mini, total - seen);
      for (std::uint64_t i = 0; i < take && values.size() < want; ++i) {
        // Each stored number is the excess over the block's smallest delta: from 7, with a minimum
        // of -2 and a stored 5, the next value is 10.
        last +=
            min_delta + read_bits(data.data() + pos,
                                  static_cast<std::size_t>(i) * static_cast<std::size_t>(bw), bw);
        values.push_back(last);
      }
      // Counts the values passed, not those stored, so that the walk reaches the true end when
      // fewer are wanted.
      seen += take;
      pos += nbytes;
      // Once every wanted value is out, the rest is only walked to find the end.
    }
  }
  return pos;
}

}  // namespace

std::size_t decode_delta_binary_packed(std::span<const std::uint8_t> data, std::size_t n,
                                       ValueBuffer& out) {
  if (out.type != PhysicalType::Int32 && out.type != PhysicalType::Int64) {
    fail("DELTA_BINARY_PACKED used for " + physical_type_name(out.type));
  }
  std::vector<std::uint64_t> values;
  // Up to 64 bits are allowed even for Int32, as only the low 32 bits are kept afterwards. A delta
  // of 1 from 2147483647 gives 2147483648, whose low half reads as -2147483648, the wrapped 32-bit
  // result.
  const std::size_t used = walk_delta_binary_packed(data, values, n, 64);
  const std::size_t start = out.bytes.size();
  if (out.type == PhysicalType::Int32) {
    out.bytes.resize(start + n * 4);
    for (std::size_t i = 0; i < n; ++i) {
      const auto v = static_cast<std::uint32_t>(values[i]);
      std::memcpy(out.bytes.data() + start + i * 4, &v, 4);
    }
  } else {
    out.bytes.resize(start + n * 8);
    std::memcpy(out.bytes.data() + start, values.data(), n * 8);
  }
  return used;
}

namespace {

// Sets `pos` rather than advancing it: the lengths must begin at the start of `data`, and `pos`
// ends up at the first byte after them.
std::vector<std::uint64_t> read_lengths(std::span<const std::uint8_t> data, std::size_t n,
                                        std::size_t& pos) {
  std::vector<std::uint64_t> lengths;
  pos = walk_delta_binary_packed(data, lengths, n, 64);
  return lengths;
}

}  // namespace

// All lengths come first, then the strings back to back, so each value starts where the one before
// it ended.
void decode_delta_length_byte_array(std::span<const std::uint8_t> data, std::size_t n,
                                    ValueBuffer& out) {
  std::size_t pos = 0;
  const std::vector<std::uint64_t> lengths = read_lengths(data, n, pos);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t len = lengths[i];
    // A negative length shows up as a huge unsigned number and fails this test as well.
    if (len > data.size() - pos)
      fail("DELTA_LENGTH_BYTE_ARRAY value runs past the end of the page");
    out.append_binary(data.data() + pos, static_cast<std::size_t>(len));
    pos += static_cast<std::size_t>(len);
  }
}

// Each value is the start of the previous one plus a suffix: "apple" and "apply" are stored as
// prefix lengths 0 and 4 with suffixes "apple" and "y". The suffixes form a complete
// length-prefixed stream behind the prefix lengths and are decoded first into a buffer of their
// own.
void decode_delta_byte_array(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out) {
  std::size_t pos = 0;
  const std::vector<std::uint64_t> prefixes = read_lengths(data, n, pos);
  ValueBuffer suffixes;
  suffixes.type = PhysicalType::ByteArray;
  decode_delta_length_byte_array(data.subspan(pos), n, suffixes);
  std::string prev;
  std::size_t produced = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // The previous value starts out empty, so the first prefix must be 0. The check also means
    // that the resize below can only shorten.
    if (prefixes[i] > prev.size()) fail("DELTA_BYTE_ARRAY prefix longer than the previous value");
    const std::string_view suffix = suffixes.binary(i);
    prev.resize(static_cast<std::size_t>(prefixes[i]));
    prev.append(suffix);
    produced += prev.size();
    // Shared prefixes let a few bytes expand; keep the expansion within a sane bound.
    if (produced > (std::size_t{1} << 31) && produced / 1024 > data.size()) {
      fail("DELTA_BYTE_ARRAY expands beyond any plausible size");
    }
    if (out.type == PhysicalType::FixedLenByteArray) {
      // Fixed-length values have no offsets, so one of another length would shift all that come
      // after it.
      if (prev.size() != static_cast<std::size_t>(out.type_length))
        fail("DELTA_BYTE_ARRAY value of wrong length");
      out.bytes.insert(out.bytes.end(), prev.begin(), prev.end());
    } else {
      out.append_binary(reinterpret_cast<const std::uint8_t*>(prev.data()), prev.size());
    }
  }
}

// The first bytes of all values are stored together, then the second bytes, and so on. With 3
// values of 4 bytes, value 1 is gathered from positions 1, 4, 7 and 10.
void decode_byte_stream_split(std::span<const std::uint8_t> data, std::size_t n, ValueBuffer& out) {
  const std::size_t w = out.value_size();
  if (out.type == PhysicalType::ByteArray || out.type == PhysicalType::Boolean || w == 0) {
    fail("BYTE_STREAM_SPLIT used for " + physical_type_name(out.type));
  }
  if (n > data.size() / w) fail("BYTE_STREAM_SPLIT values run past the end of the page");
  const std::size_t streams = data.size() / w;  // stream length: values in the page
  const std::size_t start = out.bytes.size();
  out.bytes.resize(start + n * w);
  std::uint8_t* dst = out.bytes.data() + start;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t b = 0; b < w; ++b) dst[i * w + b] = data[b * streams + i];
  }
}

// Counts the bits up to the highest one set: 0 needs 0 bits, 7 needs 3 and 8 needs 4.
int bit_width_for(std::uint64_t max_value) {
  int bw = 0;
  while (max_value > 0) {
    ++bw;
    max_value >>= 1;
  }
  return bw;
}

namespace {

// The counterpart of read_uvarint: 300 is written as ac 02. The cast keeps the low seven bits
// together with the continuation flag.
void put_uvarint(std::vector<std::uint8_t>& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

void encode_rle_bitpacked(std::span<const std::uint32_t> values, int bit_width,
                          std::vector<std::uint8_t>& out) {
  const std::size_t n = values.size();
  const auto value_bytes = static_cast<std::size_t>((bit_width + 7) / 8);
  std::size_t i = 0;
  while (i < n) {
    std::size_t run = 1;
    while (i + run < n && values[i + run] == values[i]) ++run;
    // Eight equal values are enough for a repeated run. Width 0 has to take this branch for
    // shorter runs too. Ten fives at width 3 become header 20 and the byte 05.
    if (run >= 8 || bit_width == 0) {
      put_uvarint(out, static_cast<std::uint64_t>(run) << 1);
      for (std::size_t b = 0; b < value_bytes; ++b)
        out.push_back(static_cast<std::uint8_t>(values[i] >> (8 * b)));
      i += run;
      continue;
    }
    // Bit-pack groups of eight until a long run starts (or at most 63 groups).
    std::size_t end = i;
    // At 63 groups the header is 127, the largest that fits in one byte.
    std::size_t groups = 0;
    while (end < n && groups < 63) {
      std::size_t r = 1;
      while (end + r < n && values[end + r] == values[end] && r < 8) ++r;
      // A long run is looked for only at group boundaries, so each group before the end of the
      // input is full. At least one group is packed before stopping, which keeps the outer loop
      // moving.
      if (r >= 8 && end > i) break;
      end = std::min(end + 8, n);
      ++groups;
    }
    put_uvarint(out, (static_cast<std::uint64_t>(groups) << 1) | 1);
    const std::size_t start = out.size();
    // The zero fill pads a short last group: 13 values at width 3 take 2 groups, 6 bytes, with the
    // last three slots zero. The decoder needs the true count to leave them out.
    out.resize(start + groups * static_cast<std::size_t>(bit_width), 0);
    std::size_t bit = 0;
    for (std::size_t k = i; k < end; ++k, bit += static_cast<std::size_t>(bit_width)) {
      std::uint64_t v = values[k];
      // Sets the bits lowest first within each byte, the order read_bits expects.
      for (int b = 0; b < bit_width; ++b) {
        if ((v >> b) & 1) {
          const std::size_t at = bit + static_cast<std::size_t>(b);
          out[start + (at >> 3)] |= static_cast<std::uint8_t>(1u << (at & 7));
        }
      }
    }
    i = end;
  }
}

}  // namespace Travine::parquet
