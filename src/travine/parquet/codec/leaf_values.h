#pragma once
// What the values of a leaf column mean, from its physical, logical and converted types, and
// their conversion into arrays (flat columns) or general values (nested cells).

#include <cstdint>
#include <string>

#include "travine/core/value.h"
#include "travine/parquet/codec/column_chunk_reader.h"
#include "travine/parquet/codec/parquet_metadata.h"

namespace Travine::parquet {

struct LeafKind {
  enum class Kind : std::uint8_t {
    Bool,
    Int8,
    Int16,
    Int32,
    Int64,
    UInt8,
    UInt16,
    UInt32,
    UInt64,
    Float16,
    Float32,
    Float64,
    Timestamp,  // INT64 in `unit`
    Int96,      // legacy time stamps: nanoseconds of the day and Julian day
    Date,       // INT32 days since 1970-01-01
    Time,       // INT32 milliseconds or INT64 micro/nanoseconds since midnight
    Decimal,    // unscaled integer in INT32, INT64 or big-endian bytes
    String,     // UTF-8 text
    Bytes,      // anything else of bytes
    Uuid,
    Null,  // the null type: nothing stored
  };
  Kind kind = Kind::Bytes;
  TimeUnit unit = TimeUnit::Nanos;
  bool utc = false;
  std::int32_t scale = 0;
};

LeafKind classify_leaf(const SchemaElement& element);

// The element type name of a flat column of this kind ("int32", "datetime64[ns, UTC]", "object").
// Integers with missing cells are float64; booleans with missing cells are object.
std::string leaf_dtype_name(const LeafKind& kind, bool has_missing);

// Value k of the buffer as a general value; `where` names the column in errors.
Value leaf_value(const LeafKind& kind, const ValueBuffer& values, std::size_t k,
                 const ReadContext& ctx, const std::string& where);

// A flat column of `num_rows` cells from its definition levels (absent: all present) and values.
// The values buffer may be taken over by the result.
struct FlatColumn {
  Array values;
  std::vector<std::uint8_t> missing;
};
FlatColumn flat_column(const LeafKind& kind, ColumnLevelsAndValues& data, std::int16_t max_def,
                       const ReadContext& ctx, const std::string& where);

}  // namespace Travine::parquet
