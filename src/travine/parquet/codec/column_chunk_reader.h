#pragma once
// Reads one column chunk of a row group: walks its pages, checks their checksums, decompresses
// them and decodes levels and values.

#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "travine/parquet/codec/encodings.h"
#include "travine/parquet/codec/parquet_metadata.h"

namespace Travine::parquet {

// A leaf column of the schema with the levels its nesting allows.
struct ColumnDescriptor {
  std::vector<std::string> path;  // names from the top-level field down to the leaf
  const SchemaElement* element = nullptr;
  std::int16_t max_def = 0;
  std::int16_t max_rep = 0;

  PhysicalType type() const { return *element->type; }
  std::string dotted_path() const;
};

// What the pages of a column decode into, appended chunk after chunk.
struct ColumnLevelsAndValues {
  std::int64_t num_levels = 0;  // entries (rows for flat columns)
  // Empty when max_def == 0, and for a column that is not repeated while every entry so far has
  // the maximum level (every cell present): then they are not stored.
  std::vector<std::int16_t> def;
  std::vector<std::int16_t> rep;  // empty when max_rep == 0
  ValueBuffer values;             // the non-null values only

  std::int16_t def_level(std::size_t i, std::int16_t max_def) const {
    return def.empty() ? max_def : def[i];
  }
};

// The file being read and the limits that keep hostile files from exhausting memory; column
// chunks read on several threads share them.
class ReadContext {
 public:
  ReadContext(std::string file, std::span<const std::uint8_t> bytes);

  const std::string& file() const { return file_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  // Counts decoded values and bytes against limits proportional to the file's size.
  void charge(std::uint64_t values, std::uint64_t bytes, const std::string& where);
  [[noreturn]] void corrupt(const std::string& where, const std::string& what) const;
  [[noreturn]] void unsupported(const std::string& where, const std::string& what) const;

 private:
  std::string file_;
  std::span<const std::uint8_t> bytes_;
  std::mutex charging_;
  std::uint64_t values_left_;
  std::uint64_t bytes_left_;
};

// Reserves room for the values of leaf `leaf` of every row group when they are of a fixed size
// and the column is not repeated, so that appending chunk after chunk never moves them. Chunks
// whose metadata is implausible are left out; their reading reports them.
void reserve_column_values(const ReadContext& ctx, std::span<const RowGroup> row_groups,
                           std::size_t leaf, const ColumnDescriptor& column,
                           ColumnLevelsAndValues& out);

// The bytes of the file one column chunk's pages take.
struct ChunkBytes {
  std::size_t offset = 0;
  std::size_t size = 0;
};

// Appends the levels and values of one column chunk (row group `row_group`) to `out` and returns
// the bytes its pages took.
ChunkBytes read_column_chunk(ReadContext& ctx, const ColumnChunk& chunk,
                             const ColumnDescriptor& column, std::size_t row_group,
                             std::int64_t row_group_rows, ColumnLevelsAndValues& out);

}  // namespace Travine::parquet
