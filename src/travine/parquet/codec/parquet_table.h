#pragma once
// The narrow interface between the Parquet operations of the library and the codec that reads
// and writes the files: named columns with element types, missing marks and key-value metadata.
// Another codec could serve the same two calls.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/table_column.h"
#include "travine/parquet/codec/parquet_codecs.h"

namespace Travine::parquet {

// One column as read: its cells in the reader's element type with missing marks, and the
// element type name of the column as stored ("int64", "float32", "datetime64[ns, UTC]", "object").
struct ParquetColumnData {
  std::string name;
  TableColumn column;
  std::string dtype_name;
};

struct ParquetTableData {
  std::int64_t num_rows = 0;
  std::vector<ParquetColumnData> columns;
  std::vector<std::pair<std::string, std::string>> key_value_metadata;

  // The value stored under `key`, if any.
  std::optional<std::string> metadata(const std::string& key) const;
};

// Told the bytes [offset, offset + size) of the file that the reading no longer needs; called
// from two threads at once when the columns are decoded side by side.
using DoneWithBytes = std::function<void(std::size_t offset, std::size_t size)>;

// Reads every column of a Parquet file held in memory; `file` names it in error messages.
// Corrupt or unsupported content fails with InvalidValueError naming the file and, for column
// data, the column, row group, page and byte offset. `done_with`, when given, hears of each column
// chunk's bytes once they are decoded (a mapped file can hand those pages back).
ParquetTableData read_parquet_bytes(std::span<const std::uint8_t> bytes, const std::string& file,
                                    const DoneWithBytes& done_with = {});

struct ParquetWriteSettings {
  Codec codec = Codec::Snappy;
  std::int64_t row_group_size = std::int64_t{1} << 20;  // rows per row group
  std::int64_t page_size = std::int64_t{1} << 20;       // bytes of plain values per data page
  std::vector<std::pair<std::string, std::string>> key_value_metadata;
};

// Encodes equal-length one-dimensional columns as a Parquet file image. Integers, reals,
// booleans, time stamps (INT64 nanoseconds) and texts (UTF-8 strings, dictionary encoded) are
// stored; NaN or absent values among texts become nulls. Other columns fail with TypeError.
std::vector<std::uint8_t> write_parquet_bytes(const OrderedMap<Array>& columns,
                                              const ParquetWriteSettings& settings);
// Receives a file's bytes in order; pieces below 64 KiB are gathered into one before it is called.
using ParquetByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
// Encodes the image as write_parquet_bytes does and hands it to `sink` as it is made, so the
// whole image is never held. An exception from `sink` stops the writing and goes on.
void write_parquet_stream(const OrderedMap<Array>& columns, const ParquetWriteSettings& settings,
                          const ParquetByteSink& sink);
// Writes the image to `path`, replacing any file there.
void write_parquet_table(const OrderedMap<Array>& columns, const std::filesystem::path& path,
                         const ParquetWriteSettings& settings);

}  // namespace Travine::parquet
