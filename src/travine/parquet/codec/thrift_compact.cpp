/*
 * Decodes and encodes Thrift compact-protocol values over byte buffers. The reader moves one
 * position forward through a bounded span and throws on malformed input, while the writer appends
 * to a vector. Both keep the last field id of the current struct and a stack of the outer ones,
 * because field headers usually store only the difference from the previous id. Calls to
 * begin_struct and end_struct must therefore pair up around the fields of each struct.
 */
#include <cstring>

#include "travine/parquet/codec/thrift_compact_internal.h"

namespace Travine::parquet_internal {

namespace {

constexpr int MAX_DEPTH = 64;

// Undoes zigzag, where the lowest bit carries the sign: 0, 1, 2, 3 become 0, -1, 1, -2. For 3, the
// half is 1 and the mask is -1, and 1 ^ -1 is -2.
std::int64_t unzigzag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}
// The left shift is done unsigned to avoid signed overflow; v >> 63 is all ones for a negative
// value, which flips the bits.
std::uint64_t zigzag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}

// Accepts 0 (Stop) too, so callers for which a stop makes no sense test for it separately.
bool known_type(std::uint8_t t) { return t <= static_cast<std::uint8_t>(ThriftType::Struct); }

}  // namespace

void ThriftReader::fail(const std::string& what) const { throw CorruptDataError(what, pos_); }

std::uint8_t ThriftReader::byte() {
  if (pos_ >= bytes_.size()) fail("metadata ends early");
  return bytes_[pos_++];
}

std::uint64_t ThriftReader::varint() {
  std::uint64_t result = 0;
  // Seven bits per byte, lowest group first: AC 02 gives 44 + (2 << 7) = 300. Ten bytes reach
  // shift 63, enough for 64 bits.
  for (int shift = 0; shift < 70; shift += 7) {
    const std::uint8_t b = byte();
    result |= static_cast<std::uint64_t>(b & 0x7f) << shift;
    if ((b & 0x80) == 0) return result;
  }
  fail("integer longer than ten bytes");
}

// Field ids restart from 0 inside a struct, so the outer struct's last id is saved until
// end_struct.
void ThriftReader::begin_struct() {
  if (++depth_ > MAX_DEPTH) fail("metadata nested more than 64 levels deep");
  last_ids_.push_back(last_id_);
  last_id_ = 0;
}

// Reads nothing: the stop byte has already been consumed by the read_field_header call that
// returned Stop.
void ThriftReader::end_struct() {
  --depth_;
  last_id_ = last_ids_.empty() ? 0 : last_ids_.back();
  if (!last_ids_.empty()) last_ids_.pop_back();
}

ThriftFieldHeader ThriftReader::read_field_header() {
  const std::uint8_t b = byte();
  ThriftFieldHeader h;
  const std::uint8_t type = b & 0x0f;
  if (type == 0) return h;
  if (!known_type(type)) fail("unknown field type " + std::to_string(type));
  h.type = static_cast<ThriftType>(type);
  const std::uint8_t delta = b >> 4;
  // The high four bits hold the id's distance from the previous field, and zero means the full id
  // follows. As the first field of a struct, 0x15 is type 5 (I32) with id 1.
  if (delta != 0) {
    h.id = static_cast<std::int16_t>(last_id_ + delta);
  } else {
    h.id = read_i16();
  }
  last_id_ = h.id;
  if (h.type == ThriftType::BoolTrue || h.type == ThriftType::BoolFalse) {
    h.bool_value = h.type == ThriftType::BoolTrue;
  }
  return h;
}

ThriftListHeader ThriftReader::read_list_header() {
  const std::uint8_t b = byte();
  ThriftListHeader h;
  const std::uint8_t type = b & 0x0f;
  if (!known_type(type) || type == 0) fail("unknown list element type " + std::to_string(type));
  h.elem_type = static_cast<ThriftType>(type);
  std::uint64_t size = b >> 4;
  // Sizes 0 to 14 fit in the high four bits; 15 there says that the real size follows as a varint.
  if (size == 15) size = varint();
  // Every element takes at least one byte (list booleans too), which bounds the count.
  if (size > bytes_.size() - pos_)
    fail("list of " + std::to_string(size) + " elements longer than the metadata");
  h.size = static_cast<std::uint32_t>(size);
  return h;
}

bool ThriftReader::read_bool_element() {
  const std::uint8_t b = byte();
  return b == 1;
}

std::int8_t ThriftReader::read_byte() { return static_cast<std::int8_t>(byte()); }

std::int16_t ThriftReader::read_i16() {
  // Decoded at full width first, so an oversized value is reported rather than truncated.
  const std::int64_t v = unzigzag(varint());
  if (v < INT16_MIN || v > INT16_MAX) fail("16-bit integer out of range");
  return static_cast<std::int16_t>(v);
}

std::int32_t ThriftReader::read_i32() {
  const std::int64_t v = unzigzag(varint());
  if (v < INT32_MIN || v > INT32_MAX) fail("32-bit integer out of range");
  return static_cast<std::int32_t>(v);
}

std::int64_t ThriftReader::read_i64() { return unzigzag(varint()); }

double ThriftReader::read_double() {
  if (bytes_.size() - pos_ < 8) fail("metadata ends early");
  double v;
  // Copied bytewise because the position need not be aligned for a double.
  std::memcpy(&v, bytes_.data() + pos_, 8);
  pos_ += 8;
  return v;
}

std::string ThriftReader::read_binary() {
  const std::uint64_t n = varint();
  // Checked before the string is built, so a false length cannot cause a huge allocation. pos_
  // never passes the end, so the subtraction cannot wrap.
  if (n > bytes_.size() - pos_) {
    fail("string of " + std::to_string(n) + " bytes longer than the metadata");
  }
  std::string s(reinterpret_cast<const char*>(bytes_.data() + pos_), static_cast<std::size_t>(n));
  pos_ += static_cast<std::size_t>(n);
  return s;
}

void ThriftReader::skip(ThriftType type) {
  switch (type) {
    case ThriftType::BoolTrue:
    case ThriftType::BoolFalse:
      return;  // value is in the field header
    case ThriftType::Byte:
      byte();
      return;
    case ThriftType::I16:
    case ThriftType::I32:
    case ThriftType::I64:
      varint();
      return;
    case ThriftType::Double:
      read_double();
      return;
    case ThriftType::Binary: {
      const std::uint64_t n = varint();
      if (n > bytes_.size() - pos_) fail("string longer than the metadata");
      pos_ += static_cast<std::size_t>(n);
      return;
    }
    case ThriftType::List:
    case ThriftType::Set: {
      const ThriftListHeader h = read_list_header();
      // Containers share the depth counter with begin_struct, so any mix of nested lists, maps and
      // structs meets the same limit.
      if (++depth_ > MAX_DEPTH) fail("metadata nested more than 64 levels deep");
      for (std::uint32_t i = 0; i < h.size; ++i) skip_element(h.elem_type);
      --depth_;
      return;
    }
    case ThriftType::Map: {
      const std::uint64_t n = varint();
      // An empty map is just its zero count, with no byte for the key and value types after it.
      if (n == 0) return;
      if (n > bytes_.size() - pos_) fail("map longer than the metadata");
      const std::uint8_t kv = byte();
      const auto kt = static_cast<std::uint8_t>(kv >> 4);
      const auto vt = static_cast<std::uint8_t>(kv & 0x0f);
      if (!known_type(kt) || !known_type(vt) || kt == 0 || vt == 0)
        fail("unknown map element type");
      if (++depth_ > MAX_DEPTH) fail("metadata nested more than 64 levels deep");
      for (std::uint64_t i = 0; i < n; ++i) {
        skip_element(static_cast<ThriftType>(kt));
        skip_element(static_cast<ThriftType>(vt));
      }
      --depth_;
      return;
    }
    case ThriftType::Struct: {
      // Skipped structs need their own id scope too; otherwise their field ids would shift the
      // deltas of the enclosing struct.
      begin_struct();
      for (;;) {
        const ThriftFieldHeader h = read_field_header();
        if (h.type == ThriftType::Stop) break;
        skip(h.type);
      }
      end_struct();
      return;
    }
    case ThriftType::Stop:
      fail("unexpected stop");
  }
}

// In a struct field the header already holds the boolean, so skip consumes nothing for it; an
// element has no such header.
void ThriftReader::skip_element(ThriftType type) {
  if (type == ThriftType::BoolTrue || type == ThriftType::BoolFalse) {
    byte();
  } else {
    skip(type);
  }
}

void ThriftWriter::varint(std::uint64_t v) {
  while (v >= 0x80) {
    // The cast keeps the low eight bits, with the top one set to say more follows: 300 is written
    // as AC 02.
    out_.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out_.push_back(static_cast<std::uint8_t>(v));
}

void ThriftWriter::begin_struct() {
  last_ids_.push_back(last_id_);
  last_id_ = 0;
}

// Needs a matching begin_struct, since it takes the outer id from the stack without checking for
// an empty one.
void ThriftWriter::end_struct() {
  out_.push_back(0);
  last_id_ = last_ids_.back();
  last_ids_.pop_back();
}

void ThriftWriter::field_header(ThriftType type, std::int16_t id) {
  const int delta = id - last_id_;
  // The short form covers steps of 1 to 15. After id 3, an I64 field with id 5 is the single byte
  // 0x26; id 20 is 17 away, so it becomes 0x06 followed by zigzag(20), 0x28.
  if (delta > 0 && delta <= 15) {
    out_.push_back(static_cast<std::uint8_t>((delta << 4) | static_cast<int>(type)));
  } else {
    out_.push_back(static_cast<std::uint8_t>(type));
    varint(zigzag(id));
  }
  last_id_ = id;
}

// The type itself carries the value, so no payload follows the header.
void ThriftWriter::field_bool(std::int16_t id, bool value) {
  field_header(value ? ThriftType::BoolTrue : ThriftType::BoolFalse, id);
}

void ThriftWriter::field_i32(std::int16_t id, std::int32_t value) {
  field_header(ThriftType::I32, id);
  write_i32(value);
}

void ThriftWriter::field_i64(std::int16_t id, std::int64_t value) {
  field_header(ThriftType::I64, id);
  write_i64(value);
}

void ThriftWriter::field_binary(std::int16_t id, const std::string& value) {
  field_header(ThriftType::Binary, id);
  write_binary(value);
}

void ThriftWriter::list_header(ThriftType elem_type, std::uint32_t size) {
  // Size 15 must take the long form, because 15 in the high bits is the marker for a separate
  // varint size.
  if (size < 15) {
    out_.push_back(static_cast<std::uint8_t>((size << 4) | static_cast<unsigned>(elem_type)));
  } else {
    out_.push_back(static_cast<std::uint8_t>(0xf0 | static_cast<unsigned>(elem_type)));
    varint(size);
  }
}

// Zigzag keeps small negatives short: -1 becomes 1 and takes one byte, where its plain 64-bit
// pattern would take ten.
void ThriftWriter::write_i32(std::int32_t value) { varint(zigzag(value)); }
void ThriftWriter::write_i64(std::int64_t value) { varint(zigzag(value)); }

void ThriftWriter::write_binary(const std::string& value) {
  varint(value.size());
  out_.insert(out_.end(), value.begin(), value.end());
}

}  // namespace Travine::parquet_internal
