#pragma once
// The Thrift compact protocol, as Parquet uses it for its file metadata and page headers. Only
// parquet_metadata.cpp includes this header; nothing public names Thrift.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "travine/core/corrupt_data.h"

namespace Travine::parquet_internal {

enum class ThriftType : std::uint8_t {
  Stop = 0,
  BoolTrue = 1,
  BoolFalse = 2,
  Byte = 3,
  I16 = 4,
  I32 = 5,
  I64 = 6,
  Double = 7,
  Binary = 8,
  List = 9,
  Set = 10,
  Map = 11,
  Struct = 12,
};

// The decoder throws CorruptDataError with the offset inside the decoded buffer; the caller adds
// where in the file the bytes came from.

struct ThriftFieldHeader {
  ThriftType type = ThriftType::Stop;
  std::int16_t id = 0;
  bool bool_value = false;  // struct fields of type bool carry their value in the header
};

struct ThriftListHeader {
  ThriftType elem_type = ThriftType::Stop;
  std::uint32_t size = 0;
};

// Reads compact-protocol values from a bounded buffer. Every length and count is checked against
// the bytes that remain, and nesting is limited, so hostile metadata cannot make it allocate
// without bound or recurse deeply.
class ThriftReader {
 public:
  explicit ThriftReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::size_t position() const noexcept { return pos_; }

  void begin_struct();
  void end_struct();
  // The next field header; type Stop ends the struct.
  ThriftFieldHeader read_field_header();
  ThriftListHeader read_list_header();

  bool read_bool_element();
  std::int8_t read_byte();
  std::int16_t read_i16();
  std::int32_t read_i32();
  std::int64_t read_i64();
  double read_double();
  std::string read_binary();
  // Skips a value of the given type (nested containers and structs included).
  void skip(ThriftType type);
  // Skips one element of a list, set or map: there a boolean takes a byte of its own.
  void skip_element(ThriftType type);

  // Reads a bool field value (header already read).
  static bool field_bool(const ThriftFieldHeader& h) { return h.bool_value; }

 private:
  [[noreturn]] void fail(const std::string& what) const;
  std::uint8_t byte();
  std::uint64_t varint();

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  std::vector<std::int16_t> last_ids_;  // last field id of every open struct
  std::int16_t last_id_ = 0;
  int depth_ = 0;
};

// Writes compact-protocol values into a growing buffer.
class ThriftWriter {
 public:
  std::vector<std::uint8_t>& bytes() { return out_; }

  void begin_struct();
  void end_struct();  // writes the stop byte
  void field_header(ThriftType type, std::int16_t id);
  void field_bool(std::int16_t id, bool value);
  void field_i32(std::int16_t id, std::int32_t value);
  void field_i64(std::int16_t id, std::int64_t value);
  void field_binary(std::int16_t id, const std::string& value);
  void list_header(ThriftType elem_type, std::uint32_t size);
  void write_i32(std::int32_t value);
  void write_i64(std::int64_t value);
  void write_binary(const std::string& value);

 private:
  void varint(std::uint64_t v);

  std::vector<std::uint8_t> out_;
  std::vector<std::int16_t> last_ids_;
  std::int16_t last_id_ = 0;
};

}  // namespace Travine::parquet_internal
