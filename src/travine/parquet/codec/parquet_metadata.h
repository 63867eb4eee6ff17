#pragma once
// The Parquet file metadata and page headers as plain structs, with their decoding from and
// encoding to the bytes of a file. Enumerations keep the numbers of the format, so unknown values
// read from a file survive until the code that uses them reports them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "travine/core/corrupt_data.h"
#include "travine/parquet/codec/parquet_codecs.h"

namespace Travine::parquet {

enum class PhysicalType : std::int32_t {
  Boolean = 0,
  Int32 = 1,
  Int64 = 2,
  Int96 = 3,
  Float = 4,
  Double = 5,
  ByteArray = 6,
  FixedLenByteArray = 7,
};

enum class Repetition : std::int32_t { Required = 0, Optional = 1, Repeated = 2 };

enum class Encoding : std::int32_t {
  Plain = 0,
  PlainDictionary = 2,
  Rle = 3,
  BitPacked = 4,
  DeltaBinaryPacked = 5,
  DeltaLengthByteArray = 6,
  DeltaByteArray = 7,
  RleDictionary = 8,
  ByteStreamSplit = 9,
};

enum class PageType : std::int32_t {
  DataPage = 0,
  IndexPage = 1,
  DictionaryPage = 2,
  DataPageV2 = 3
};

enum class TimeUnit : std::uint8_t { Millis, Micros, Nanos };

// The converted (legacy) type annotations.
enum class ConvertedType : std::int32_t {
  Utf8 = 0,
  Map = 1,
  MapKeyValue = 2,
  List = 3,
  Enum = 4,
  Decimal = 5,
  Date = 6,
  TimeMillis = 7,
  TimeMicros = 8,
  TimestampMillis = 9,
  TimestampMicros = 10,
  Uint8 = 11,
  Uint16 = 12,
  Uint32 = 13,
  Uint64 = 14,
  Int8 = 15,
  Int16 = 16,
  Int32 = 17,
  Int64 = 18,
  Json = 19,
  Bson = 20,
  Interval = 21,
};

struct LogicalType {
  enum class Kind : std::uint8_t {
    None,
    String,
    Map,
    List,
    Enum,
    Decimal,
    Date,
    Time,
    Timestamp,
    Integer,
    Unknown,  // the null type: every value is null
    Json,
    Bson,
    Uuid,
    Float16,
    Variant,
    Geometry,
    Geography,
    Other,  // a type added to the format after this reader
  };
  Kind kind = Kind::None;
  std::int32_t scale = 0;
  std::int32_t precision = 0;
  bool utc = false;
  TimeUnit unit = TimeUnit::Millis;
  std::int32_t bit_width = 0;
  bool is_signed = true;
};

struct SchemaElement {
  std::optional<PhysicalType> type;  // absent for groups
  std::int32_t type_length = 0;
  std::optional<Repetition> repetition;
  std::string name;
  std::int32_t num_children = 0;
  std::optional<ConvertedType> converted_type;
  std::int32_t scale = 0;
  std::int32_t precision = 0;
  LogicalType logical;
};

struct Statistics {
  std::optional<std::string> min_value;
  std::optional<std::string> max_value;
  std::optional<std::int64_t> null_count;
};

struct KeyValue {
  std::string key;
  std::optional<std::string> value;
};

struct ColumnMetaData {
  PhysicalType type = PhysicalType::Boolean;
  std::vector<Encoding> encodings;
  std::vector<std::string> path_in_schema;
  Codec codec = Codec::Uncompressed;
  std::int64_t num_values = 0;
  std::int64_t total_uncompressed_size = 0;
  std::int64_t total_compressed_size = 0;
  std::int64_t data_page_offset = 0;
  std::optional<std::int64_t> dictionary_page_offset;
  Statistics statistics;
};

struct ColumnChunk {
  std::optional<std::string> file_path;  // set when the data lives in another file
  std::int64_t file_offset = 0;
  std::optional<ColumnMetaData> meta_data;
  bool encrypted = false;
};

struct RowGroup {
  std::vector<ColumnChunk> columns;
  std::int64_t total_byte_size = 0;
  std::int64_t num_rows = 0;
};

struct FileMetaData {
  std::int32_t version = 1;
  std::vector<SchemaElement> schema;
  std::int64_t num_rows = 0;
  std::vector<RowGroup> row_groups;
  std::vector<KeyValue> key_value_metadata;
  std::optional<std::string> created_by;
  bool encrypted = false;
};

struct DataPageHeader {
  std::int32_t num_values = 0;
  Encoding encoding = Encoding::Plain;
  Encoding definition_level_encoding = Encoding::Rle;
  Encoding repetition_level_encoding = Encoding::Rle;
};

struct DictionaryPageHeader {
  std::int32_t num_values = 0;
  Encoding encoding = Encoding::Plain;
};

struct DataPageHeaderV2 {
  std::int32_t num_values = 0;
  std::int32_t num_nulls = 0;
  std::int32_t num_rows = 0;
  Encoding encoding = Encoding::Plain;
  std::int32_t definition_levels_byte_length = 0;
  std::int32_t repetition_levels_byte_length = 0;
  bool is_compressed = true;
};

struct PageHeader {
  PageType type = PageType::DataPage;
  std::int32_t uncompressed_page_size = 0;
  std::int32_t compressed_page_size = 0;
  std::optional<std::uint32_t> crc;
  std::optional<DataPageHeader> data_page;
  std::optional<DictionaryPageHeader> dictionary_page;
  std::optional<DataPageHeaderV2> data_page_v2;
  Statistics statistics;  // of a data page, written by our writer only
};

// The decoders throw CorruptDataError: what is wrong and the byte offset inside the decoded buffer.

FileMetaData decode_file_metadata(std::span<const std::uint8_t> bytes);
// Decodes the header at the start of `bytes` and sets `consumed` to its length.
PageHeader decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& consumed);

std::vector<std::uint8_t> encode_file_metadata(const FileMetaData& meta);
std::vector<std::uint8_t> encode_page_header(const PageHeader& header);

// Names for messages: "SNAPPY", "DELTA_BYTE_ARRAY", "INT96", ...
std::string encoding_name(Encoding encoding);
std::string physical_type_name(PhysicalType type);

}  // namespace Travine::parquet
