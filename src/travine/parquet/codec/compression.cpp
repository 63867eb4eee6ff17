/*
 * Converts the bytes of a page between packed and plain form through codec classes that share one
 * interface. The caller gets a codec object from compressor_for and passes decompress a span whose
 * length is the expected size; output of another length ends in CorruptDataError. Packing either
 * returns a new vector or goes through compress_to into a buffer kept between pages. Snappy and
 * Zstd write compress_to directly and build compress on it, while the other codecs inherit a
 * compress_to that copies what compress returns. The codec objects have no fields, so one instance
 * of each can serve several threads at once.
 */
#include "travine/parquet/codec/compression.h"

#include <brotli/decode.h>
#include <brotli/encode.h>
#include <lz4.h>
#include <lz4frame.h>
#include <snappy.h>
#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <cstring>

namespace Travine::parquet {

namespace {

[[noreturn]] void fail(const std::string& what) { throw CorruptDataError(what); }

// Short output is as much an error as long output: the tail of the caller's span would otherwise
// keep whatever it held before.
void check_size(std::size_t got, std::size_t expected) {
  if (got != expected) {
    fail("decompressed to " + std::to_string(got) + " bytes, expected " + std::to_string(expected));
  }
}

// Makes `room` at least `size` bytes long, keeping what is beyond.
void grow(std::vector<std::uint8_t>& room, std::size_t size) {
  // The vector's size is a high-water mark, not the length of the packed data, so users of `room`
  // must go by the count compress_to returns.
  if (room.size() < size) room.resize(size);
}

// The copy takes its length from `in`, so the equality check before it is what keeps the write
// inside `out`.
class Uncompressed final : public Compressor {
 public:
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    check_size(in.size(), out.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!in.empty()) std::memcpy(out.data(), in.data(), in.size());
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    return {in.begin(), in.end()};
  }
};

class Snappy final : public Compressor {
 public:
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    const auto* src = reinterpret_cast<const char*>(in.data());
    std::size_t n = 0;
    // RawUncompress takes no output capacity and writes as many bytes as the length at the head of
    // the data says. That length must therefore be compared with `out` before anything is
    // unpacked.
    if (!snappy::GetUncompressedLength(src, in.size(), &n)) fail("corrupt snappy data");
    check_size(n, out.size());
    if (!snappy::RawUncompress(src, in.size(), reinterpret_cast<char*>(out.data()))) {
      fail("corrupt snappy data");
    }
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    std::vector<std::uint8_t> out;
    // compress_to first grows `out` to the worst-case size, then the outer resize cuts it to the
    // bytes really written.
    out.resize(compress_to(in, out));
    return out;
  }
  std::size_t compress_to(std::span<const std::uint8_t> in,
                          std::vector<std::uint8_t>& room) const override {
    // RawCompress is told no capacity either, so the room has to cover the worst case beforehand.
    grow(room, snappy::MaxCompressedLength(in.size()));
    std::size_t n = 0;
    snappy::RawCompress(reinterpret_cast<const char*>(in.data()), in.size(),
                        reinterpret_cast<char*>(room.data()), &n);
    return n;
  }
};

class Gzip final : public Compressor {
 public:
  // Inflates gzip or zlib streams, including several gzip members one after another.
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    z_stream z{};
    // Window bits 15 allow the largest window, 32 KiB; adding 32 makes zlib tell gzip from zlib
    // headers by itself. The zeroed z_stream selects zlib's default allocator.
    if (inflateInit2(&z, 15 + 32) != Z_OK) fail("cannot start zlib");
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    std::uint8_t spare = 0;
    bool probing = false;  // output is full; one spare byte shows whether more would come
    std::string error;
    for (;;) {
      const int rc = inflate(&z, Z_NO_FLUSH);
      // This test must precede the look at rc: a stream one byte too long can fill the spare byte
      // and end in the same call, and `produced` would then pass as the right size.
      if (probing && z.avail_out == 0) {
        error = "decompressed to more than the expected " + std::to_string(out.size()) + " bytes";
        break;
      }
      if (rc == Z_STREAM_END) {
        // Input left after a stream's end is taken as another member. The reset keeps the input
        // and output positions, so members of 60 and 40 bytes fill a 100-byte span one after the
        // other.
        if (z.avail_in == 0 || inflateReset(&z) != Z_OK) break;
        continue;
      }
      if (rc == Z_OK) continue;
      // No progress with the output full does not yet mean an error: the decoder may still have an
      // end marker or checksum to read. Giving it one spare byte lets it finish, or shows that it
      // has more data.
      if (rc == Z_BUF_ERROR && z.avail_out == 0 && !probing) {
        probing = true;
        z.next_out = &spare;
        z.avail_out = 1;
        continue;
      }
      // With output room still left, Z_BUF_ERROR can only mean that the input ran out.
      error = rc == Z_BUF_ERROR
                  ? std::string("gzip data ends early")
                  : std::string("corrupt gzip data") + (z.msg ? std::string(": ") + z.msg : "");
      break;
    }
    // total_out would not do here, since inflateReset zeroes it for each member. While probing,
    // avail_out describes the spare byte, so the span is counted as full.
    const std::size_t produced = probing ? out.size() : out.size() - z.avail_out;
    // z_stream has no destructor, so errors are kept in a string and thrown only after its memory
    // is released.
    inflateEnd(&z);
    if (!error.empty()) fail(error);
    check_size(produced, out.size());
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    z_stream z{};
    // Adding 16 to the window bits writes a gzip header and trailer instead of zlib's.
    if (deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      fail("cannot start zlib");
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(in.size())) + 32);
    z.next_in = const_cast<Bytef*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    // The buffer covers deflateBound, so a single Z_FINISH call has to reach the end of the
    // stream; another result counts as failure.
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    if (rc != Z_STREAM_END) fail("gzip compression failed");
    return out;
  }
};

class Zstd final : public Compressor {
 public:
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    const std::size_t n = ZSTD_decompress(out.data(), out.size(), in.data(), in.size());
    // Size and error code share one return value, so it must be tested before `n` is used as a
    // length.
    if (ZSTD_isError(n)) {
      // Too small a destination is reported apart from damaged data, as it points to the stated
      // size.
      if (ZSTD_getErrorCode(n) == ZSTD_error_dstSize_tooSmall) {
        fail("decompressed to more than the expected " + std::to_string(out.size()) + " bytes");
      }
      fail(std::string("corrupt zstd data: ") + ZSTD_getErrorName(n));
    }
    check_size(n, out.size());
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    std::vector<std::uint8_t> out;
    out.resize(compress_to(in, out));
    return out;
  }
  std::size_t compress_to(std::span<const std::uint8_t> in,
                          std::vector<std::uint8_t>& room) const override {
    grow(room, ZSTD_compressBound(in.size()));
    const std::size_t n = ZSTD_compress(room.data(), room.size(), in.data(), in.size(), 1);
    if (ZSTD_isError(n)) fail(std::string("zstd compression failed: ") + ZSTD_getErrorName(n));
    return n;
  }
};

// Returns false instead of throwing so that Lz4Legacy can go on to another framing. LZ4 takes
// sizes as int, hence the limit before the casts. A raw block does not state its decompressed
// size, so filling `out` exactly is part of the test.
bool lz4_raw_into(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  if (in.size() > INT32_MAX || out.size() > INT32_MAX) return false;
  const int n = LZ4_decompress_safe(reinterpret_cast<const char*>(in.data()),
                                    reinterpret_cast<char*>(out.data()),
                                    static_cast<int>(in.size()), static_cast<int>(out.size()));
  return n >= 0 && static_cast<std::size_t>(n) == out.size();
}

std::vector<std::uint8_t> lz4_raw_compress(std::span<const std::uint8_t> in) {
  // Checked before LZ4_compressBound, which returns 0 for larger inputs, and before the cast to
  // int.
  if (in.size() > static_cast<std::size_t>(LZ4_MAX_INPUT_SIZE)) fail("page too large for LZ4");
  std::vector<std::uint8_t> out(
      static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(in.size()))));
  const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                     reinterpret_cast<char*>(out.data()),
                                     static_cast<int>(in.size()), static_cast<int>(out.size()));
  if (n <= 0) fail("LZ4 compression failed");
  out.resize(static_cast<std::size_t>(n));
  return out;
}

class Lz4Raw final : public Compressor {
 public:
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    if (!lz4_raw_into(in, out)) fail("corrupt LZ4 data or wrong decompressed size");
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    return lz4_raw_compress(in);
  }
};

// Most significant byte first: 00 00 01 02 gives 258.
std::uint32_t load_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

// The older LZ4 codec: Hadoop's framing (big-endian decompressed and compressed sizes before
// each block), else an LZ4 frame, else one raw block, as different writers have produced.
class Lz4Legacy final : public Compressor {
 public:
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    // The Hadoop form goes first because its sizes must fit both spans. A frame read that way
    // would claim 69,356,824 decompressed bytes from its magic number, more than a smaller page
    // allows. A failed attempt may have written to `out`; the next one starts over at its
    // beginning or throws.
    if (hadoop(in, out)) return;
    if (in.size() >= 4 && in[0] == 0x04 && in[1] == 0x22 && in[2] == 0x4d && in[3] == 0x18) {
      frame(in, out);
      return;
    }
    if (!lz4_raw_into(in, out)) fail("corrupt LZ4 data or wrong decompressed size");
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    const std::vector<std::uint8_t> block = lz4_raw_compress(in);
    std::vector<std::uint8_t> out;
    out.reserve(block.size() + 8);
    // Writes a single Hadoop block, the form decompress tries first: decompressed size, then
    // compressed size. The shifts 24, 16, 8 and 0 put the high byte first, so 1000 becomes 00 00
    // 03 e8.
    for (std::size_t v : {in.size(), block.size()}) {
      for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (24 - 8 * i)));
    }
    for (std::uint8_t b : block) out.push_back(b);
    return out;
  }

 private:
  // Unpacks block after block and reports a mismatch as false, never by throwing. Empty input
  // matches only an empty `out`.
  static bool hadoop(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    std::size_t pos = 0, done = 0;
    while (pos < in.size()) {
      if (in.size() - pos < 8) return false;
      const std::size_t raw = load_be32(in.data() + pos);
      const std::size_t packed = load_be32(in.data() + pos + 4);
      pos += 8;
      // Both sizes are compared with what remains, not added to the positions, so large values
      // cannot wrap around.
      if (packed > in.size() - pos || raw > out.size() - done) return false;
      if (!lz4_raw_into(in.subspan(pos, packed), out.subspan(done, raw))) return false;
      pos += packed;
      done += raw;
    }
    return done == out.size();
  }
  static void frame(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
    LZ4F_dctx* ctx = nullptr;
    if (LZ4F_isError(LZ4F_createDecompressionContext(&ctx, LZ4F_VERSION))) fail("cannot start LZ4");
    std::size_t in_pos = 0, out_pos = 0;
    bool ok = true;
    while (in_pos < in.size()) {
      // LZ4F_decompress reads these as capacities and overwrites them with the bytes consumed and
      // produced, so they are set anew on each pass.
      std::size_t src = in.size() - in_pos, dst = out.size() - out_pos;
      const std::size_t rc =
          LZ4F_decompress(ctx, out.data() + out_pos, &dst, in.data() + in_pos, &src, nullptr);
      // A call that neither consumes nor produces anything would repeat forever, for example when
      // `out` is full but the frame holds more.
      if (LZ4F_isError(rc) || (src == 0 && dst == 0)) {
        ok = false;
        break;
      }
      in_pos += src;
      out_pos += dst;
      // A result of 0 marks the end of the frame; the loop stops there even if input remains.
      if (rc == 0) break;
    }
    LZ4F_freeDecompressionContext(ctx);
    if (!ok) fail("corrupt LZ4 frame");
    check_size(out_pos, out.size());
  }
};

class Brotli final : public Compressor {
 public:
  void decompress(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const override {
    std::size_t n = out.size();
    // Give the decoder one spare byte so that output beyond the stated size is noticed.
    std::vector<std::uint8_t> buf(out.size() + 1);
    n = buf.size();
    // `n` goes in as the capacity and comes back as the decoded size. The result is copied only
    // after the size check, so a failure leaves `out` untouched.
    if (BrotliDecoderDecompress(in.size(), in.data(), &n, buf.data()) !=
        BROTLI_DECODER_RESULT_SUCCESS) {
      fail("corrupt brotli data or more than the expected " + std::to_string(out.size()) +
           " bytes");
    }
    check_size(n, out.size());
    if (n != 0) std::memcpy(out.data(), buf.data(), n);
  }
  std::vector<std::uint8_t> compress(std::span<const std::uint8_t> in) const override {
    std::size_t n = BrotliEncoderMaxCompressedSize(in.size());
    // The bound function returns 0 when its result would overflow; the encoder then gets an
    // estimated size and reports failure if that is too small.
    if (n == 0) n = in.size() + 1024;
    std::vector<std::uint8_t> out(n);
    if (!BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, in.size(), in.data(),
                               &n, out.data())) {
      fail("brotli compression failed");
    }
    out.resize(n);
    return out;
  }
};

}  // namespace

// Fallback for codecs that only implement compress: it costs a temporary vector and a copy for
// each page, which an override can avoid.
std::size_t Compressor::compress_to(std::span<const std::uint8_t> in,
                                    std::vector<std::uint8_t>& room) const {
  const std::vector<std::uint8_t> out = compress(in);
  grow(room, out.size());
  if (!out.empty()) std::memcpy(room.data(), out.data(), out.size());
  return out.size();
}

// The function-local statics are built once, on the first call, even when threads race for it.
// They last until the program exits, so callers never delete the pointer, but must test it for
// null.
const Compressor* compressor_for(Codec codec) {
  static const Uncompressed uncompressed;
  static const Snappy snappy_codec;
  static const Gzip gzip;
  static const Zstd zstd;
  static const Lz4Raw lz4_raw;
  static const Lz4Legacy lz4_legacy;
  static const Brotli brotli;
  switch (codec) {
    case Codec::Uncompressed:
      return &uncompressed;
    case Codec::Snappy:
      return &snappy_codec;
    case Codec::Gzip:
      return &gzip;
    case Codec::Zstd:
      return &zstd;
    case Codec::Lz4Raw:
      return &lz4_raw;
    case Codec::Lz4:
      return &lz4_legacy;
    case Codec::Brotli:
      return &brotli;
    default:
      return nullptr;
  }
}

}  // namespace Travine::parquet
