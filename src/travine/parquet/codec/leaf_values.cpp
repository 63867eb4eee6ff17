/*
 * Turns the decoded values of one Parquet leaf column into typed arrays or single general values.
 * classify_leaf comes first: it settles the column's LeafKind from its storage type and
 * annotations, and the later steps switch on that kind. For flat columns, flat_column checks the
 * value count against the definition levels, then builds a numeric, boolean or time stamp array,
 * or falls back to one general value per cell through leaf_value. Nested cells can use leaf_value
 * directly. The two indexes must be kept apart throughout: a cell index counts rows, while a value
 * index counts only the values stored, and missing cells store none.
 */
#include "travine/parquet/codec/leaf_values.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "travine/core/errors.h"
#include "travine/core/float16.h"
#include "travine/core/storage.h"

namespace Travine::parquet {

namespace {

using K = LeafKind::Kind;

// The kind given by storage alone, which classify_leaf refines or falls back on. Both byte array
// types land in the default branch. `type` is dereferenced unchecked, so the element must have
// one.
LeafKind physical_kind(const SchemaElement& e) {
  LeafKind k;
  switch (*e.type) {
    case PhysicalType::Boolean:
      k.kind = K::Bool;
      break;
    case PhysicalType::Int32:
      k.kind = K::Int32;
      break;
    case PhysicalType::Int64:
      k.kind = K::Int64;
      break;
    case PhysicalType::Int96:
      k.kind = K::Int96;
      break;
    case PhysicalType::Float:
      k.kind = K::Float32;
      break;
    case PhysicalType::Double:
      k.kind = K::Float64;
      break;
    default:
      k.kind = K::Bytes;
      break;
  }
  return k;
}

// A width other than 8, 16 or 32 is taken as 64 bits.
K integer_kind(int bits, bool is_signed) {
  switch (bits) {
    case 8:
      return is_signed ? K::Int8 : K::UInt8;
    case 16:
      return is_signed ? K::Int16 : K::UInt16;
    case 32:
      return is_signed ? K::Int32 : K::UInt32;
    default:
      return is_signed ? K::Int64 : K::UInt64;
  }
}

bool is_integer_physical(PhysicalType t) {
  return t == PhysicalType::Int32 || t == PhysicalType::Int64;
}

}  // namespace

// Starts from the physical kind and replaces it only where the annotation fits the storage, so a
// mismatched annotation degrades to plain numbers or bytes instead of failing. The logical type
// wins; the converted type is consulted only when the logical kind is None.
LeafKind classify_leaf(const SchemaElement& e) {
  const PhysicalType t = *e.type;
  LeafKind k = physical_kind(e);
  const LogicalType& lt = e.logical;
  using L = LogicalType::Kind;
  switch (lt.kind) {
    case L::String:
    case L::Enum:
    case L::Json:
      // The storage check matters later: leaf_value reads strings through the offsets, which only
      // byte arrays fill. A String annotation on fixed-length bytes therefore stays Bytes.
      if (t == PhysicalType::ByteArray) k.kind = K::String;
      return k;
    case L::Uuid:
      if (t == PhysicalType::FixedLenByteArray && e.type_length == 16) k.kind = K::Uuid;
      return k;
    case L::Float16:
      // The length must be exactly 2 because values are later loaded at a stride of
      // sizeof(std::uint16_t).
      if (t == PhysicalType::FixedLenByteArray && e.type_length == 2) k.kind = K::Float16;
      return k;
    case L::Decimal:
      // Leaves the four storages leaf_value can read as an unscaled integer: INT32, INT64 and the
      // two byte array types.
      if (t != PhysicalType::Boolean && t != PhysicalType::Float && t != PhysicalType::Double &&
          t != PhysicalType::Int96) {
        k.kind = K::Decimal;
        k.scale = lt.scale;
      }
      return k;
    case L::Date:
      if (t == PhysicalType::Int32) k.kind = K::Date;
      return k;
    case L::Time:
      // Milliseconds pair with INT32 and the finer units with INT64. A different pairing keeps the
      // plain integer kind, so the stored number is shown as it is.
      if ((t == PhysicalType::Int32 && lt.unit == TimeUnit::Millis) ||
          (t == PhysicalType::Int64 && lt.unit != TimeUnit::Millis)) {
        k.kind = K::Time;
        k.unit = lt.unit;
      }
      return k;
    case L::Timestamp:
      if (t == PhysicalType::Int64) {
        k.kind = K::Timestamp;
        k.unit = lt.unit;
        k.utc = lt.utc;
      }
      return k;
    case L::Integer:
      if (is_integer_physical(t)) k.kind = integer_kind(lt.bit_width, lt.is_signed);
      return k;
    case L::Unknown:
      // Applies whatever the physical type, since no value is going to be read.
      k.kind = K::Null;
      return k;
    case L::None:
      break;
    // An annotation not handled above keeps the physical kind and does not fall through to the
    // converted type.
    default:
      return k;
  }
  if (!e.converted_type) return k;
  using C = ConvertedType;
  switch (*e.converted_type) {
    case C::Utf8:
    case C::Enum:
    case C::Json:
      if (t == PhysicalType::ByteArray) k.kind = K::String;
      break;
    case C::Decimal:
      if (t != PhysicalType::Boolean && t != PhysicalType::Float && t != PhysicalType::Double &&
          t != PhysicalType::Int96) {
        k.kind = K::Decimal;
        // With a converted type the scale comes from the schema element itself, not from the
        // logical type.
        k.scale = e.scale;
      }
      break;
    case C::Date:
      if (t == PhysicalType::Int32) k.kind = K::Date;
      break;
    case C::TimeMillis:
      if (t == PhysicalType::Int32) k = LeafKind{K::Time, TimeUnit::Millis};
      break;
    case C::TimeMicros:
      if (t == PhysicalType::Int64) k = LeafKind{K::Time, TimeUnit::Micros};
      break;
    case C::TimestampMillis:
      // The converted type carries no UTC flag, so these time stamps are marked as UTC here; a
      // logical Timestamp uses its own flag instead.
      if (t == PhysicalType::Int64) k = LeafKind{K::Timestamp, TimeUnit::Millis, true};
      break;
    case C::TimestampMicros:
      if (t == PhysicalType::Int64) k = LeafKind{K::Timestamp, TimeUnit::Micros, true};
      break;
    case C::Uint8:
      if (is_integer_physical(t)) k.kind = K::UInt8;
      break;
    case C::Uint16:
      if (is_integer_physical(t)) k.kind = K::UInt16;
      break;
    case C::Uint32:
      if (is_integer_physical(t)) k.kind = K::UInt32;
      break;
    case C::Uint64:
      if (is_integer_physical(t)) k.kind = K::UInt64;
      break;
    case C::Int8:
      if (is_integer_physical(t)) k.kind = K::Int8;
      break;
    case C::Int16:
      if (is_integer_physical(t)) k.kind = K::Int16;
      break;
    case C::Int32:
      if (is_integer_physical(t)) k.kind = K::Int32;
      break;
    case C::Int64:
      if (is_integer_physical(t)) k.kind = K::Int64;
      break;
    default:
      break;
  }
  return k;
}

// Missing cells change the name only for booleans and integers; floats and time stamps have a
// marker of their own, and object cells can be empty. For integers the name differs from what
// flat_column returns: that keeps an integer array and reports the gaps in `missing`.
std::string leaf_dtype_name(const LeafKind& k, bool has_missing) {
  switch (k.kind) {
    case K::Bool:
      return has_missing ? "object" : "bool";
    case K::Int8:
      return has_missing ? "float64" : "int8";
    case K::Int16:
      return has_missing ? "float64" : "int16";
    case K::Int32:
      return has_missing ? "float64" : "int32";
    case K::Int64:
      return has_missing ? "float64" : "int64";
    case K::UInt8:
      return has_missing ? "float64" : "uint8";
    case K::UInt16:
      return has_missing ? "float64" : "uint16";
    case K::UInt32:
      return has_missing ? "float64" : "uint32";
    case K::UInt64:
      return has_missing ? "float64" : "uint64";
    case K::Float16:
      return "float16";
    case K::Float32:
      return "float32";
    case K::Float64:
      return "float64";
    case K::Timestamp:
      return k.utc ? "datetime64[ns, UTC]" : "datetime64[ns]";
    case K::Int96:
      return "datetime64[ns]";
    default:
      return "object";
  }
}

namespace {

// Copies with memcpy because the buffer is plain bytes with no alignment promised for T. sizeof(T)
// is also the stride, so T must be as wide as the stored type, and k is not checked against the
// buffer.
template <typename T>
T load(const ValueBuffer& b, std::size_t k) {
  T v;
  std::memcpy(&v, b.bytes.data() + k * sizeof(T), sizeof(T));
  return v;
}

[[noreturn]] void out_of_range(const ReadContext& ctx, const std::string& where,
                               const std::string& what) {
  throw InvalidValueError("Value out of range in " + ctx.file() + ": " + where + ": " + what);
}

// Scales a count to nanoseconds, for example 1500 ms to 1500000000. It throws when the product
// overflows and also when it equals Datetime64::NAT, since a present cell would otherwise read as
// missing.
std::int64_t time_to_ns(std::int64_t v, TimeUnit unit, const ReadContext& ctx,
                        const std::string& where) {
  std::int64_t factor = 1;
  if (unit == TimeUnit::Millis) factor = 1000000;
  if (unit == TimeUnit::Micros) factor = 1000;
  std::int64_t out;
  if (__builtin_mul_overflow(v, factor, &out) || out == Datetime64::NAT) {
    out_of_range(ctx, where, "time stamp " + std::to_string(v) + " cannot be held in nanoseconds");
  }
  return out;
}

std::int64_t int96_to_ns(const std::uint8_t* p, const ReadContext& ctx, const std::string& where) {
  std::int64_t nanos;
  std::uint32_t julian;
  // The 12 bytes are 8 of nanoseconds within the day followed by 4 of Julian day number.
  std::memcpy(&nanos, p, 8);
  std::memcpy(&julian, p + 8, 4);
  // Julian day 2440588 is 1970-01-01, so day 2440589 with 1 nanosecond gives 86400000000001. The
  // sum is done in 128 bits because a 32-bit day number times the nanoseconds in a day can far
  // exceed 64 bits.
  const __int128 ns = (static_cast<__int128>(julian) - 2440588) * 86400000000000LL + nanos;
  // INT64_MIN itself is refused as well, hence `<=` on the lower bound.
  if (ns <= INT64_MIN || ns > INT64_MAX)
    out_of_range(ctx, where, "INT96 time stamp cannot be held in nanoseconds");
  return static_cast<std::int64_t>(ns);
}

// Days since 1970-01-01 as YYYY-MM-DD (proleptic Gregorian calendar).
std::string date_text(std::int64_t days) {
  // Moves day 0 to 0000-03-01. With years starting in March the leap day falls at the end of a
  // year and needs no special case. Traced for input 0: days 719468, era 4, doe 135080, yoe 369,
  // doy 306, mp 10, which gives day 1, month 1 and, after the step for January, year 1970.
  days += 719468;
  // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
  // for negative days, so -1 falls in era -1 and doe stays within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days passed so far in the era, so that dividing by 365 yields a year from 0
  // to 399.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t y = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March repeat a pattern of 153 days per five months, which this line and
  // the next invert without a table.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(y),
                static_cast<long long>(m), static_cast<long long>(d));
  return buf;
}

// Writes HH:MM:SS and adds a fraction only when it is not zero, padded to the full width of the
// unit: 3723004 ms becomes 01:02:03.004. Hours are not wrapped at 24, so 90000000 ms reads
// 25:00:00.
std::string time_text(std::int64_t v, TimeUnit unit) {
  const std::int64_t per_second = unit == TimeUnit::Millis   ? 1000
                                  : unit == TimeUnit::Micros ? 1000000
                                                             : 1000000000;
  const int digits = unit == TimeUnit::Millis ? 3 : unit == TimeUnit::Micros ? 6 : 9;
  const bool negative = v < 0;
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude does
  // not fit in a signed one.
  const std::uint64_t a =
      negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  const std::uint64_t secs = a / static_cast<std::uint64_t>(per_second);
  const std::uint64_t frac = a % static_cast<std::uint64_t>(per_second);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%02llu:%02llu:%02llu", negative ? "-" : "",
                static_cast<unsigned long long>(secs / 3600),
                static_cast<unsigned long long>(secs / 60 % 60),
                static_cast<unsigned long long>(secs % 60));
  std::string out = buf;
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%0*llu", digits, static_cast<unsigned long long>(frac));
    out += buf;
  }
  return out;
}

// The decimal text of a two's-complement big-endian integer with `scale` digits after the point.
std::string decimal_text(std::vector<std::uint8_t> be, std::int32_t scale) {
  // The top bit of the first byte is the sign. For bytes FB 2E and scale 2, inverting gives 04 D1,
  // adding one gives 04 D2, which is 1234, and the result is "-12.34". An empty input counts as
  // zero.
  const bool negative = !be.empty() && (be[0] & 0x80);
  if (negative) {  // negate: invert and add one
    for (auto& b : be) b = static_cast<std::uint8_t>(~b);
    for (std::size_t i = be.size(); i-- > 0;) {
      // The carry moves on to the next higher byte only when this one wrapped round to zero.
      if (++be[i] != 0) break;
    }
  }
  std::string digits;
  bool nonzero = true;
  // Each pass divides the whole number by ten in place, and its remainder is the next digit from
  // the right. At least one pass runs, so zero yields "0". The bytes are used up by this, which is
  // why they are taken by value.
  while (nonzero) {
    nonzero = false;
    unsigned rem = 0;
    for (auto& b : be) {
      // The remainder is at most 9, so `cur` is at most 2559 and its tenth fits in a byte.
      const unsigned cur = (rem << 8) | b;
      b = static_cast<std::uint8_t>(cur / 10);
      rem = cur % 10;
      if (b != 0) nonzero = true;
    }
    digits.insert(digits.begin(), static_cast<char>('0' + rem));
  }
  if (scale > 0) {
    const auto s = static_cast<std::size_t>(scale);
    // Pads so that one digit is left before the point: 5 with scale 3 becomes "0005", then
    // "0.005".
    if (digits.size() <= s) digits.insert(0, s + 1 - digits.size(), '0');
    digits.insert(digits.size() - s, ".");
  } else if (scale < 0) {
    // A negative scale multiplies by a power of ten, so 12 with scale -2 reads "1200".
    digits.append(static_cast<std::size_t>(-scale), '0');
  }
  return (negative ? "-" : "") + digits;
}

// Gives decimal_text the big-endian form it expects. INT32 values are sign-extended by the
// parameter type, so their sign still sits in the first byte.
std::vector<std::uint8_t> int_be(std::int64_t v) {
  std::vector<std::uint8_t> out(8);
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> (56 - 8 * i));
  return out;
}

std::string uuid_text(std::string_view b) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < b.size(); ++i) {
    // Hyphens go before bytes 4, 6, 8 and 10, giving the usual 8-4-4-4-12 grouping of hex digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    const auto c = static_cast<unsigned char>(b[i]);
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

// The view points into the buffer and is valid only while its bytes stay in place. It suits
// fixed-size types only, as value_size() is 0 for byte arrays.
std::string_view fixed_bytes(const ValueBuffer& b, std::size_t k) {
  const std::size_t w = b.value_size();
  return {reinterpret_cast<const char*>(b.bytes.data()) + k * w, w};
}

std::string_view any_bytes(const ValueBuffer& b, std::size_t k) {
  return b.type == PhysicalType::ByteArray ? b.binary(k) : fixed_bytes(b, k);
}

}  // namespace

// `k` counts stored values, not cells, and is not range-checked here. The kind must fit the
// buffer's physical type, as one from classify_leaf for the same column does, because each branch
// picks its load width from the two.
Value leaf_value(const LeafKind& kind, const ValueBuffer& b, std::size_t k, const ReadContext& ctx,
                 const std::string& where) {
  switch (kind.kind) {
    case K::Bool:
      return Value(b.bytes[k] != 0);
    case K::Int8:
      return Value(static_cast<std::int8_t>(load<std::int32_t>(b, k)));
    case K::Int16:
      return Value(static_cast<std::int16_t>(load<std::int32_t>(b, k)));
    case K::UInt8:
      return Value(static_cast<std::uint8_t>(load<std::int32_t>(b, k)));
    case K::UInt16:
      return Value(static_cast<std::uint16_t>(load<std::int32_t>(b, k)));
    case K::Int32:
      // An annotated width can differ from the stored one, so the load follows the storage; a
      // 4-byte stride over INT64 values would pick up halves of them.
      return b.type == PhysicalType::Int64 ? Value(load<std::int64_t>(b, k))
                                           : Value(load<std::int32_t>(b, k));
    case K::UInt32:
      return b.type == PhysicalType::Int64
                 ? Value(static_cast<std::uint32_t>(load<std::int64_t>(b, k)))
                 : Value(load<std::uint32_t>(b, k));
    case K::Int64:
      return b.type == PhysicalType::Int32 ? Value(load<std::int32_t>(b, k))
                                           : Value(load<std::int64_t>(b, k));
    case K::UInt64:
      // Loading INT32 storage as unsigned avoids sign extension: a cell with all 32 bits set reads
      // 4294967295.
      return b.type == PhysicalType::Int32 ? Value(load<std::uint32_t>(b, k))
                                           : Value(load<std::uint64_t>(b, k));
    case K::Float16:
      return Value(static_cast<double>(Float16::from_bits(load<std::uint16_t>(b, k)).to_float()));
    case K::Float32:
      return Value(static_cast<double>(load<float>(b, k)));
    case K::Float64:
      return Value(load<double>(b, k));
    case K::Timestamp: {
      // A cell beyond the nanosecond range keeps its stored count rather than failing the file.
      const std::int64_t v = load<std::int64_t>(b, k);
      std::int64_t ns;
      const std::int64_t factor = kind.unit == TimeUnit::Millis   ? 1000000
                                  : kind.unit == TimeUnit::Micros ? 1000
                                                                  : 1;
      // 9223372036855 ms overflows, for instance, and comes back as the text "9223372036855 ms".
      // flat_column throws for the same cell, because it goes through time_to_ns.
      if (__builtin_mul_overflow(v, factor, &ns) || ns == Datetime64::NAT) {
        return Value(OtherValue{
            "timestamp", std::to_string(v) + (kind.unit == TimeUnit::Millis ? " ms" : " us")});
      }
      return Value(Timestamp{ns, kind.utc ? "UTC" : ""});
    }
    case K::Int96:
      // Unlike the Timestamp branch, an INT96 value out of range throws. The zone is left empty.
      return Value(Timestamp{int96_to_ns(b.bytes.data() + k * 12, ctx, where), ""});
    case K::Date:
      return Value(OtherValue{"date", date_text(load<std::int32_t>(b, k))});
    case K::Time: {
      const std::int64_t v =
          b.type == PhysicalType::Int32 ? load<std::int32_t>(b, k) : load<std::int64_t>(b, k);
      return Value(OtherValue{"time", time_text(v, kind.unit)});
    }
    case K::Decimal: {
      // The storages are brought to one form, big-endian two's complement, so that a single
      // routine does the formatting. Byte arrays hold that form already and are only copied.
      std::vector<std::uint8_t> be;
      if (b.type == PhysicalType::Int32) {
        be = int_be(load<std::int32_t>(b, k));
      } else if (b.type == PhysicalType::Int64) {
        be = int_be(load<std::int64_t>(b, k));
      } else {
        const std::string_view s = any_bytes(b, k);
        be.assign(s.begin(), s.end());
      }
      return Value(OtherValue{"Decimal", decimal_text(std::move(be), kind.scale)});
    }
    case K::String:
      return Value(std::string(b.binary(k)));
    case K::Uuid:
      return Value(OtherValue{"UUID", uuid_text(fixed_bytes(b, k))});
    case K::Null:
      return Value();
    case K::Bytes:
      // classify_leaf gives integer storage an integer kind at least, so these two lines serve a
      // LeafKind made in another way, such as one left at its default of Bytes.
      if (b.type == PhysicalType::Int32) return Value(load<std::int32_t>(b, k));
      if (b.type == PhysicalType::Int64) return Value(load<std::int64_t>(b, k));
      return Value(Bytes{std::string(any_bytes(b, k))});
  }
  return Value();
}

namespace {

// Cell i takes value k of the buffer, or is missing. Calls put(i, k) for present cells.
template <typename Put>
void for_each_present(const ColumnLevelsAndValues& data, std::int16_t max_def,
                      std::vector<std::uint8_t>& missing, Put&& put) {
  const auto n = static_cast<std::size_t>(data.num_levels);
  // Without levels that could mark a gap, cell and value indexes coincide and `missing` stays
  // empty.
  if (max_def == 0 || data.def.empty()) {
    for (std::size_t i = 0; i < n; ++i) put(i, i);
    return;
  }
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Only a level equal to max_def has a stored value, and k advances only then. With max_def 1
    // and levels 1, 0, 1 the calls are put(0, 0) and put(2, 1), and cell 1 is marked missing.
    if (data.def[i] == max_def) {
      put(i, k++);
    } else {
      // The mask is created at the first gap, so an empty mask means that no cell is missing;
      // flat_column relies on this for booleans.
      if (missing.empty()) missing.assign(n, 0);
      missing[i] = 1;
    }
  }
}

// Whether the stored values are already the array's bytes: the same type, or integers of the
// same width (an unsigned column is stored as the signed integers of the same bits).
template <typename Out, typename Src>
constexpr bool same_bytes = std::is_same_v<Out, Src> ||
                            (std::is_integral_v<Out> && std::is_integral_v<Src> &&
                             sizeof(Out) == sizeof(Src));

template <typename Out, typename Src>
Array numeric(ColumnLevelsAndValues& data, std::int16_t max_def,
              std::vector<std::uint8_t>& missing) {
  const auto n = static_cast<std::size_t>(data.num_levels);
  if constexpr (same_bytes<Out, Src>) {
    // flat_column has already matched the value count to the cells present, so a count equal to n
    // means there are no gaps and the mask can stay empty.
    if (data.values.size() == n) {
      // Every cell present: the decoded buffer becomes the array without a copy.
      auto owner = std::make_shared<decltype(data.values.bytes)>(std::move(data.values.bytes));
      // The release callback holds the shared owner, which keeps the moved vector alive as long as
      // the storage uses its memory. From here on data.values.bytes has been given away and must
      // not be read.
      auto storage = Storage::take(reinterpret_cast<std::byte*>(owner->data()), owner->size(),
                                   [owner]() mutable { owner.reset(); });
      return Array(dtype_v<Out>, Shape{static_cast<std::int64_t>(n)}, {1}, 0, std::move(storage));
    }
  }
  // Only present cells are written below. Missing ones keep whatever the allocation held, so they
  // mean nothing without the mask.
  auto storage = Storage::allocate(n * sizeof(Out));
  auto* out = reinterpret_cast<Out*>(storage->mutable_data());
  const std::uint8_t* src = data.values.bytes.data();
  for_each_present(data, max_def, missing, [&](std::size_t i, std::size_t k) {
    Src v;
    std::memcpy(&v, src + k * sizeof(Src), sizeof(Src));
    // A narrower integer type keeps the low bits: a stored 300 becomes 44 as int8.
    out[i] = static_cast<Out>(v);
  });
  return Array(dtype_v<Out>, Shape{static_cast<std::int64_t>(n)}, {1}, 0, std::move(storage));
}

// Selects the source width from the storage; anything but INT32 is read as 8-byte integers, so
// only integer columns may come here.
template <typename Out>
Array integer(ColumnLevelsAndValues& data, std::int16_t max_def,
              std::vector<std::uint8_t>& missing) {
  if (data.values.type == PhysicalType::Int32)
    return numeric<Out, std::int32_t>(data, max_def, missing);
  return numeric<Out, std::int64_t>(data, max_def, missing);
}

}  // namespace

FlatColumn flat_column(const LeafKind& kind, ColumnLevelsAndValues& data, std::int16_t max_def,
                       const ReadContext& ctx, const std::string& where) {
  FlatColumn c;
  const auto n = static_cast<std::size_t>(data.num_levels);
  // Counts the cells that should have a value, by the same test for_each_present applies.
  const std::size_t present =
      max_def == 0 || data.def.empty()
          ? n
          : static_cast<std::size_t>(std::count(data.def.begin(), data.def.end(), max_def));
  // The conversions below index the buffer without bounds checks and depend on this count being
  // exact.
  if (data.values.size() != present) {
    ctx.corrupt(where, std::to_string(present) + " cells present but " +
                           std::to_string(data.values.size()) + " values stored");
  }
  switch (kind.kind) {
    case K::Int8:
      c.values = integer<std::int8_t>(data, max_def, c.missing);
      return c;
    case K::Int16:
      c.values = integer<std::int16_t>(data, max_def, c.missing);
      return c;
    case K::Int32:
      c.values = integer<std::int32_t>(data, max_def, c.missing);
      return c;
    case K::Int64:
      c.values = integer<std::int64_t>(data, max_def, c.missing);
      return c;
    case K::UInt8:
      c.values = integer<std::uint8_t>(data, max_def, c.missing);
      return c;
    case K::UInt16:
      c.values = integer<std::uint16_t>(data, max_def, c.missing);
      return c;
    case K::UInt32:
      c.values = integer<std::uint32_t>(data, max_def, c.missing);
      return c;
    case K::UInt64:
      c.values = integer<std::uint64_t>(data, max_def, c.missing);
      return c;
    case K::Float32:
      c.values = numeric<float, float>(data, max_def, c.missing);
      return c;
    case K::Float64:
      c.values = numeric<double, double>(data, max_def, c.missing);
      return c;
    case K::Float16:
      c.values = numeric<Float16, Float16>(data, max_def, c.missing);
      return c;
    case K::Bool: {
      std::vector<std::uint8_t> bits(n, 0);
      for_each_present(data, max_def, c.missing,
                       [&](std::size_t i, std::size_t k) { bits[i] = data.values.bytes[k]; });
      // Without gaps the bytes form a real boolean array. With gaps the cells become general
      // values, since a boolean has no state for missing; those cells keep the default Value.
      if (c.missing.empty()) {
        c.values = Array::from_bool_bytes(std::move(bits), Shape{static_cast<std::int64_t>(n)});
        return c;
      }
      std::vector<Value> cells(n);
      for (std::size_t i = 0; i < n; ++i) {
        if (!c.missing[i]) cells[i] = Value(bits[i] != 0);
      }
      c.values = Array::from_values(std::move(cells));
      return c;
    }
    case K::Timestamp:
    case K::Int96: {
      // Filling with NAT first means missing cells need no write of their own. A present time
      // stamp out of range throws here, as the array has no place for its original count. kind.utc
      // is not used; leaf_dtype_name reports the zone.
      std::vector<Datetime64> out(n, Datetime64{Datetime64::NAT});
      for_each_present(data, max_def, c.missing, [&](std::size_t i, std::size_t k) {
        out[i].ns = kind.kind == K::Int96
                        ? int96_to_ns(data.values.bytes.data() + k * 12, ctx, where)
                        : time_to_ns(load<std::int64_t>(data.values, k), kind.unit, ctx, where);
      });
      c.values = Array::from_vector(std::move(out));
      return c;
    }
    // The remaining kinds, such as strings, decimals, dates and UUIDs, become one general value
    // per cell. Missing cells keep the default Value.
    default: {
      std::vector<Value> cells(n);
      for_each_present(data, max_def, c.missing, [&](std::size_t i, std::size_t k) {
        cells[i] = leaf_value(kind, data.values, k, ctx, where);
      });
      // A null column has every cell missing whatever its levels say, including when max_def is 0
      // and for_each_present marked none.
      if (kind.kind == K::Null) c.missing.assign(n, 1);
      c.values = Array::from_values(std::move(cells));
      return c;
    }
  }
}

}  // namespace Travine::parquet
