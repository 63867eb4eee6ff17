// Writing a Parquet file: one or more row groups, v1 data pages with definition levels, PLAIN
// values (texts dictionary encoded while their dictionary stays small), column statistics,
// page checksums and key-value metadata.

#include <libdeflate.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/parquet/codec/compression.h"
#include "travine/parquet/codec/encodings.h"
#include "travine/parquet/codec/parquet_table.h"

namespace Travine::parquet {

namespace {

constexpr std::size_t MAX_DICTIONARY_BYTES = std::size_t{1} << 20;

// A column ready to be written: its schema entry, a null mark per row, and its present values
// either as fixed-size little-endian bytes or as byte strings.
struct ColumnPlan {
  SchemaElement element;
  std::vector<std::uint8_t> null;       // 1 = null; empty: no nulls
  const std::uint8_t* fixed = nullptr;  // present values, packed (points into `owned` or `source`)
  std::vector<std::uint8_t> owned;
  Array source;                      // keeps the values `fixed` points into alive
  std::size_t width = 0;             // bytes per fixed value; 0 for byte arrays
  std::vector<std::string> strings;  // present byte-array values
  bool is_unsigned = false;
  bool is_real = false;
  // Every row holds the one value `fixed` points to (a column repeating a scalar), so its pages
  // are made from that value and all full pages are the same bytes.
  bool repeated = false;

  bool is_null(std::size_t row) const { return !null.empty() && null[row]; }
};

[[noreturn]] void cannot_store(const std::string& name, const std::string& why) {
  throw TypeError("Cannot store column " + quoted_form(name) + " in Parquet: " + why);
}

template <typename Out, typename In>
void convert_into(const Array& a, std::vector<std::uint8_t>& owned) {
  const std::int64_t n = a.size();
  owned.resize(static_cast<std::size_t>(n) * sizeof(Out));
  auto* out = reinterpret_cast<Out*>(owned.data());
  for (std::int64_t i = 0; i < n; ++i) out[i] = static_cast<Out>(a.at<In>(i));
}

void set_integer_logical(SchemaElement& e, int bits, bool is_signed) {
  e.logical.kind = LogicalType::Kind::Integer;
  e.logical.bit_width = bits;
  e.logical.is_signed = is_signed;
  static constexpr ConvertedType signed_types[] = {ConvertedType::Int8, ConvertedType::Int16,
                                                   ConvertedType::Int32, ConvertedType::Int64};
  static constexpr ConvertedType unsigned_types[] = {ConvertedType::Uint8, ConvertedType::Uint16,
                                                     ConvertedType::Uint32, ConvertedType::Uint64};
  const int k = bits == 8 ? 0 : bits == 16 ? 1 : bits == 32 ? 2 : 3;
  e.converted_type = is_signed ? signed_types[k] : unsigned_types[k];
}

void plan_string_column(ColumnPlan& p) {
  p.element.type = PhysicalType::ByteArray;
  p.element.logical.kind = LogicalType::Kind::String;
  p.element.converted_type = ConvertedType::Utf8;
}

void plan_timestamp(ColumnPlan& p) {
  p.element.type = PhysicalType::Int64;
  p.element.logical.kind = LogicalType::Kind::Timestamp;
  p.element.logical.unit = TimeUnit::Nanos;
  p.element.logical.utc = false;
  p.width = 8;
}

// Object columns: the kind of their present cells decides the stored type.
void plan_object_column(const std::string& name, const Array& a, ColumnPlan& p) {
  const auto n = static_cast<std::size_t>(a.size());
  const Value* cells = a.data<Value>();
  const auto missing = [](const Value& v) {
    return v.is_absent() || (v.is_real() && std::isnan(v.as_real()));
  };
  Value::Kind kind = Value::Kind::Absent;
  bool mixed_numbers = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Value& v = cells[a.element_offset(static_cast<std::int64_t>(i)) - a.offset()];
    if (missing(v)) continue;
    Value::Kind k = v.kind();
    if (k == Value::Kind::UInt) k = Value::Kind::Int;
    if (kind == Value::Kind::Absent) {
      kind = k;
    } else if (k != kind) {
      const bool numbers = (k == Value::Kind::Int || k == Value::Kind::Real) &&
                           (kind == Value::Kind::Int || kind == Value::Kind::Real);
      if (!numbers) {
        cannot_store(name, "it mixes " +
                               std::string(kind == Value::Kind::Text ? "texts" : "values") +
                               " with other kinds of values (cell " + std::to_string(i) + ": " +
                               value_form(v) + ")");
      }
      mixed_numbers = true;
    }
  }
  if (mixed_numbers) kind = Value::Kind::Real;
  p.null.assign(n, 0);
  const auto cell = [&](std::size_t i) -> const Value& {
    return cells[a.element_offset(static_cast<std::int64_t>(i)) - a.offset()];
  };
  switch (kind) {
    case Value::Kind::Absent:
    case Value::Kind::Text:
    case Value::Kind::Bytes:
      if (kind == Value::Kind::Bytes)
        p.element.type = PhysicalType::ByteArray;
      else
        plan_string_column(p);
      for (std::size_t i = 0; i < n; ++i) {
        const Value& v = cell(i);
        if (missing(v)) {
          p.null[i] = 1;
        } else {
          p.strings.push_back(kind == Value::Kind::Bytes ? v.as_bytes().data : v.as_text());
        }
      }
      return;
    case Value::Kind::Bool:
      p.element.type = PhysicalType::Boolean;
      p.width = 1;
      for (std::size_t i = 0; i < n; ++i) {
        if (missing(cell(i)))
          p.null[i] = 1;
        else
          p.owned.push_back(cell(i).as_bool() ? 1 : 0);
      }
      break;
    case Value::Kind::Int:
    case Value::Kind::Real: {
      const bool ints = kind == Value::Kind::Int;
      p.element.type = ints ? PhysicalType::Int64 : PhysicalType::Double;
      p.is_real = !ints;
      if (ints) set_integer_logical(p.element, 64, true);
      p.width = 8;
      for (std::size_t i = 0; i < n; ++i) {
        const Value& v = cell(i);
        if (missing(v)) {
          p.null[i] = 1;
          continue;
        }
        std::uint8_t buf[8];
        if (ints) {
          if (v.kind() == Value::Kind::UInt)
            cannot_store(name, "integer " + value_form(v) + " exceeds 64-bit signed range");
          const std::int64_t x = v.as_int();
          std::memcpy(buf, &x, 8);
        } else {
          const double x = v.to_double();
          std::memcpy(buf, &x, 8);
        }
        p.owned.insert(p.owned.end(), buf, buf + 8);
      }
      break;
    }
    case Value::Kind::Timestamp:
      plan_timestamp(p);
      for (std::size_t i = 0; i < n; ++i) {
        const Value& v = cell(i);
        if (missing(v)) {
          p.null[i] = 1;
          continue;
        }
        const std::int64_t ns = v.as_timestamp().ns;
        std::uint8_t buf[8];
        std::memcpy(buf, &ns, 8);
        p.owned.insert(p.owned.end(), buf, buf + 8);
      }
      break;
    default:
      cannot_store(name, "its cells are " + value_form(cell(0)).substr(0, 40) + " and the like");
  }
  p.fixed = p.owned.data();
}

ColumnPlan plan_column(const std::string& name, const Array& column) {
  ColumnPlan p;
  p.element.name = name;
  p.element.repetition = Repetition::Optional;
  const Array a = column.ndim() == 1 ? column : column.flatten();
  const DType dt = a.dtype();
  const auto n = static_cast<std::size_t>(a.size());
  // A column of one stored value repeated (stride 0) is kept as that value, not spread out, when
  // its values are stored as they are.
  const DTypeKind k = dt.kind();
  const bool stored_as_is = k == DTypeKind::Int32 || k == DTypeKind::UInt32 ||
                            k == DTypeKind::Int64 || k == DTypeKind::UInt64 ||
                            k == DTypeKind::Float32 || k == DTypeKind::Float64 ||
                            k == DTypeKind::Bool;
  p.repeated = stored_as_is && n > 1 && a.strides()[0] == 0;
  const Array c = a.is_contiguous() || p.repeated ? a : a.contiguous();
  const auto direct = [&](PhysicalType type, std::size_t width) {
    p.source = c;  // a contiguous copy of a strided view lives only as long as the plan holds it
    p.element.type = type;
    p.width = width;
    p.fixed = reinterpret_cast<const std::uint8_t*>(c.storage()->data()) +
              c.offset() * static_cast<std::int64_t>(width);
    p.owned.clear();
  };
  switch (dt.kind()) {
    case DTypeKind::Int8:
      p.element.type = PhysicalType::Int32;
      p.width = 4;
      convert_into<std::int32_t, std::int8_t>(c, p.owned);
      set_integer_logical(p.element, 8, true);
      break;
    case DTypeKind::Int16:
      p.element.type = PhysicalType::Int32;
      p.width = 4;
      convert_into<std::int32_t, std::int16_t>(c, p.owned);
      set_integer_logical(p.element, 16, true);
      break;
    case DTypeKind::UInt8:
      p.element.type = PhysicalType::Int32;
      p.width = 4;
      convert_into<std::int32_t, std::uint8_t>(c, p.owned);
      set_integer_logical(p.element, 8, false);
      p.is_unsigned = true;
      break;
    case DTypeKind::UInt16:
      p.element.type = PhysicalType::Int32;
      p.width = 4;
      convert_into<std::int32_t, std::uint16_t>(c, p.owned);
      set_integer_logical(p.element, 16, false);
      p.is_unsigned = true;
      break;
    case DTypeKind::Int32:
      direct(PhysicalType::Int32, 4);
      set_integer_logical(p.element, 32, true);
      return p;
    case DTypeKind::UInt32:
      direct(PhysicalType::Int32, 4);
      set_integer_logical(p.element, 32, false);
      p.is_unsigned = true;
      return p;
    case DTypeKind::Int64:
      direct(PhysicalType::Int64, 8);
      set_integer_logical(p.element, 64, true);
      return p;
    case DTypeKind::UInt64:
      direct(PhysicalType::Int64, 8);
      set_integer_logical(p.element, 64, false);
      p.is_unsigned = true;
      return p;
    case DTypeKind::Float32:
      direct(PhysicalType::Float, 4);
      p.is_real = true;
      return p;
    case DTypeKind::Float64:
      direct(PhysicalType::Double, 8);
      p.is_real = true;
      return p;
    case DTypeKind::Float16:
      p.element.type = PhysicalType::Float;
      p.width = 4;
      p.is_real = true;
      convert_into<float, Float16>(c, p.owned);
      break;
    case DTypeKind::Bool:
      p.element.type = PhysicalType::Boolean;
      p.width = 1;
      direct(PhysicalType::Boolean, 1);
      return p;
    case DTypeKind::Datetime64: {
      plan_timestamp(p);
      const auto* v = c.data<Datetime64>();
      for (std::size_t i = 0; i < n; ++i) {
        if (v[i].ns == Datetime64::NAT) {
          if (p.null.empty()) p.null.assign(n, 0);
          p.null[i] = 1;
        } else {
          std::uint8_t buf[8];
          std::memcpy(buf, &v[i].ns, 8);
          p.owned.insert(p.owned.end(), buf, buf + 8);
        }
      }
      break;
    }
    case DTypeKind::Unicode:
    case DTypeKind::Bytes:
      if (dt.kind() == DTypeKind::Unicode) plan_string_column(p);
      p.element.type = PhysicalType::ByteArray;
      for (std::size_t i = 0; i < n; ++i)
        p.strings.push_back(c.text_at(static_cast<std::int64_t>(i)));
      return p;
    case DTypeKind::Object:
      plan_object_column(name, c, p);
      return p;
    default:
      cannot_store(name, "it holds " + dt.name() + " values");
  }
  p.fixed = p.owned.data();
  return p;
}

void put_le32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Min and max of the present values of rows [r0, r1), as plain-encoded bytes.
struct ChunkStats {
  std::optional<std::string> min, max;
  std::int64_t nulls = 0;
};

template <typename T>
void fixed_stats(const std::uint8_t* values, std::size_t count, bool is_real, ChunkStats& s) {
  const auto value = [values](std::size_t i) {
    T v;
    std::memcpy(&v, values + i * sizeof(T), sizeof(T));
    return v;
  };
  // From the first value that is not NaN on. A NaN after it fails both comparisons and leaves
  // the extremes as they are, so the loop needs no test of its own and is vectorised; of equal
  // values the first is kept, as std::min and std::max keep it.
  std::size_t first = 0;
  if constexpr (std::is_floating_point_v<T>) {
    while (is_real && first < count && std::isnan(value(first))) ++first;
  }
  if (first == count) return;
  T lo = value(first), hi = lo;
  for (std::size_t i = first + 1; i < count; ++i) {
    const T v = value(i);
    lo = v < lo ? v : lo;
    hi = hi < v ? v : hi;
  }
  if constexpr (std::is_floating_point_v<T>) {
    // Zero's sign is lost in comparisons; store -0 as the minimum and +0 as the maximum.
    if (lo == 0) lo = -T(0);
    if (hi == 0) hi = T(0);
  }
  s.min = std::string(reinterpret_cast<const char*>(&lo), sizeof(T));
  s.max = std::string(reinterpret_cast<const char*>(&hi), sizeof(T));
}

// Where an encoder's pages go, and the offset the next byte gets there: straight on to the file,
// or into a buffer that follows the chunk before it.
class PageSink {
 public:
  virtual void put(const std::uint8_t* data, std::size_t size) = 0;
  virtual std::int64_t position() const = 0;

 protected:
  ~PageSink() = default;
};

class BufferSink final : public PageSink {
 public:
  explicit BufferSink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  void put(const std::uint8_t* data, std::size_t size) override {
    bytes_.insert(bytes_.end(), data, data + size);
  }
  std::int64_t position() const override { return static_cast<std::int64_t>(bytes_.size()); }

 private:
  std::vector<std::uint8_t>& bytes_;
};

constexpr std::size_t NO_ROWS = ~std::size_t{0};

// The working buffers of one encoding thread.
struct EncoderRoom {
  std::vector<std::uint8_t> body, packed, runs;
  std::vector<std::uint32_t> levels;
  std::size_t runs_rows = NO_ROWS;  // `runs` are the levels of this many rows, all present
};

// Everything a file's writing reuses from page to page and from file to file: the encoders'
// buffers, the chunk encoded beside the one being written, and the small writes gathered.
struct WriterRoom {
  EncoderRoom encoders[2];
  std::vector<std::uint8_t> side_chunk;
  std::vector<std::uint8_t> staged;
};

// Rooms of finished writers, taken by the next writer of the process: a process writing many
// files fills buffers it already touched instead of fresh memory (a page fault per 4 KiB) for
// each. A buffer that grew beyond KEEP_BYTES is given back to the system.
class RoomStash {
 public:
  static std::unique_ptr<WriterRoom> take() {
    RoomStash& s = instance();
    const std::lock_guard<std::mutex> lock(s.mutex_);
    if (s.rooms_.empty()) return std::make_unique<WriterRoom>();
    std::unique_ptr<WriterRoom> room = std::move(s.rooms_.back());
    s.rooms_.pop_back();
    return room;
  }

  static void give(std::unique_ptr<WriterRoom> room) noexcept {
    const auto trim = [](auto& v) {
      v.clear();
      if (v.capacity() * sizeof(v[0]) > KEEP_BYTES) v.shrink_to_fit();
    };
    for (EncoderRoom& e : room->encoders) {
      trim(e.body);
      trim(e.packed);
      trim(e.runs);
      trim(e.levels);
      e.runs_rows = NO_ROWS;
    }
    trim(room->side_chunk);
    room->staged.clear();
    RoomStash& s = instance();
    const std::lock_guard<std::mutex> lock(s.mutex_);
    try {
      if (s.rooms_.size() < KEEP_ROOMS) s.rooms_.push_back(std::move(room));
    } catch (...) {
      // Not kept: the room is freed.
    }
  }

 private:
  static constexpr std::size_t KEEP_BYTES = std::size_t{32} << 20;
  static constexpr std::size_t KEEP_ROOMS = 2;

  static RoomStash& instance() {
    static RoomStash stash;
    return stash;
  }

  std::mutex mutex_;
  std::vector<std::unique_ptr<WriterRoom>> rooms_;
};

// Encodes column chunks into pages, in buffers it reuses from page to page.
class ChunkEncoder {
 public:
  ChunkEncoder(const ParquetWriteSettings& settings, const Compressor* compressor,
               EncoderRoom& room)
      : settings_(settings), compressor_(compressor), room_(room) {}

  static std::size_t present_values(const ColumnPlan& p, std::size_t r0, std::size_t r1) {
    if (p.null.empty()) return r1 - r0;
    return static_cast<std::size_t>(std::count(p.null.begin() + static_cast<std::ptrdiff_t>(r0),
                                               p.null.begin() + static_cast<std::ptrdiff_t>(r1),
                                               0));
  }

 private:
  // A page as it goes to the file: its header and its (compressed) body.
  struct EncodedPage {
    std::vector<std::uint8_t> header;
    std::span<const std::uint8_t> body;
  };

  // Compresses a page body and sets the sizes and checksum in its header. The bytes stay valid
  // until the next page is encoded.
  EncodedPage encode_page(PageHeader header, std::span<const std::uint8_t> body) {
    std::span<const std::uint8_t> packed = body;
    if (settings_.codec != Codec::Uncompressed) {
      const std::size_t n = compressor_->compress_to(body, room_.packed);
      packed = std::span<const std::uint8_t>(room_.packed.data(), n);
    }
    header.uncompressed_page_size = static_cast<std::int32_t>(body.size());
    header.compressed_page_size = static_cast<std::int32_t>(packed.size());
    header.crc = libdeflate_crc32(0, packed.data(), packed.size());
    return {encode_page_header(header), packed};
  }

  // Writes a page; returns its (uncompressed, compressed) sizes with the header.
  static std::pair<std::int64_t, std::int64_t> put_page(const EncodedPage& page,
                                                        std::size_t body_size, PageSink& out) {
    out.put(page.header.data(), page.header.size());
    out.put(page.body.data(), page.body.size());
    return {static_cast<std::int64_t>(page.header.size() + body_size),
            static_cast<std::int64_t>(page.header.size() + page.body.size())};
  }

  void put_def_levels(const ColumnPlan& p, std::size_t r0, std::size_t r1,
                      std::vector<std::uint8_t>& body) {
    // The levels of a page without nulls depend on its number of rows only: most pages of a
    // column have the same number, so they are encoded once.
    const bool all_present = p.null.empty();
    if (!all_present || room_.runs_rows != r1 - r0) {
      std::vector<std::uint32_t>& levels = room_.levels;
      levels.assign(r1 - r0, 1);
      if (!all_present) {
        for (std::size_t r = r0; r < r1; ++r) levels[r - r0] = p.null[r] ? 0 : 1;
      }
      room_.runs.clear();
      encode_rle_bitpacked(levels, 1, room_.runs);
      room_.runs_rows = all_present ? r1 - r0 : NO_ROWS;
    }
    put_le32(body, static_cast<std::uint32_t>(room_.runs.size()));
    body.insert(body.end(), room_.runs.begin(), room_.runs.end());
  }

  // Appends `count` plain values starting at present value `k`.
  static void put_plain_values(const ColumnPlan& p, PhysicalType type, std::size_t k,
                               std::size_t count, std::vector<std::uint8_t>& body) {
    const std::size_t start = body.size();
    if (type == PhysicalType::Boolean) {
      body.resize(start + (count + 7) / 8, 0);
      for (std::size_t i = 0; i < count; ++i) {
        if (p.fixed[p.repeated ? 0 : k + i])
          body[start + i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      }
    } else if (p.repeated) {
      body.resize(start + count * p.width);
      for (std::size_t i = 0; i < count; ++i)
        std::memcpy(body.data() + start + i * p.width, p.fixed, p.width);
    } else {
      body.insert(body.end(), p.fixed + k * p.width, p.fixed + (k + count) * p.width);
    }
  }

 public:
  // Rows [r0, r1) of the column, whose present values start at index v0, as pages to `out`; the
  // chunk's offsets are positions in `out`.
  ColumnChunk write_chunk(const ColumnPlan& p, std::size_t r0, std::size_t r1, std::size_t v0,
                          PageSink& out) {
    ColumnMetaData md;
    md.type = *p.element.type;
    md.path_in_schema = {p.element.name};
    md.codec = settings_.codec;
    md.num_values = static_cast<std::int64_t>(r1 - r0);
    const std::size_t present = present_values(p, r0, r1);
    ChunkStats stats;
    stats.nulls = static_cast<std::int64_t>((r1 - r0) - present);
    compute_stats(p, v0, present, stats);
    md.statistics.min_value = stats.min;
    md.statistics.max_value = stats.max;
    md.statistics.null_count = stats.nulls;

    const std::int64_t chunk_start = out.position();
    std::int64_t uncompressed = 0, compressed = 0;
    std::vector<std::uint8_t>& body = room_.body;
    // Texts: a dictionary while it stays small, else plain.
    std::vector<std::uint32_t> indices;
    bool dictionary = false;
    if (md.type == PhysicalType::ByteArray && present > 0) {
      std::unordered_map<std::string_view, std::uint32_t> ids;
      std::vector<std::string_view> entries;
      std::size_t dict_bytes = 0;
      dictionary = true;
      indices.reserve(present);
      for (std::size_t k = v0; k < v0 + present; ++k) {
        const std::string_view s = p.strings[k];
        auto [it, fresh] = ids.try_emplace(s, static_cast<std::uint32_t>(entries.size()));
        if (fresh) {
          entries.push_back(s);
          dict_bytes += s.size() + 4;
          if (dict_bytes > MAX_DICTIONARY_BYTES) {
            dictionary = false;
            break;
          }
        }
        indices.push_back(it->second);
      }
      if (dictionary) {
        body.clear();
        for (std::string_view s : entries) {
          put_le32(body, static_cast<std::uint32_t>(s.size()));
          body.insert(body.end(), s.begin(), s.end());
        }
        PageHeader h;
        h.type = PageType::DictionaryPage;
        h.dictionary_page =
            DictionaryPageHeader{static_cast<std::int32_t>(entries.size()), Encoding::Plain};
        md.dictionary_page_offset = chunk_start;
        const auto [u, c] = put_page(encode_page(h, body), body.size(), out);
        uncompressed += u;
        compressed += c;
        md.encodings = {Encoding::Plain, Encoding::Rle, Encoding::RleDictionary};
      }
    }
    if (!dictionary) md.encodings = {Encoding::Plain, Encoding::Rle};
    md.data_page_offset = out.position();

    // Data pages of about page_size bytes of values each.
    const auto page_bytes =
        static_cast<std::size_t>(std::max<std::int64_t>(1, settings_.page_size));
    const int index_width =
        dictionary
            ? bit_width_for(indices.empty() ? 0 : *std::max_element(indices.begin(), indices.end()))
            : 0;
    // A repeated column's pages of the same number of rows are the same bytes: made once.
    std::optional<EncodedPage> same_pages;
    std::size_t same_rows = 0, same_body_size = 0;
    std::size_t r = r0, k = v0;
    while (r < r1 || (r0 == r1 && r == r0)) {
      std::size_t rows = 0, bytes = 0, count = 0;
      if (!dictionary && p.width > 0 && p.null.empty()) {
        // Every row has a value of `width` bytes.
        rows = count =
            std::min(r1 - r, std::max<std::size_t>(1, (page_bytes + p.width - 1) / p.width));
      } else {
        while (r + rows < r1 && (rows == 0 || bytes < page_bytes)) {
          if (!p.is_null(r + rows)) {
            bytes += dictionary ? 1 : p.width > 0 ? p.width : p.strings[k + count].size() + 4;
            ++count;
          }
          ++rows;
        }
      }
      if (same_pages && rows == same_rows) {
        const auto [u, c] = put_page(*same_pages, same_body_size, out);
        uncompressed += u;
        compressed += c;
        r += rows;
        k += count;
        continue;
      }
      body.clear();
      put_def_levels(p, r, r + rows, body);
      PageHeader h;
      h.type = PageType::DataPage;
      DataPageHeader d;
      d.num_values = static_cast<std::int32_t>(rows);
      if (dictionary) {
        d.encoding = Encoding::RleDictionary;
        body.push_back(static_cast<std::uint8_t>(index_width));
        encode_rle_bitpacked(std::span(indices).subspan(k - v0, count), index_width, body);
      } else if (p.width == 0) {
        for (std::size_t i = k; i < k + count; ++i) {
          put_le32(body, static_cast<std::uint32_t>(p.strings[i].size()));
          body.insert(body.end(), p.strings[i].begin(), p.strings[i].end());
        }
      } else {
        put_plain_values(p, md.type, k, count, body);
      }
      h.data_page = d;
      EncodedPage page = encode_page(h, body);
      const auto [u, c] = put_page(page, body.size(), out);
      uncompressed += u;
      compressed += c;
      if (p.repeated && p.null.empty()) {
        same_pages = std::move(page);
        same_rows = rows;
        same_body_size = body.size();
      }
      r += rows;
      k += count;
      if (rows == 0) break;
    }
    md.total_uncompressed_size = uncompressed;
    md.total_compressed_size = compressed;
    ColumnChunk chunk;
    chunk.file_offset = chunk_start;
    chunk.meta_data = std::move(md);
    return chunk;
  }

  static void compute_stats(const ColumnPlan& p, std::size_t v0, std::size_t count, ChunkStats& s) {
    if (count == 0) return;
    if (p.width == 0) {
      auto [lo, hi] =
          std::minmax_element(p.strings.begin() + static_cast<std::ptrdiff_t>(v0),
                              p.strings.begin() + static_cast<std::ptrdiff_t>(v0 + count));
      s.min = *lo;
      s.max = *hi;
      return;
    }
    // A repeated value's extremes are its own.
    const std::uint8_t* v = p.repeated ? p.fixed : p.fixed + v0 * p.width;
    if (p.repeated) count = 1;
    switch (*p.element.type) {
      case PhysicalType::Boolean:
        fixed_stats<std::uint8_t>(v, count, false, s);
        break;
      case PhysicalType::Int32:
        if (p.is_unsigned)
          fixed_stats<std::uint32_t>(v, count, false, s);
        else
          fixed_stats<std::int32_t>(v, count, false, s);
        break;
      case PhysicalType::Int64:
        if (p.is_unsigned)
          fixed_stats<std::uint64_t>(v, count, false, s);
        else
          fixed_stats<std::int64_t>(v, count, false, s);
        break;
      case PhysicalType::Float:
        fixed_stats<float>(v, count, true, s);
        break;
      case PhysicalType::Double:
        fixed_stats<double>(v, count, true, s);
        break;
      default:
        break;
    }
  }

  const ParquetWriteSettings& settings_;
  const Compressor* compressor_;
  EncoderRoom& room_;
};

// Columns of a row group with this many bytes of values or more are encoded two at a time.
constexpr std::size_t PARALLEL_ENCODE_BYTES = std::size_t{1} << 20;

// Writes below this size are gathered and handed to the sink together.
constexpr std::size_t STAGED_BYTES = std::size_t{64} << 10;

// Writes the file to a sink: the magic, each row group's column chunks in column order, the
// footer. The pages of a chunk go to the sink as they are made. Columns are encoded two at a time
// on two threads: the second thread's chunk is held until the first is written, so at most one
// encoded chunk is held.
class FileBuilder final : public PageSink {
 public:
  FileBuilder(const ParquetWriteSettings& settings, ParquetByteSink sink)
      : settings_(settings), sink_(std::move(sink)), room_(RoomStash::take()) {
    compressor_ = compressor_for(settings.codec);
    if (compressor_ == nullptr)
      throw InvalidValueError("Unsupported Parquet compression " + codec_name(settings.codec));
  }
  ~FileBuilder() { RoomStash::give(std::move(room_)); }
  FileBuilder(const FileBuilder&) = delete;
  FileBuilder& operator=(const FileBuilder&) = delete;

  void finish(const std::vector<ColumnPlan>& plans, std::int64_t num_rows) {
    static constexpr std::uint8_t MAGIC[] = {'P', 'A', 'R', '1'};
    put(MAGIC, sizeof MAGIC);
    FileMetaData meta;
    meta.version = 2;
    meta.num_rows = num_rows;
    meta.created_by = "travine 0.1.0";
    SchemaElement root;
    root.name = "schema";
    root.num_children = static_cast<std::int32_t>(plans.size());
    meta.schema.push_back(root);
    for (const ColumnPlan& p : plans) meta.schema.push_back(p.element);
    for (const auto& [k, v] : settings_.key_value_metadata)
      meta.key_value_metadata.push_back(KeyValue{k, v});

    // Index of each column's first present value, so row groups slice the packed values.
    std::vector<std::size_t> next_value(plans.size(), 0);
    const std::int64_t group_rows = std::max<std::int64_t>(1, settings_.row_group_size);
    for (std::int64_t r0 = 0; r0 < num_rows || (num_rows == 0 && meta.row_groups.empty());
         r0 += group_rows) {
      const auto g0 = static_cast<std::size_t>(r0);
      const auto g1 = static_cast<std::size_t>(std::min(num_rows, r0 + group_rows));
      RowGroup g;
      g.num_rows = static_cast<std::int64_t>(g1 - g0);
      write_row_group(plans, g0, g1, next_value, g);
      meta.row_groups.push_back(std::move(g));
      if (num_rows == 0) break;
    }
    std::vector<std::uint8_t> footer = encode_file_metadata(meta);
    put_le32(footer, static_cast<std::uint32_t>(footer.size()));
    footer.insert(footer.end(), std::begin(MAGIC), std::end(MAGIC));
    put(footer.data(), footer.size());
    flush();
  }

  void put(const std::uint8_t* data, std::size_t size) override {
    written_ += static_cast<std::int64_t>(size);
    std::vector<std::uint8_t>& staged = room_->staged;
    if (staged.size() + size > STAGED_BYTES) flush();
    if (size >= STAGED_BYTES) {
      sink_(data, size);
      return;
    }
    if (staged.capacity() < STAGED_BYTES) staged.reserve(STAGED_BYTES);
    staged.insert(staged.end(), data, data + size);
  }
  std::int64_t position() const override { return written_; }

 private:
  void flush() {
    std::vector<std::uint8_t>& staged = room_->staged;
    if (staged.empty()) return;
    sink_(staged.data(), staged.size());
    staged.clear();
  }

  // Appends a chunk encoded into a buffer, its offsets turned from buffer offsets into file
  // offsets.
  void put_side_chunk(const std::vector<std::uint8_t>& bytes, ColumnChunk& chunk, RowGroup& g) {
    chunk.file_offset += written_;
    chunk.meta_data->data_page_offset += written_;
    if (chunk.meta_data->dictionary_page_offset)
      *chunk.meta_data->dictionary_page_offset += written_;
    put(bytes.data(), bytes.size());
    add_chunk(chunk, g);
  }

  static void add_chunk(ColumnChunk& chunk, RowGroup& g) {
    g.total_byte_size += chunk.meta_data->total_uncompressed_size;
    g.columns.push_back(std::move(chunk));
  }

  void write_row_group(const std::vector<ColumnPlan>& plans, std::size_t r0, std::size_t r1,
                       std::vector<std::size_t>& next_value, RowGroup& g) {
    std::size_t bytes = 0;
    for (const ColumnPlan& p : plans) bytes += (r1 - r0) * (p.width > 0 ? p.width : 8);
    const bool two = plans.size() > 1 && bytes >= PARALLEL_ENCODE_BYTES &&
                     std::thread::hardware_concurrency() > 1;
    for (std::size_t c = 0; c < plans.size(); c += two ? 2 : 1) {
      const auto encode = [&](ChunkEncoder& encoder, std::size_t column, PageSink& out) {
        const std::size_t v0 = next_value[column];
        next_value[column] += ChunkEncoder::present_values(plans[column], r0, r1);
        return encoder.write_chunk(plans[column], r0, r1, v0, out);
      };
      if (!two || c + 1 == plans.size()) {
        ColumnChunk only = encode(encoders_[0], c, *this);
        add_chunk(only, g);
        continue;
      }
      // The second column is encoded into a buffer beside the first, which goes to the file.
      std::vector<std::uint8_t>& side = room_->side_chunk;
      side.clear();
      BufferSink side_sink(side);
      ColumnChunk second;
      std::exception_ptr worker_error;
      std::thread worker([&] {
        try {
          second = encode(encoders_[1], c + 1, side_sink);
        } catch (...) {
          worker_error = std::current_exception();
        }
      });
      ColumnChunk first;
      try {
        first = encode(encoders_[0], c, *this);
      } catch (...) {
        worker.join();
        throw;
      }
      worker.join();
      if (worker_error) std::rethrow_exception(worker_error);
      add_chunk(first, g);
      put_side_chunk(side, second, g);
    }
  }

  const ParquetWriteSettings& settings_;
  ParquetByteSink sink_;
  std::unique_ptr<WriterRoom> room_;
  const Compressor* compressor_ = nullptr;
  std::int64_t written_ = 0;
  ChunkEncoder encoders_[2] = {
      ChunkEncoder(settings_, compressor_for(settings_.codec), room_->encoders[0]),
      ChunkEncoder(settings_, compressor_for(settings_.codec), room_->encoders[1])};
};

}  // namespace

namespace {

std::vector<ColumnPlan> plan_table(const OrderedMap<Array>& columns, std::int64_t& num_rows) {
  std::vector<ColumnPlan> plans;
  num_rows = -1;
  for (const auto& [name, array] : columns) {
    if (num_rows >= 0 && array.size() != num_rows) {
      throw InvalidValueError("Column " + quoted_form(name) + " has " +
                              std::to_string(array.size()) + " rows, the table " +
                              std::to_string(num_rows));
    }
    num_rows = array.size();
    plans.push_back(plan_column(name, array));
  }
  num_rows = std::max<std::int64_t>(num_rows, 0);
  return plans;
}

}  // namespace

void write_parquet_stream(const OrderedMap<Array>& columns, const ParquetWriteSettings& settings,
                          const ParquetByteSink& sink) {
  std::int64_t num_rows = 0;
  const std::vector<ColumnPlan> plans = plan_table(columns, num_rows);
  FileBuilder builder(settings, sink);
  builder.finish(plans, num_rows);
}

std::vector<std::uint8_t> write_parquet_bytes(const OrderedMap<Array>& columns,
                                              const ParquetWriteSettings& settings) {
  std::vector<std::uint8_t> bytes;
  write_parquet_stream(columns, settings, [&](const std::uint8_t* data, std::size_t size) {
    bytes.insert(bytes.end(), data, data + size);
  });
  return bytes;
}

void write_parquet_table(const OrderedMap<Array>& columns, const std::filesystem::path& path,
                         const ParquetWriteSettings& settings) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!out) throw InvalidValueError("Cannot write " + path_form(path));
  write_parquet_stream(columns, settings, [&](const std::uint8_t* data, std::size_t size) {
    if (size != 0 && std::fwrite(data, 1, size, out.get()) != size) {
      throw InvalidValueError("Cannot write " + path_form(path));
    }
  });
  if (std::fclose(out.release()) != 0) throw InvalidValueError("Cannot write " + path_form(path));
}

}  // namespace Travine::parquet
