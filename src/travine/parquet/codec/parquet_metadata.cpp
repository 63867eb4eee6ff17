/*
 * Converts Parquet file metadata and page headers between Thrift compact bytes and C++ structs,
 * and gives text names to enum values. Reading is table driven: read_struct walks the wire fields,
 * read_field finds the rule for each id in the struct's FieldRules tuple, and the rule fills the
 * member, mostly through read_into, which recurses into lists and nested structs. Writing is
 * spelled out by hand in the encode functions, so an id changed in a rule table must be changed
 * there too. The reader's position is the state that the read steps share, so each value has to be
 * consumed exactly once.
 */
#include "travine/parquet/codec/parquet_metadata.h"

#include <iterator>
#include <tuple>
#include <type_traits>
#include <utility>

#include "travine/parquet/codec/thrift_compact_internal.h"

namespace Travine::parquet {

using parquet_internal::ThriftFieldHeader;
using parquet_internal::ThriftReader;
using parquet_internal::ThriftType;
using parquet_internal::ThriftWriter;

namespace {

// Calls on_field(header) for every field of the struct at the reader; on_field returns false for
// fields it does not know, which are skipped.
template <typename F>
void read_struct(ThriftReader& r, F&& on_field) {
  r.begin_struct();
  for (;;) {
    const ThriftFieldHeader h = r.read_field_header();
    if (h.type == ThriftType::Stop) break;
    // The contract for on_field: true means the value has been consumed in full, false means the
    // reader has not moved since the header. Breaking either one makes the next header read start
    // in the middle of a value.
    if (!on_field(h)) r.skip(h.type);
  }
  r.end_struct();
}

bool is_int(const ThriftFieldHeader& h) {
  return h.type == ThriftType::I32 || h.type == ThriftType::I16 || h.type == ThriftType::Byte ||
         h.type == ThriftType::I64;
}
bool is_bool(const ThriftFieldHeader& h) {
  return h.type == ThriftType::BoolTrue || h.type == ThriftType::BoolFalse;
}
bool is_struct(const ThriftFieldHeader& h) { return h.type == ThriftType::Struct; }

std::int64_t read_int(ThriftReader& r, const ThriftFieldHeader& h) {
  switch (h.type) {
    case ThriftType::Byte:
      return r.read_byte();
    case ThriftType::I16:
      return r.read_i16();
    case ThriftType::I32:
      return r.read_i32();
    // Callers check is_int first, so I64 is the one type left for this branch.
    default:
      return r.read_i64();
  }
}

std::int32_t read_i32_field(ThriftReader& r, const ThriftFieldHeader& h) {
  // Reads at the width on the wire and then checks the range, so a 32-bit member also accepts an
  // I64 field whose value fits. For example 7 sent as I64 is taken, while 2147483648 throws.
  const std::int64_t v = read_int(r, h);
  if (v < INT32_MIN || v > INT32_MAX)
    throw CorruptDataError("32-bit field out of range", r.position());
  return static_cast<std::int32_t>(v);
}

// How the fields of each struct are read: a tuple of rules, one per known field id, looked up by
// the id. A field of another id, or whose wire type does not fit its rule, is skipped.
template <typename S>
struct FieldRules;

// These traits pick the compile-time branches in accepts and read_into. Both functions have to
// classify a member type the same way, or a field would pass the check and then be read as
// something else.
template <typename T>
constexpr bool is_optional_v = false;
template <typename T>
constexpr bool is_optional_v<std::optional<T>> = true;
template <typename T>
constexpr bool is_vector_v = false;
template <typename T>
constexpr bool is_vector_v<std::vector<T>> = true;

// A member read by its type: integers of 4 bytes and enumerations as range-checked 32-bit
// values, 8-byte integers as they come, booleans from the field header, texts, lists (appended
// to, elements of another type skipped) and structs with rules of their own.
template <typename T>
bool accepts(const ThriftFieldHeader& h) {
  if constexpr (is_optional_v<T>) {
    // An optional is judged by the type inside it, so an optional 64-bit integer takes the same
    // wire types as a plain one.
    return accepts<typename T::value_type>(h);
  } else if constexpr (std::is_same_v<T, bool>) {
    // The compact protocol puts a boolean field's value in the type itself, so there are two wire
    // types to accept.
    return is_bool(h);
  } else if constexpr (std::is_same_v<T, std::string>) {
    return h.type == ThriftType::Binary;
  } else if constexpr (is_vector_v<T>) {
    return h.type == ThriftType::List;
  } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
    return is_int(h);
  } else {
    return is_struct(h);
  }
}

// Reads the fields of a struct into `s`, a struct just constructed.
template <typename S>
void read_struct_into(ThriftReader& r, S& s);

// What remains after texts, optionals and vectors is a struct that needs its own FieldRules
// specialisation.
template <typename T>
constexpr bool is_struct_v =
    std::is_class_v<T> && !std::is_same_v<T, std::string> && !is_optional_v<T> && !is_vector_v<T>;

// The wire type of a list element of type T.
template <typename T>
constexpr ThriftType element_type() {
  // Lists can hold texts, enumerations or structs. A vector of plain integers would land in the
  // Struct branch and fail to compile in read_into, because integers have no FieldRules.
  if constexpr (std::is_same_v<T, std::string>) {
    return ThriftType::Binary;
  } else if constexpr (std::is_enum_v<T>) {
    return ThriftType::I32;
  } else {
    return ThriftType::Struct;
  }
}

// Expects a header that accepts<T> has already passed. A repeated field replaces the earlier
// value, except for a vector, where the elements of both lists end up in the slot.
template <typename T>
void read_into(ThriftReader& r, const ThriftFieldHeader& h, T& slot) {
  // emplace() makes the optional present with a fresh value before anything is read, so an empty
  // struct on the wire still counts as present, and nothing from an earlier occurrence remains.
  if constexpr (is_optional_v<T>) {
    if constexpr (is_struct_v<typename T::value_type>)
      read_struct_into(r, slot.emplace());
    else
      read_into(r, h, slot.emplace());
  } else if constexpr (std::is_same_v<T, bool>) {
    // Nothing is read here, since the value came with the field header.
    slot = h.bool_value;
  } else if constexpr (std::is_same_v<T, std::string>) {
    slot = r.read_binary();
  } else if constexpr (is_vector_v<T>) {
    using E = typename T::value_type;
    const auto lh = r.read_list_header();
    for (std::uint32_t i = 0; i < lh.size; ++i) {
      // The element type is given once for the whole list, so a mismatch skips every element and
      // leaves the vector as it was. The elements must still be consumed one by one, because the
      // next field starts right after the last of them.
      if (lh.elem_type != element_type<E>()) {
        r.skip_element(lh.elem_type);
      } else if constexpr (std::is_same_v<E, std::string>) {
        slot.push_back(r.read_binary());
      } else if constexpr (std::is_enum_v<E>) {
        slot.push_back(static_cast<E>(r.read_i32()));
      } else {
        // The element is built in place at the end of the vector and then filled, which gives
        // read_struct_into the newly constructed struct it expects.
        read_struct_into(r, slot.emplace_back());
      }
    }
  } else if constexpr (std::is_enum_v<T> || (std::is_integral_v<T> && sizeof(T) == 4)) {
    // The cast accepts numbers that match no enumerator, so code that switches on these enums must
    // cope with unlisted values, as the name functions at the end do.
    slot = static_cast<T>(read_i32_field(r, h));
  } else if constexpr (std::is_integral_v<T>) {
    slot = read_int(r, h);
  } else {
    // Reset first, so that a second occurrence of the field does not mix with members left by the
    // first.
    slot = T{};
    read_struct_into(r, slot);
  }
}

template <typename S, typename M>
struct MemberRule {
  std::int16_t id;
  M S::*member;

  bool read(ThriftReader& r, const ThriftFieldHeader& h, S& s) const {
    // The type check comes before any read. On false the reader is still at the start of the
    // value, and read_struct can skip it.
    if (!accepts<M>(h)) return false;
    read_into(r, h, s.*member);
    return true;
  }
};

// A struct member read by a function of its own (the unions and the statistics).
template <typename S, typename M>
struct ReaderRule {
  std::int16_t id;
  M S::*member;
  M (*reader)(ThriftReader&);

  bool read(ThriftReader& r, const ThriftFieldHeader& h, S& s) const {
    if (!is_struct(h)) return false;
    // The reader function returns a whole new value, so members set by an earlier occurrence of
    // the field are replaced and not merged.
    s.*member = reader(r);
    return true;
  }
};

// A field read by a function of its own, when its wire type passes `fits`.
template <typename S, typename F>
struct CustomRule {
  std::int16_t id;
  bool (*fits)(const ThriftFieldHeader&);
  F read_field;

  bool read(ThriftReader& r, const ThriftFieldHeader& h, S& s) const {
    if (!fits(h)) return false;
    // read_field must consume the value completely, because true is returned whatever it does.
    read_field(r, h, s);
    return true;
  }
};

// A field whose presence alone matters (encryption metadata): it sets a flag and is skipped.
template <typename S>
struct FlagRule {
  std::int16_t id;
  bool S::*member;

  bool read(ThriftReader&, const ThriftFieldHeader&, S& s) const {
    // The flag is set for any wire type. Returning false afterwards does not mean the field is
    // unknown: it leaves the skipping of the value to read_struct.
    s.*member = true;
    return false;
  }
};

// These helpers deduce the struct and member types, so a rule table lists just ids and members.
// Passing a reader function as third argument selects ReaderRule instead of MemberRule.
template <typename S, typename M>
constexpr MemberRule<S, M> field(std::int16_t id, M S::*member) {
  return {id, member};
}
template <typename S, typename M>
constexpr ReaderRule<S, M> field(std::int16_t id, M S::*member, M (*reader)(ThriftReader&)) {
  return {id, member, reader};
}
template <typename S, typename F>
constexpr CustomRule<S, F> custom(std::int16_t id, bool (*fits)(const ThriftFieldHeader&),
                                  F read_field) {
  return {id, fits, read_field};
}
template <typename S>
constexpr FlagRule<S> flag(std::int16_t id, bool S::*member) {
  return {id, member};
}

// Reads one field into the struct by the rule for its id, rule I onwards; false when no rule
// reads it (it is skipped). The comparisons with the rules' constant ids compile to one jump.
template <typename S, const auto& RULES, std::size_t I = 0>
bool read_field(ThriftReader& r, const ThriftFieldHeader& h, S& s) {
  // Past the last rule the recursion ends. RULES is a reference to a const tuple, so its type must
  // be stripped before tuple_size_v can be asked.
  if constexpr (I == std::tuple_size_v<std::remove_cvref_t<decltype(RULES)>>) {
    return false;
  } else {
    // The first rule with the id decides alone. If it rejects the wire type, later rules are not
    // tried, so an id should appear once in a table.
    if (h.id == std::get<I>(RULES).id) return std::get<I>(RULES).read(r, h, s);
    return read_field<S, RULES, I + 1>(r, h, s);
  }
}

// RULES is passed by reference as a template argument, which requires an object with static
// storage. That is why the tables are static constexpr members or constants at namespace scope.
template <typename S, const auto& RULES>
void read_fields(ThriftReader& r, S& s) {
  read_struct(r, [&](const ThriftFieldHeader& h) { return read_field<S, RULES>(r, h, s); });
}

template <typename S>
void read_struct_into(ThriftReader& r, S& s) {
  read_fields<S, FieldRules<S>::rules>(r, s);
}

template <typename S>
S read_struct_value(ThriftReader& r) {
  // Fields missing from the input keep whatever the default construction of S gives them.
  S s;
  read_struct_into(r, s);
  return s;
}

// TimeUnit and LogicalType are unions: the id of the one field present is the choice.
TimeUnit read_time_unit(ThriftReader& r) {
  TimeUnit unit = TimeUnit::Millis;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    // Ids outside 1 to 3 are left to read_struct to skip and do not change the unit, so a union
    // holding only id 4 yields Millis.
    if (!is_struct(h) || h.id < 1 || h.id > 3) return false;
    unit = h.id == 1 ? TimeUnit::Millis : h.id == 2 ? TimeUnit::Micros : TimeUnit::Nanos;
    // The choice is carried by the id alone, but the struct behind it still has to be consumed
    // before true is returned.
    r.skip(ThriftType::Struct);
    return true;
  });
  return unit;
}

// The kinds of logical type by field id; ids beyond the table are types added later.
constexpr LogicalType::Kind LOGICAL_KINDS[] = {
    LogicalType::Kind::Other,     LogicalType::Kind::String,  LogicalType::Kind::Map,
    LogicalType::Kind::List,      LogicalType::Kind::Enum,    LogicalType::Kind::Decimal,
    LogicalType::Kind::Date,      LogicalType::Kind::Time,    LogicalType::Kind::Timestamp,
    LogicalType::Kind::Other,     LogicalType::Kind::Integer, LogicalType::Kind::Unknown,
    LogicalType::Kind::Json,      LogicalType::Kind::Bson,    LogicalType::Kind::Uuid,
    LogicalType::Kind::Float16,   LogicalType::Kind::Variant, LogicalType::Kind::Geometry,
    LogicalType::Kind::Geography,
};

// The parameters of the kinds that have them, read into the LogicalType itself.
constexpr auto DECIMAL_PARAMETERS =
    std::tuple{field(1, &LogicalType::scale), field(2, &LogicalType::precision)};
constexpr auto TIME_PARAMETERS =
    std::tuple{field(1, &LogicalType::utc), field(2, &LogicalType::unit, read_time_unit)};
constexpr auto INTEGER_PARAMETERS = std::tuple{
    custom<LogicalType>(1, is_int,
                        [](ThriftReader& r, const ThriftFieldHeader& h, LogicalType& lt) {
                          lt.bit_width = static_cast<std::int32_t>(read_int(r, h));
                        }),
    field(2, &LogicalType::is_signed)};

LogicalType read_logical_type(ThriftReader& r) {
  LogicalType lt;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (!is_struct(h)) return false;
    // The table has 19 entries, indexed directly by field id, so ids 1 to 18 are looked up: 8
    // gives Timestamp, while 9 and 19 both give Other. Entry 0 only keeps the index equal to the
    // id. New kinds must be added at the position of their id.
    constexpr auto known = static_cast<std::int16_t>(std::size(LOGICAL_KINDS));
    lt.kind = h.id > 0 && h.id < known ? LOGICAL_KINDS[h.id] : LogicalType::Kind::Other;
    switch (lt.kind) {
      case LogicalType::Kind::Decimal:
        // The parameters sit in a nested struct on the wire but land in the same LogicalType that
        // holds the kind.
        read_fields<LogicalType, DECIMAL_PARAMETERS>(r, lt);
        break;
      case LogicalType::Kind::Time:
      case LogicalType::Kind::Timestamp:
        read_fields<LogicalType, TIME_PARAMETERS>(r, lt);
        break;
      case LogicalType::Kind::Integer:
        read_fields<LogicalType, INTEGER_PARAMETERS>(r, lt);
        break;
      default:
        // Kinds without parameters, and unknown ones, still have a struct to consume. An unknown
        // id ends up as Other, so the presence of an annotation is not lost.
        r.skip(ThriftType::Struct);
        break;
    }
    return true;
  });
  return lt;
}

// Statistics as stored: the legacy min and max (fields 1 and 2) stand in for absent new ones.
struct StoredStatistics {
  std::optional<std::string> legacy_max;
  std::optional<std::string> legacy_min;
  std::optional<std::int64_t> null_count;
  std::optional<std::string> max_value;
  std::optional<std::string> min_value;
};

template <>
struct FieldRules<StoredStatistics> {
  // Field 1 is the maximum and field 2 the minimum, whereas in the newer pair the maximum is 5 and
  // the minimum 6. Id 4 has no rule and is skipped.
  static constexpr auto rules =
      std::tuple{field(1, &StoredStatistics::legacy_max), field(2, &StoredStatistics::legacy_min),
                 field(3, &StoredStatistics::null_count), field(5, &StoredStatistics::max_value),
                 field(6, &StoredStatistics::min_value)};
};

Statistics read_statistics(ThriftReader& r) {
  StoredStatistics stored = read_struct_value<StoredStatistics>(r);
  Statistics s;
  s.null_count = stored.null_count;
  // Each bound falls back separately, so a minimum from field 6 can be paired with a maximum from
  // field 1. The test is for presence and not for content: an empty text in field 6 still wins
  // over the legacy value.
  if (stored.min_value)
    s.min_value = std::move(stored.min_value);
  else
    s.min_value = std::move(stored.legacy_min);
  if (stored.max_value)
    s.max_value = std::move(stored.max_value);
  else
    s.max_value = std::move(stored.legacy_max);
  return s;
}

template <>
struct FieldRules<SchemaElement> {
  using E = SchemaElement;
  // The member's type settles how each field is read, so changing a type in the struct also
  // changes which wire types are accepted here. Only the logical type, being a union, needs a
  // reader of its own.
  static constexpr auto rules = std::tuple{
      field(1, &E::type),  field(2, &E::type_length),  field(3, &E::repetition),
      field(4, &E::name),  field(5, &E::num_children), field(6, &E::converted_type),
      field(7, &E::scale), field(8, &E::precision),    field(10, &E::logical, read_logical_type),
  };
};

template <>
struct FieldRules<KeyValue> {
  static constexpr auto rules = std::tuple{field(1, &KeyValue::key), field(2, &KeyValue::value)};
};

template <>
struct FieldRules<ColumnMetaData> {
  using M = ColumnMetaData;
  // Ids 8 and 10 have no rule and are skipped. The dictionary offset is optional, which keeps a
  // column without one distinct from an offset of 0.
  static constexpr auto rules = std::tuple{
      field(1, &M::type),
      field(2, &M::encodings),
      field(3, &M::path_in_schema),
      field(4, &M::codec),
      field(5, &M::num_values),
      field(6, &M::total_uncompressed_size),
      field(7, &M::total_compressed_size),
      field(9, &M::data_page_offset),
      field(11, &M::dictionary_page_offset),
      field(12, &M::statistics, read_statistics),
  };
};

template <>
struct FieldRules<ColumnChunk> {
  using C = ColumnChunk;
  // Two ids set the same flag, so either of them is enough to mark the chunk as encrypted. The
  // contents of both are skipped.
  static constexpr auto rules =
      std::tuple{field(1, &C::file_path), field(2, &C::file_offset), field(3, &C::meta_data),
                 flag(8, &C::encrypted),   // crypto_metadata
                 flag(9, &C::encrypted)};  // encrypted_column_metadata
};

template <>
struct FieldRules<RowGroup> {
  static constexpr auto rules =
      std::tuple{field(1, &RowGroup::columns), field(2, &RowGroup::total_byte_size),
                 field(3, &RowGroup::num_rows)};
};

template <>
struct FieldRules<FileMetaData> {
  using M = FileMetaData;
  static constexpr auto rules = std::tuple{field(1, &M::version),
                                           field(2, &M::schema),
                                           field(3, &M::num_rows),
                                           field(4, &M::row_groups),
                                           field(5, &M::key_value_metadata),
                                           field(6, &M::created_by),
                                           flag(8, &M::encrypted)};
};

template <>
struct FieldRules<DataPageHeader> {
  using D = DataPageHeader;
  // Id 5, under which encode_page_header writes the page statistics, has no rule here, so decoding
  // a page header skips them.
  static constexpr auto rules =
      std::tuple{field(1, &D::num_values), field(2, &D::encoding),
                 field(3, &D::definition_level_encoding), field(4, &D::repetition_level_encoding)};
};

template <>
struct FieldRules<DictionaryPageHeader> {
  using D = DictionaryPageHeader;
  static constexpr auto rules = std::tuple{field(1, &D::num_values), field(2, &D::encoding)};
};

template <>
struct FieldRules<DataPageHeaderV2> {
  using D = DataPageHeaderV2;
  static constexpr auto rules = std::tuple{
      field(1, &D::num_values),
      field(2, &D::num_nulls),
      field(3, &D::num_rows),
      field(4, &D::encoding),
      field(5, &D::definition_levels_byte_length),
      field(6, &D::repetition_levels_byte_length),
      field(7, &D::is_compressed),
  };
};

template <>
struct FieldRules<PageHeader> {
  using P = PageHeader;
  // The three page kinds are separate optionals, and the one that is present tells which kind of
  // header was stored. Nothing here checks that it agrees with the type field.
  static constexpr auto rules = std::tuple{field(1, &P::type),
                                           field(2, &P::uncompressed_page_size),
                                           field(3, &P::compressed_page_size),
                                           field(4, &P::crc),
                                           field(5, &P::data_page),
                                           field(7, &P::dictionary_page),
                                           field(8, &P::data_page_v2)};
};

void write_statistics(ThriftWriter& w, std::int16_t id, const Statistics& s) {
  // Leaves before the field header is written, so empty statistics take no bytes at all. Otherwise
  // only the newer ids are used: bounds that were read from legacy fields 1 and 2 go out as 5 and
  // 6.
  if (!s.min_value && !s.max_value && !s.null_count) return;
  w.field_header(ThriftType::Struct, id);
  w.begin_struct();
  if (s.null_count) w.field_i64(3, *s.null_count);
  if (s.max_value) w.field_binary(5, *s.max_value);
  if (s.min_value) w.field_binary(6, *s.min_value);
  w.end_struct();
}

// Used for union choices that carry no parameters: the id is the information, and the struct holds
// nothing but its stop marker.
void write_empty_struct_field(ThriftWriter& w, std::int16_t id) {
  w.field_header(ThriftType::Struct, id);
  w.begin_struct();
  w.end_struct();
}

void write_logical_type(ThriftWriter& w, const LogicalType& lt) {
  using K = LogicalType::Kind;
  // Must come before the header, or the schema element would gain an annotation it does not have.
  if (lt.kind == K::None) return;
  w.field_header(ThriftType::Struct, 10);
  w.begin_struct();
  switch (lt.kind) {
    case K::String:
      write_empty_struct_field(w, 1);
      break;
    case K::Timestamp: {
      w.field_header(ThriftType::Struct, 8);
      w.begin_struct();
      w.field_bool(1, lt.utc);
      w.field_header(ThriftType::Struct, 2);
      w.begin_struct();
      // The unit is a union nested in field 2 of the timestamp, so Micros is written as an empty
      // struct with id 2. The mapping has to stay the inverse of read_time_unit.
      write_empty_struct_field(w, lt.unit == TimeUnit::Millis   ? 1
                                  : lt.unit == TimeUnit::Micros ? 2
                                                                : 3);
      w.end_struct();
      w.end_struct();
      break;
    }
    case K::Integer: {
      w.field_header(ThriftType::Struct, 10);
      w.begin_struct();
      w.field_header(ThriftType::Byte, 1);
      // A Byte value in the compact protocol is one raw byte and not a varint, so it is appended
      // straight to the buffer: a width of 64 becomes 0x40. It must directly follow its field
      // header.
      w.bytes().push_back(static_cast<std::uint8_t>(lt.bit_width));
      w.field_bool(2, lt.is_signed);
      w.end_struct();
      break;
    }
    default:
      break;
  }
  w.end_struct();
}

}  // namespace

FileMetaData decode_file_metadata(std::span<const std::uint8_t> bytes) {
  // Decoding stops at the end of the outermost struct, and bytes after it are not examined.
  ThriftReader r(bytes);
  return read_struct_value<FileMetaData>(r);
}

PageHeader decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& consumed) {
  ThriftReader r(bytes);
  PageHeader p = read_struct_value<PageHeader>(r);
  // The reader started at the first byte, so its position is now the length of the header and the
  // offset of whatever follows it. If decoding throws, consumed keeps its old value.
  consumed = r.position();
  return p;
}

// Fields go out in ascending id order, as the compact protocol stores an id as the difference from
// the previous one in the same struct: after 7, id 9 is a step of 2. Every begin_struct needs its
// end_struct, since nested structs count their ids separately.
std::vector<std::uint8_t> encode_file_metadata(const FileMetaData& m) {
  ThriftWriter w;
  w.begin_struct();
  w.field_i32(1, m.version);
  w.field_header(ThriftType::List, 2);
  // The count is written ahead of the elements, so the loop must write exactly this many. A
  // skipped element would shift everything after it.
  w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(m.schema.size()));
  for (const SchemaElement& e : m.schema) {
    w.begin_struct();
    if (e.type) w.field_i32(1, static_cast<std::int32_t>(*e.type));
    // The length is meaningful only for fixed-length byte arrays, so other types leave it out.
    if (e.type && *e.type == PhysicalType::FixedLenByteArray) w.field_i32(2, e.type_length);
    if (e.repetition) w.field_i32(3, static_cast<std::int32_t>(*e.repetition));
    w.field_binary(4, e.name);
    // An element without a physical type is a group, and only groups state how many children
    // follow them in the flattened schema list.
    if (!e.type) w.field_i32(5, e.num_children);
    if (e.converted_type) w.field_i32(6, static_cast<std::int32_t>(*e.converted_type));
    write_logical_type(w, e.logical);
    w.end_struct();
  }
  w.field_i64(3, m.num_rows);
  w.field_header(ThriftType::List, 4);
  w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(m.row_groups.size()));
  for (const RowGroup& g : m.row_groups) {
    w.begin_struct();
    w.field_header(ThriftType::List, 1);
    w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(g.columns.size()));
    for (const ColumnChunk& c : g.columns) {
      w.begin_struct();
      w.field_i64(2, c.file_offset);
      // A chunk read from a file may lack its metadata (optional in the format): write what is
      // there.
      if (c.meta_data) {
        const ColumnMetaData& cm = *c.meta_data;
        w.field_header(ThriftType::Struct, 3);
        w.begin_struct();
        w.field_i32(1, static_cast<std::int32_t>(cm.type));
        w.field_header(ThriftType::List, 2);
        w.list_header(ThriftType::I32, static_cast<std::uint32_t>(cm.encodings.size()));
        // List elements carry no field headers, so the bare value is written. The type declared in
        // the list header must match what element_type gives for enumerations, or decoding would
        // skip the encodings.
        for (Encoding e : cm.encodings) w.write_i32(static_cast<std::int32_t>(e));
        w.field_header(ThriftType::List, 3);
        w.list_header(ThriftType::Binary, static_cast<std::uint32_t>(cm.path_in_schema.size()));
        for (const std::string& p : cm.path_in_schema) w.write_binary(p);
        w.field_i32(4, static_cast<std::int32_t>(cm.codec));
        w.field_i64(5, cm.num_values);
        w.field_i64(6, cm.total_uncompressed_size);
        w.field_i64(7, cm.total_compressed_size);
        w.field_i64(9, cm.data_page_offset);
        // An absent offset is left out and not written as 0, so it decodes as absent again.
        if (cm.dictionary_page_offset) w.field_i64(11, *cm.dictionary_page_offset);
        write_statistics(w, 12, cm.statistics);
        w.end_struct();
      }
      w.end_struct();
    }
    w.field_i64(2, g.total_byte_size);
    w.field_i64(3, g.num_rows);
    w.end_struct();
  }
  // An empty list is omitted altogether and decodes to an empty vector all the same. The schema
  // and the row groups are written even when empty.
  if (!m.key_value_metadata.empty()) {
    w.field_header(ThriftType::List, 5);
    w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(m.key_value_metadata.size()));
    for (const KeyValue& kv : m.key_value_metadata) {
      w.begin_struct();
      w.field_binary(1, kv.key);
      // A key without a value stays distinct from a key with an empty value, which is written as a
      // text of length 0.
      if (kv.value) w.field_binary(2, *kv.value);
      w.end_struct();
    }
  }
  if (m.created_by) w.field_binary(6, *m.created_by);
  w.end_struct();
  // The writer is about to go out of scope, so its buffer is moved out instead of being copied.
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_page_header(const PageHeader& p) {
  ThriftWriter w;
  w.begin_struct();
  w.field_i32(1, static_cast<std::int32_t>(p.type));
  w.field_i32(2, p.uncompressed_page_size);
  w.field_i32(3, p.compressed_page_size);
  // The checksum goes out as a signed 32-bit field, and the cast carries over its bit pattern.
  if (p.crc) w.field_i32(4, static_cast<std::int32_t>(*p.crc));
  if (p.data_page) {
    w.field_header(ThriftType::Struct, 5);
    w.begin_struct();
    w.field_i32(1, p.data_page->num_values);
    w.field_i32(2, static_cast<std::int32_t>(p.data_page->encoding));
    w.field_i32(3, static_cast<std::int32_t>(p.data_page->definition_level_encoding));
    w.field_i32(4, static_cast<std::int32_t>(p.data_page->repetition_level_encoding));
    // The statistics are held by the PageHeader itself but belong inside the data page struct on
    // the wire, so they are written only when data_page is present.
    write_statistics(w, 5, p.statistics);
    w.end_struct();
  }
  if (p.dictionary_page) {
    w.field_header(ThriftType::Struct, 7);
    w.begin_struct();
    w.field_i32(1, p.dictionary_page->num_values);
    w.field_i32(2, static_cast<std::int32_t>(p.dictionary_page->encoding));
    w.end_struct();
  }
  w.end_struct();
  return std::move(w.bytes());
}

std::string codec_name(Codec codec) {
  // There is no default case, so a compiler that checks enum switches can point out an enumerator
  // added later.
  switch (codec) {
    case Codec::Uncompressed:
      return "UNCOMPRESSED";
    case Codec::Snappy:
      return "SNAPPY";
    case Codec::Gzip:
      return "GZIP";
    case Codec::Lzo:
      return "LZO";
    case Codec::Brotli:
      return "BROTLI";
    case Codec::Lz4:
      return "LZ4";
    case Codec::Zstd:
      return "ZSTD";
    case Codec::Lz4Raw:
      return "LZ4_RAW";
  }
  // Reached for numbers that match no enumerator, which decoding lets through: a stored codec of
  // 99 gives "codec 99".
  return "codec " + std::to_string(static_cast<std::int32_t>(codec));
}

std::string encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Plain:
      return "PLAIN";
    case Encoding::PlainDictionary:
      return "PLAIN_DICTIONARY";
    case Encoding::Rle:
      return "RLE";
    case Encoding::BitPacked:
      return "BIT_PACKED";
    case Encoding::DeltaBinaryPacked:
      return "DELTA_BINARY_PACKED";
    case Encoding::DeltaLengthByteArray:
      return "DELTA_LENGTH_BYTE_ARRAY";
    case Encoding::DeltaByteArray:
      return "DELTA_BYTE_ARRAY";
    case Encoding::RleDictionary:
      return "RLE_DICTIONARY";
    case Encoding::ByteStreamSplit:
      return "BYTE_STREAM_SPLIT";
  }
  // Lets a message about an unsupported encoding still show the number found in the file.
  return "encoding " + std::to_string(static_cast<std::int32_t>(encoding));
}

std::string physical_type_name(PhysicalType type) {
  switch (type) {
    case PhysicalType::Boolean:
      return "BOOLEAN";
    case PhysicalType::Int32:
      return "INT32";
    case PhysicalType::Int64:
      return "INT64";
    case PhysicalType::Int96:
      return "INT96";
    case PhysicalType::Float:
      return "FLOAT";
    case PhysicalType::Double:
      return "DOUBLE";
    case PhysicalType::ByteArray:
      return "BYTE_ARRAY";
    case PhysicalType::FixedLenByteArray:
      return "FIXED_LEN_BYTE_ARRAY";
  }
  // The same fallback as for codecs and encodings, so all three functions return a text for any
  // value and do not throw over an unknown one.
  return "physical type " + std::to_string(static_cast<std::int32_t>(type));
}

}  // namespace Travine::parquet
