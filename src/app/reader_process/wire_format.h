#pragma once
// The byte encoding of the reader process's messages: unsigned LEB128 varints for counts and
// lengths, zigzag varints for signed integers, little-endian IEEE doubles, length-prefixed texts.
// Reading checks every length against the bytes left, so a malformed message ends in
// RecordMessageError and never in an allocation larger than the message.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "travine/core/errors.h"

namespace kestrion {

// A reply of the reader process that does not decode: truncated, garbled or out of bounds.
class RecordMessageError : public Travine::InvalidValueError {
 public:
  explicit RecordMessageError(const std::string& what)
      : Travine::InvalidValueError("malformed reader reply: " + what) {}
};

class WireWriter {
 public:
  void u8(std::uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void varint(std::uint64_t v) {
    while (v >= 0x80) {
      u8(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    u8(static_cast<std::uint8_t>(v));
  }
  void svarint(std::int64_t v) {
    varint((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  void f64(double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i, bits >>= 8) u8(static_cast<std::uint8_t>(bits));
  }
  void text(std::string_view s) {
    varint(s.size());
    out_.append(s);
  }
  const std::string& bytes() const noexcept { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}

  std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
  bool at_end() const noexcept { return pos_ == bytes_.size(); }

  std::uint8_t u8() {
    need(1);
    return static_cast<std::uint8_t>(bytes_[pos_++]);
  }
  std::uint64_t varint() {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      const std::uint8_t b = u8();
      if (shift == 63 && (b & 0x7e) != 0) break;
      v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
      if ((b & 0x80) == 0) return v;
    }
    throw RecordMessageError("integer too long");
  }
  std::int64_t svarint() {
    const std::uint64_t z = varint();
    return static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1));
  }
  double f64() {
    need(8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | static_cast<std::uint8_t>(bytes_[pos_ + i]);
    pos_ += 8;
    return std::bit_cast<double>(bits);
  }
  std::string text() {
    const std::size_t n = count(1);
    std::string s(bytes_.substr(pos_, n));
    pos_ += n;
    return s;
  }
  // A count of items that take at least `min_bytes` each in what follows.
  std::size_t count(std::size_t min_bytes) {
    const std::uint64_t n = varint();
    if (n > remaining() / min_bytes)
      throw RecordMessageError("count " + std::to_string(n) + " beyond the message");
    return static_cast<std::size_t>(n);
  }

 private:
  void need(std::size_t n) const {
    if (remaining() < n) throw RecordMessageError("message ends early");
  }

  std::string_view bytes_;
  std::size_t pos_ = 0;
};

}  // namespace kestrion
