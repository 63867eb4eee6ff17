#include "travine/mat/mat_level5.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "travine/core/byte_order.h"
#include "travine/core/corrupt_data.h"
#include "travine/core/errors.h"
#include "travine/core/jobs_in_order.h"
#include "travine/core/memory.h"
#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"
#include "travine/mat/mat_inflate.h"
#include "travine/mat/mat_value.h"

namespace Travine {

namespace {

// Data element types.
enum : std::uint32_t {
  miINT8 = 1,
  miUINT8 = 2,
  miINT16 = 3,
  miUINT16 = 4,
  miINT32 = 5,
  miUINT32 = 6,
  miSINGLE = 7,
  miDOUBLE = 9,
  miINT64 = 12,
  miUINT64 = 13,
  miMATRIX = 14,
  miCOMPRESSED = 15,
  miUTF8 = 16,
  miUTF16 = 17,
  miUTF32 = 18,
};

// Array classes.
enum : std::uint32_t {
  mxCELL = 1,
  mxSTRUCT = 2,
  mxOBJECT = 3,
  mxCHAR = 4,
  mxSPARSE = 5,
  mxFUNCTION = 16,
  mxOPAQUE = 17,
};

constexpr std::size_t HEADER_BYTES = 128;
// Deflate cannot expand data by more than about 1032 to 1, so a compressed element that declares
// more is lying; this bounds what a hostile file can make us reserve.
constexpr std::size_t MAX_INFLATE_RATIO = 1032;
constexpr int MAX_DEPTH = 64;
// A sparse matrix is expanded to a dense array only up to this many bytes.
constexpr std::size_t MAX_DENSE_SPARSE_BYTES = std::size_t{256} << 20;
// Compressed variables from this size on are worth a thread, and are streamed when they hold a
// numeric array (see Level5Parser::streamed_numeric).
constexpr std::size_t LARGE_COMPRESSED_BYTES = std::size_t{1} << 20;
// Top-level elements found before they are decoded; bounds what a file of many tiny elements
// makes us hold at once.
constexpr std::size_t MAX_BATCH = 256;
// Header elements (flags, dimensions, name) of a streamed variable are read whole up to this size.
constexpr std::size_t MAX_STREAMED_HEADER_ELEMENT = std::size_t{64} << 10;
// Values converted on their way into an array (complex parts, logicals) pass through a scratch
// buffer of this size.
constexpr std::size_t SCRATCH_BYTES = std::size_t{256} << 10;

// Where the tag of the data element this thread read last begins, in the buffer being parsed: the
// place an error is reported at. A variable is parsed on one thread from start to end.
// NO_ELEMENT_YET: a compressed variable not yet inflated.
constexpr std::size_t NO_ELEMENT_YET = std::numeric_limits<std::size_t>::max();
thread_local std::size_t element_at = 0;

[[noreturn]] void fail(std::string what) { throw CorruptDataError(std::move(what), element_at); }
// A compressed variable's stream itself is at fault, not an element inside it.
[[noreturn]] void fail_inflating(std::string what) {
  throw CorruptDataError(std::move(what), NO_ELEMENT_YET);
}

// The error of one top-level variable, with its place in the file added.
CorruptDataError placed(const CorruptDataError& e, bool compressed, std::size_t variable_at) {
  std::string where;
  if (!compressed) {
    where = "at byte " + std::to_string(e.offset());
  } else if (e.offset() == NO_ELEMENT_YET) {
    where = "in the variable compressed at byte " + std::to_string(variable_at);
  } else {
    where = "at byte " + std::to_string(e.offset()) + " of the variable compressed at byte " +
            std::to_string(variable_at);
  }
  return CorruptDataError(e.detail() + " (" + where + ")", variable_at);
}

std::size_t pad8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

std::optional<DType> numeric_dtype(std::uint32_t type) {
  switch (type) {
    case miINT8:
      return DType(DTypeKind::Int8);
    case miUINT8:
      return DType(DTypeKind::UInt8);
    case miINT16:
      return DType(DTypeKind::Int16);
    case miUINT16:
      return DType(DTypeKind::UInt16);
    case miINT32:
      return DType(DTypeKind::Int32);
    case miUINT32:
      return DType(DTypeKind::UInt32);
    case miSINGLE:
      return DType(DTypeKind::Float32);
    case miDOUBLE:
      return DType(DTypeKind::Float64);
    case miINT64:
      return DType(DTypeKind::Int64);
    case miUINT64:
      return DType(DTypeKind::UInt64);
    default:
      return std::nullopt;
  }
}

// A byte buffer the parse walks: the whole file, or one inflated compressed element. Arrays may
// keep a view into a buffer with storage; out of one without (the mapped file) they are copied.
struct Buffer {
  std::shared_ptr<Storage> storage;
  const std::byte* data = nullptr;
  std::size_t size = 0;
};

// One data element: its type and where its bytes lie in the buffer.
struct Element {
  std::uint32_t type = 0;
  std::size_t offset = 0;
  std::size_t nbytes = 0;
};

class Reader {
 public:
  explicit Reader(bool swap) : swap_(swap) {}

  std::uint32_t u32(const Buffer& b, std::size_t pos) const {
    std::uint32_t v;
    std::memcpy(&v, b.data + pos, 4);
    return swap_ ? swap_bytes(v) : v;
  }

  // The element whose tag starts at `pos`; `end` bounds its container. Advances `pos`.
  Element next(const Buffer& b, std::size_t& pos, std::size_t end, bool pad = true) const {
    element_at = pos;
    if (end - pos < 8) fail("truncated data element tag");
    const std::uint32_t first = u32(b, pos);
    Element e;
    if ((first >> 16) != 0) {  // small element: type and size share the first four bytes
      e.type = first & 0xffff;
      e.nbytes = first >> 16;
      if (e.nbytes > 4) fail("small data element of " + std::to_string(e.nbytes) + " bytes");
      e.offset = pos + 4;
      pos += 8;
      return e;
    }
    e.type = first;
    e.nbytes = u32(b, pos + 4);
    e.offset = pos + 8;
    if (e.nbytes > end - e.offset) {
      fail("data element of " + std::to_string(e.nbytes) + " bytes runs past the end of its " +
           "container (" + std::to_string(end - e.offset) + " bytes left)");
    }
    pos = e.offset + (pad ? std::min(pad8(e.nbytes), end - e.offset) : e.nbytes);
    return e;
  }

  bool swap() const { return swap_; }

 private:
  bool swap_;
};

// Everything one miMATRIX element holds.
struct Matrix {
  std::string name;
  Value value;
  bool is_global = false;
  // For a summary: the text of an array streamed rather than kept (`value` then stands in).
  std::optional<std::string> summary_text;
};

class Level5Parser {
 public:
  explicit Level5Parser(bool swap) : rd_(swap) {}

  Matrix matrix(const Buffer& b, std::size_t offset, std::size_t nbytes, int depth);
  // One top-level compressed element; with `summary_preview`, a large real or integer array in it
  // is streamed for its summary text (that many elements previewed) rather than kept.
  Matrix compressed(const MappedFile& file, const Element& e,
                    std::optional<std::int64_t> summary_preview = std::nullopt);

 private:
  std::optional<Matrix> streamed_numeric(InflateStream& in, std::size_t total,
                                         std::optional<std::int64_t> summary_preview) const;
  std::vector<std::int64_t> int32_values(const Buffer& b, const Element& e) const;
  std::string name_text(const Buffer& b, const Element& e) const;
  Array numeric(const Buffer& b, const Element& e, const Shape& dims, std::int64_t count) const;
  Value numeric_matrix(const Buffer& b, std::size_t& pos, std::size_t end, const Shape& dims,
                       std::int64_t count, bool complex, bool logical) const;
  Value char_matrix(const Buffer& b, const Element& e, const Shape& dims, std::int64_t count) const;
  Value sparse_matrix(const Buffer& b, std::size_t& pos, std::size_t end, const Shape& dims,
                      bool complex, bool logical) const;
  Value fields(const Buffer& b, std::size_t& pos, std::size_t end, std::int64_t count, int depth);

  Reader rd_;
};

// Removes unit dimensions; an array of one numeric or boolean element becomes a plain scalar.
Value squeezed(const Array& a) {
  if (a.size() == 0) return Array(a.dtype(), Shape{0});
  Array s = a.squeeze();
  if (s.ndim() == 0 && (a.dtype().is_numeric() || a.dtype().is_bool())) return s.value_at(0);
  return s;
}

// Column-major strides of MATLAB dimensions.
std::vector<std::int64_t> fortran_strides(const Shape& dims) {
  std::vector<std::int64_t> strides(dims.size());
  std::int64_t step = 1;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    strides[i] = step;
    step *= std::max<std::int64_t>(dims[i], 1);
  }
  return strides;
}

std::vector<std::int64_t> Level5Parser::int32_values(const Buffer& b, const Element& e) const {
  std::vector<std::int64_t> out;
  if (e.type == miINT32 || e.type == miUINT32) {
    out.reserve(e.nbytes / 4);
    for (std::size_t k = 0; k + 4 <= e.nbytes; k += 4) {
      const std::uint32_t v = rd_.u32(b, e.offset + k);
      out.push_back(e.type == miINT32 ? static_cast<std::int32_t>(v)
                                      : static_cast<std::int64_t>(v));
    }
    return out;
  }
  fail("expected 32-bit integers, found data element type " + std::to_string(e.type));
}

std::string Level5Parser::name_text(const Buffer& b, const Element& e) const {
  std::string raw(reinterpret_cast<const char*>(b.data + e.offset), e.nbytes);
  if (const auto nul = raw.find('\0'); nul != std::string::npos) raw.resize(nul);
  return utf32_to_utf8(utf8_to_utf32(raw));
}

Array Level5Parser::numeric(const Buffer& b, const Element& e, const Shape& dims,
                            std::int64_t count) const {
  const auto dtype = numeric_dtype(e.type);
  if (!dtype) fail("numeric data stored as unknown data element type " + std::to_string(e.type));
  const std::size_t item = dtype->itemsize();
  if (static_cast<std::uint64_t>(count) > e.nbytes / item) {
    fail("array of " + std::to_string(count) + " elements holds only " + std::to_string(e.nbytes) +
         " bytes of " + dtype->name());
  }
  // Little-endian data at an aligned place in an inflated buffer is used where it lies.
  if (b.storage && !rd_.swap() && e.offset % item == 0) {
    return Array(*dtype, dims, fortran_strides(dims), static_cast<std::int64_t>(e.offset / item),
                 b.storage);
  }
  auto storage = Storage::allocate(static_cast<std::size_t>(count) * item);
  std::memcpy(storage->mutable_data(), b.data + e.offset, static_cast<std::size_t>(count) * item);
  if (rd_.swap() && item > 1) {
    for (std::int64_t k = 0; k < count; ++k) {
      std::byte* p = storage->mutable_data() + static_cast<std::size_t>(k) * item;
      std::reverse(p, p + item);
    }
  }
  return Array(*dtype, dims, fortran_strides(dims), 0, std::move(storage));
}

Value Level5Parser::numeric_matrix(const Buffer& b, std::size_t& pos, std::size_t end,
                                   const Shape& dims, std::int64_t count, bool complex,
                                   bool logical) const {
  const Element re_el = rd_.next(b, pos, end);
  const Array re = numeric(b, re_el, dims, count);
  if (complex) {
    const Element im_el = rd_.next(b, pos, end);
    const Array im = numeric(b, im_el, dims, count);
    const bool single =
        re.dtype().kind() == DTypeKind::Float32 && im.dtype().kind() == DTypeKind::Float32;
    const auto n = static_cast<std::size_t>(count);
    if (single) {
      std::vector<std::complex<float>> z(n);
      for (std::size_t k = 0; k < n; ++k) {
        z[k] = {re.data<float>()[k], im.data<float>()[k]};
      }
      return squeezed(Array(DType(DTypeKind::Complex64), dims, fortran_strides(dims), 0,
                            Storage::adopt(std::move(z))));
    }
    std::vector<std::complex<double>> z(n);
    // Element k of a column-major view sits k elements after its start.
    const Array re_flat(re.dtype(), Shape{count}, {1}, re.offset(), re.storage());
    const Array im_flat(im.dtype(), Shape{count}, {1}, im.offset(), im.storage());
    for (std::size_t k = 0; k < n; ++k) {
      z[k] = {re_flat.real_at(static_cast<std::int64_t>(k)),
              im_flat.real_at(static_cast<std::int64_t>(k))};
    }
    return squeezed(Array(DType(DTypeKind::Complex128), dims, fortran_strides(dims), 0,
                          Storage::adopt(std::move(z))));
  }
  if (logical) {
    const Array flat(re.dtype(), Shape{count}, {1}, re.offset(), re.storage());
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
      bytes[static_cast<std::size_t>(k)] = flat.real_at(k) != 0;
    const Array row = Array::from_bool_bytes(std::move(bytes), Shape{count});
    return squeezed(Array(row.dtype(), dims, fortran_strides(dims), 0, row.storage()));
  }
  return squeezed(re);
}

// Char data: UCS-2 code units, UTF-8/16/32, or single bytes (Latin-1).
std::u32string decode_chars(const Reader& rd, const Buffer& b, const Element& e) {
  std::u32string out;
  const auto* p = reinterpret_cast<const unsigned char*>(b.data + e.offset);
  auto u16 = [&](std::size_t k) {
    std::uint16_t v;
    std::memcpy(&v, p + 2 * k, 2);
    return rd.swap() ? swap_bytes(v) : v;
  };
  switch (e.type) {
    case miUTF8:
      return utf8_to_utf32(std::string_view(reinterpret_cast<const char*>(p), e.nbytes));
    case miUINT16:
    case miINT16:
      for (std::size_t k = 0; k < e.nbytes / 2; ++k) out.push_back(u16(k));
      return out;
    case miUTF16:
      for (std::size_t k = 0; k < e.nbytes / 2; ++k) {
        const char32_t u = u16(k);
        if (u >= 0xD800 && u < 0xDC00 && k + 1 < e.nbytes / 2) {
          const char32_t lo = u16(k + 1);
          if (lo >= 0xDC00 && lo < 0xE000) {
            out.push_back(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
            ++k;
            continue;
          }
        }
        out.push_back(u);
      }
      return out;
    case miUTF32:
    case miUINT32:
    case miINT32:
      for (std::size_t k = 0; k + 4 <= e.nbytes; k += 4) {
        const char32_t c = rd.u32(b, e.offset + k);
        out.push_back(c > 0x10FFFF ? 0xFFFD : c);
      }
      return out;
    case miUINT8:
    case miINT8:
      for (std::size_t k = 0; k < e.nbytes; ++k) out.push_back(p[k]);
      return out;
    default:
      fail("char data stored as data element type " + std::to_string(e.type));
  }
}

// Text shorter than its dimensions (MATLAB has written a one-character field over an empty data
// element) is completed with blanks to its declared size. Only the dimensions bound the blanks, so
// the text it becomes must fit in memory, counted with its rows' copies made on the way.
void pad_with_blanks(std::u32string& chars, std::int64_t count, std::int64_t units) {
  const auto blanks = static_cast<std::uint64_t>(count - units);
  const std::string what = "char array of " + std::to_string(count) + " characters";
  constexpr std::uint64_t BYTES_PER_CHAR = 16;
  const std::uint64_t needed = static_cast<std::uint64_t>(count) > UINT64_MAX / BYTES_PER_CHAR
                                   ? UINT64_MAX
                                   : static_cast<std::uint64_t>(count) * BYTES_PER_CHAR;
  if (needed > available_memory_bytes())
    throw OutOfMemoryError(what,
                           static_cast<std::size_t>(std::min<std::uint64_t>(needed, SIZE_MAX)));
  allocating(what, static_cast<std::size_t>(needed),
             [&] { chars.append(static_cast<std::size_t>(blanks), U' '); });
}

Value Level5Parser::char_matrix(const Buffer& b, const Element& e, const Shape& dims,
                                std::int64_t count) const {
  std::u32string chars = decode_chars(rd_, b, e);
  // Rows of text run along the second dimension; the other dimensions index the rows.
  Shape row_shape;
  std::int64_t width = 1;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    if (i == 1) {
      width = dims[i];
    } else {
      row_shape.push_back(dims[i]);
    }
  }
  if (dims.size() < 2) width = 1;
  std::vector<std::string> texts;
  if (count == 0) {
    return Array::from_texts({});
  }
  // The declared count is in UTF-16 code units: a character above U+FFFF counts twice.
  std::int64_t units = 0;
  for (const char32_t c : chars) units += c > 0xFFFF ? 2 : 1;
  if (count > units) pad_with_blanks(chars, count, units);
  if (static_cast<std::int64_t>(chars.size()) != count) {
    // Multi-byte encodings may not match the declared count; keep the text whole.
    texts.push_back(utf32_to_utf8(chars));
    return Array::from_texts(texts).reshape(Shape{});
  }
  const std::int64_t rows = count / std::max<std::int64_t>(width, 1);
  const std::int64_t d0 = dims.empty() ? 1 : dims[0];
  texts.reserve(static_cast<std::size_t>(rows));
  // Row r of the row shape (row-major over dims without the second) starts at column-major offset
  // i0 + d0 * width * rest.
  for (std::int64_t r = 0; r < rows; ++r) {
    std::int64_t rest = r;
    std::int64_t base = 0;
    std::int64_t stride = 1;
    // Convert the row-major index over row_shape into a column-major offset.
    std::vector<std::int64_t> idx(row_shape.size());
    for (std::size_t i = row_shape.size(); i-- > 0;) {
      idx[i] = rest % std::max<std::int64_t>(row_shape[i], 1);
      rest /= std::max<std::int64_t>(row_shape[i], 1);
    }
    for (std::size_t i = 0; i < row_shape.size(); ++i) {
      base += idx[i] * stride;
      stride *= (i == 0 ? std::max<std::int64_t>(row_shape[0], 1) * width
                        : std::max<std::int64_t>(row_shape[i], 1));
    }
    std::u32string row;
    row.reserve(static_cast<std::size_t>(width));
    for (std::int64_t j = 0; j < width; ++j)
      row.push_back(chars[static_cast<std::size_t>(base + j * d0)]);
    texts.push_back(utf32_to_utf8(row));
  }
  Array a = Array::from_texts(texts).reshape(row_shape);
  return a.squeeze();
}

Value Level5Parser::sparse_matrix(const Buffer& b, std::size_t& pos, std::size_t end,
                                  const Shape& dims, bool complex, bool logical) const {
  if (dims.size() != 2) fail("sparse matrix with " + std::to_string(dims.size()) + " dimensions");
  const std::int64_t m = dims[0];
  const std::int64_t n = dims[1];
  const auto ir = int32_values(b, rd_.next(b, pos, end));
  const auto jc = int32_values(b, rd_.next(b, pos, end));
  if (static_cast<std::int64_t>(jc.size()) < n + 1) fail("sparse matrix column index too short");
  Element re_el = rd_.next(b, pos, end);
  // Logical sparse data has been seen tagged as doubles while holding one byte per value.
  if (logical &&
      re_el.nbytes ==
          static_cast<std::size_t>(std::max<std::int64_t>(jc[static_cast<std::size_t>(n)], 0)) &&
      re_el.type != miUINT8 && re_el.type != miINT8) {
    re_el.type = miUINT8;
  }
  const auto re_type = numeric_dtype(re_el.type);
  if (!re_type) fail("sparse data stored as data element type " + std::to_string(re_el.type));
  const auto nnz_stored = static_cast<std::int64_t>(re_el.nbytes / re_type->itemsize());
  const Array re = numeric(b, re_el, Shape{nnz_stored}, nnz_stored);
  Array im;
  if (complex) {
    const Element im_el = rd_.next(b, pos, end);
    const auto im_type = numeric_dtype(im_el.type);
    if (!im_type) fail("sparse data stored as data element type " + std::to_string(im_el.type));
    const auto n_im = static_cast<std::int64_t>(im_el.nbytes / im_type->itemsize());
    im = numeric(b, im_el, Shape{n_im}, n_im);
  }
  DType dtype = logical   ? DType(DTypeKind::Bool)
                : complex ? DType(DTypeKind::Complex128)
                          : *re_type;
  const auto total = static_cast<unsigned __int128>(m) * static_cast<unsigned __int128>(n);
  if (total * dtype.itemsize() > MAX_DENSE_SPARSE_BYTES) {
    return OtherValue{"sparse", "sparse matrix shape=" + shape_form(dims) +
                                    " nnz=" + std::to_string(jc[static_cast<std::size_t>(n)])};
  }
  // The dense array is filled row-major: element (i, j) at i * n + j.
  Array dense(dtype, Shape{m, n});
  std::byte* out = dense.storage()->mutable_data();
  for (std::int64_t j = 0; j < n; ++j) {
    const std::int64_t lo = jc[static_cast<std::size_t>(j)];
    const std::int64_t hi = jc[static_cast<std::size_t>(j + 1)];
    if (lo < 0 || hi < lo || hi > static_cast<std::int64_t>(ir.size()) || hi > re.size() ||
        (complex && hi > im.size())) {
      fail("sparse matrix column index out of range");
    }
    for (std::int64_t k = lo; k < hi; ++k) {
      const std::int64_t i = ir[static_cast<std::size_t>(k)];
      if (i < 0 || i >= m) fail("sparse matrix row index out of range");
      const std::size_t at = static_cast<std::size_t>(i * n + j);
      if (logical) {
        reinterpret_cast<bool*>(out)[at] = re.real_at(k) != 0;
      } else if (complex) {
        reinterpret_cast<std::complex<double>*>(out)[at] = {re.real_at(k), im.real_at(k)};
      } else {
        const std::size_t item = dtype.itemsize();
        std::memcpy(out + at * item, re.storage()->data() + (re.element_offset(k)) * item, item);
      }
    }
  }
  return dense;
}

Value Level5Parser::fields(const Buffer& b, std::size_t& pos, std::size_t end, std::int64_t count,
                           int depth) {
  const auto len = int32_values(b, rd_.next(b, pos, end));
  if (len.size() != 1 || len[0] <= 0) fail("struct field name length missing");
  const Element names_el = rd_.next(b, pos, end);
  const auto width = static_cast<std::size_t>(len[0]);
  std::vector<std::string> names;
  for (std::size_t off = 0; off + width <= names_el.nbytes; off += width) {
    names.push_back(name_text(b, Element{names_el.type, names_el.offset + off, width}));
  }
  // Every field value takes at least one 8-byte tag.
  const auto needed = static_cast<unsigned __int128>(count) * names.size() * 8;
  if (needed > end - pos)
    fail("struct array of " + std::to_string(count) + " elements with " +
         std::to_string(names.size()) + " fields does not fit its element");
  // Elements of a struct array without fields take no bytes in the file, so only the memory for
  // their empty values bounds how many there can be.
  const auto item_bytes = static_cast<unsigned __int128>(count) * sizeof(Value);
  const std::string what = "struct array of " + std::to_string(count) + " elements";
  if (item_bytes > available_memory_bytes()) {
    throw OutOfMemoryError(
        what, static_cast<std::size_t>(std::min<unsigned __int128>(item_bytes, SIZE_MAX)));
  }
  Sequence items;
  allocating(what, static_cast<std::size_t>(item_bytes),
             [&] { items.reserve(static_cast<std::size_t>(count)); });
  if (names.empty()) {
    // Maps are shared and immutable, so the empty elements can all be one map.
    items.assign(static_cast<std::size_t>(count), Value(ValueMap{}));
    return count == 1 ? items.front() : Value(std::move(items));
  }
  for (std::int64_t k = 0; k < count; ++k) {
    ValueMap fields;
    for (const auto& name : names) {
      const Element el = rd_.next(b, pos, end);
      if (el.type != miMATRIX) fail("struct field is not a matrix element");
      fields.insert_or_assign(name, matrix(b, el.offset, el.nbytes, depth + 1).value);
    }
    items.emplace_back(std::move(fields));
  }
  if (count == 1) return items.front();
  return items;
}

Matrix Level5Parser::matrix(const Buffer& b, std::size_t offset, std::size_t nbytes, int depth) {
  if (depth > MAX_DEPTH) fail("cells or structs nested deeper than " + std::to_string(MAX_DEPTH));
  Matrix out;
  if (nbytes == 0) {  // an empty matrix with no sub-elements
    out.value = Array(DType(DTypeKind::Float64), Shape{0});
    return out;
  }
  const std::size_t end = offset + nbytes;
  std::size_t pos = offset;
  const Element flags_el = rd_.next(b, pos, end);
  if (flags_el.nbytes < 8) fail("array flags missing");
  const std::uint32_t flags = rd_.u32(b, flags_el.offset);
  const std::uint32_t cls = flags & 0xff;
  const bool complex = (flags & 0x800) != 0;
  out.is_global = (flags & 0x400) != 0;
  const bool logical = (flags & 0x200) != 0;

  // Opaque objects (new-style classes, strings) carry no dimensions.
  const auto dims_values =
      cls == mxOPAQUE ? std::vector<std::int64_t>{1, 1} : int32_values(b, rd_.next(b, pos, end));
  Shape dims;
  std::int64_t count = 1;
  for (const auto d : dims_values) {
    if (d < 0) fail("negative dimension " + std::to_string(d));
    dims.push_back(d);
    if (d != 0 && count > std::numeric_limits<std::int64_t>::max() / d) fail("dimensions overflow");
    count *= d;
  }
  out.name = name_text(b, rd_.next(b, pos, end));

  switch (cls) {
    case mxCELL: {
      if (static_cast<std::uint64_t>(count) > (end - pos) / 8) {
        fail("cell array of " + std::to_string(count) + " elements does not fit its element");
      }
      Sequence items;
      items.reserve(static_cast<std::size_t>(count));
      for (std::int64_t k = 0; k < count; ++k) {
        const Element el = rd_.next(b, pos, end);
        if (el.type != miMATRIX) fail("cell element is not a matrix element");
        items.push_back(matrix(b, el.offset, el.nbytes, depth + 1).value);
      }
      out.value = count == 1 ? items.front() : Value(std::move(items));
      return out;
    }
    case mxSTRUCT:
      out.value = fields(b, pos, end, count, depth);
      return out;
    case mxOBJECT: {
      rd_.next(b, pos, end);  // class name; the object is read as the struct of its fields
      out.value = fields(b, pos, end, count, depth);
      return out;
    }
    case mxCHAR:
      if (count == 0) {
        out.value = Array::from_texts({});
        return out;
      }
      out.value = char_matrix(b, rd_.next(b, pos, end), dims, count);
      return out;
    case mxSPARSE:
      out.value = sparse_matrix(b, pos, end, dims, complex, logical);
      return out;
    case mxFUNCTION:
      out.value = OtherValue{"function", "MATLAB function handle"};
      return out;
    case mxOPAQUE: {
      std::string class_name;
      if (pos < end) {
        rd_.next(b, pos, end);  // type system
        if (pos < end) class_name = name_text(b, rd_.next(b, pos, end));
      }
      out.value = OtherValue{"object", "MATLAB object of class " + quoted_form(class_name)};
      return out;
    }
    default:
      if (cls < 6 || cls > 15) fail("unknown array class " + std::to_string(cls));
      if (count == 0) {
        // The element type of an empty array is the stored one, when there is a data element.
        DType dtype(DTypeKind::Float64);
        if (pos < end) {
          std::size_t p = pos;
          if (const auto t = numeric_dtype(rd_.next(b, p, end).type)) dtype = *t;
        }
        out.value = Array(logical ? DType(DTypeKind::Bool) : dtype, Shape{0});
        return out;
      }
      out.value = numeric_matrix(b, pos, end, dims, count, complex, logical);
      return out;
  }
}

// Inflates the whole of a compressed element whose content declares `total` bytes into a buffer
// of exactly that size: a stream that would inflate further fails.
Buffer inflate_whole(const MappedFile& file, const Element& e, std::size_t total) {
  auto storage = Storage::allocate(total);
  thread_local std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> dec(
      libdeflate_alloc_decompressor(), libdeflate_free_decompressor);
  if (!dec) throw std::bad_alloc();
  std::size_t in_used = 0;
  std::size_t out_size = 0;
  const auto result =
      libdeflate_zlib_decompress_ex(dec.get(), file.data() + e.offset, e.nbytes,
                                    storage->mutable_data(), total, &in_used, &out_size);
  if (result == LIBDEFLATE_INSUFFICIENT_SPACE) {
    fail_inflating("compressed variable inflates past its declared " + std::to_string(total - 8) +
                   " bytes");
  }
  if (result != LIBDEFLATE_SUCCESS)
    fail_inflating("compressed variable is corrupt (bad zlib data or checksum)");
  if (out_size != total) {
    fail_inflating("compressed variable inflates to " + std::to_string(out_size) +
                   " bytes, not the declared " + std::to_string(total));
  }
  return Buffer{storage, storage->data(), total};
}

// Streams `count` values of `dtype` through a scratch buffer, handing each to put(k, value).
template <typename Put>
bool stream_values(InflateStream& in, DType dtype, std::size_t count, Put&& put) {
  const std::size_t item = dtype.itemsize();
  std::vector<std::byte> scratch(std::min(count * item, SCRATCH_BYTES) / item * item);
  const std::size_t per_chunk = scratch.size() / item;
  for (std::size_t done = 0; done < count;) {
    const std::size_t n = std::min(per_chunk, count - done);
    if (!in.read(scratch.data(), n * item)) return false;
    visit_dtype(dtype, [&](auto tag) {
      using T = typename decltype(tag)::type;
      if constexpr (std::is_arithmetic_v<T>) {
        for (std::size_t k = 0; k < n; ++k) {
          T v;
          std::memcpy(&v, scratch.data() + k * item, item);
          put(done + k, v);
        }
      }
    });
    done += n;
  }
  return true;
}

// Elements of a streamed summary pass through a buffer of this size, small enough to stay in the
// cache between being inflated and being scanned.
constexpr std::size_t SUMMARY_CHUNK_BYTES = std::size_t{256} << 10;

// The summary text of an integer or real array of `count` elements and MATLAB dimensions `dims`,
// streamed from `in` through a small buffer: the extremes are folded as the elements pass and only
// the previewed elements are kept, so the text is _format_mat_value's without the array ever being
// held. Nullopt when the stream ends or fails first.
std::optional<std::string> streamed_summary_text(InflateStream& in, DType dtype, const Shape& dims,
                                                 std::size_t count, std::int64_t max_preview) {
  // The array as the reader would return it: squeezed, in MATLAB's column-major order.
  const Array layout = Array(dtype, dims, fortran_strides(dims), 0, nullptr).squeeze();
  const Shape& shape = layout.shape();
  const std::vector<std::int64_t>& strides = layout.strides();
  // Where the previewed elements (row-major order) lie in the stream, in stream order.
  const std::int64_t shown = _mat_preview_count(static_cast<std::int64_t>(count), max_preview);
  std::vector<std::pair<std::int64_t, std::int64_t>> wanted;  // (stream index, preview index)
  wanted.reserve(static_cast<std::size_t>(shown));
  for (std::int64_t k = 0; k < shown; ++k) {
    std::int64_t rest = k;
    std::int64_t at = 0;
    for (std::size_t j = shape.size(); j-- > 0;) {
      at += rest % shape[j] * strides[j];
      rest /= shape[j];
    }
    wanted.emplace_back(at, k);
  }
  std::sort(wanted.begin(), wanted.end());
  // The row-major place of the element at stream index `at`.
  const auto row_major = [&](std::int64_t at) {
    std::int64_t r = 0;
    for (std::size_t j = 0; j < shape.size(); ++j) r = r * shape[j] + at / strides[j] % shape[j];
    return r;
  };
  std::optional<std::string> text;
  visit_dtype(dtype, [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      std::vector<T> chunk(std::min(count, SUMMARY_CHUNK_BYTES / sizeof(T)));
      std::vector<T> previewed(static_cast<std::size_t>(shown));
      std::optional<std::pair<T, T>> range;
      // Of equal extremes the first in row-major order is shown, which tells for -0 and 0.
      std::int64_t first_zero_at = -1;
      T first_zero{};
      std::size_t next_wanted = 0;
      for (std::size_t done = 0; done < count;) {
        const std::size_t m = std::min(chunk.size(), count - done);
        if (!in.read(reinterpret_cast<std::byte*>(chunk.data()), m * sizeof(T))) return;
        if (const auto r = _mat_block_range(chunk.data(), static_cast<std::int64_t>(m))) {
          range = range ? std::pair{std::min(range->first, r->first),
                                    std::max(range->second, r->second)}
                        : *r;
        }
        for (; next_wanted < wanted.size() &&
               static_cast<std::size_t>(wanted[next_wanted].first) < done + m;
             ++next_wanted) {
          previewed[static_cast<std::size_t>(wanted[next_wanted].second)] =
              chunk[static_cast<std::size_t>(wanted[next_wanted].first) - done];
        }
        if constexpr (std::is_floating_point_v<T>) {
          for (std::size_t k = 0; k < m; ++k) {
            if (chunk[k] != 0) continue;
            const std::int64_t r = row_major(static_cast<std::int64_t>(done + k));
            if (first_zero_at < 0 || r < first_zero_at) {
              first_zero_at = r;
              first_zero = chunk[k];
            }
          }
        }
        done += m;
      }
      MatArrayExtremes extremes{true, std::nullopt};
      if (range) {
        extremes.range = {static_cast<double>(range->first), static_cast<double>(range->second)};
        if constexpr (std::is_floating_point_v<T>) {
          if (range->first == 0) extremes.range->first = static_cast<double>(first_zero);
          if (range->second == 0) extremes.range->second = static_cast<double>(first_zero);
        }
      }
      const Array first = Array::from_vector(std::move(previewed));
      text = _format_mat_array(
          dtype, shape, [&](std::int64_t k) { return first.value_at(k); }, extremes, max_preview);
    }
  });
  return text;
}

}  // namespace

// The general way inflates a variable whole and parses the buffer. A large variable holding one
// numeric array in the machine's byte order, the common case, is instead streamed: its header is
// read piece by piece, then its values go straight into storage of the array's exact size (through
// a scratch buffer when they need converting: complex parts, logicals), and the compressed pages
// are released behind the stream. The result is the same. Any doubt (another class, an odd
// element, a damaged stream, too little memory) leaves the variable to the general way, whose
// errors are the ones reported.
Matrix Level5Parser::compressed(const MappedFile& file, const Element& e,
                                std::optional<std::int64_t> summary_preview) {
  unsigned char head[8];
  z_stream zs{};
  if (inflateInit(&zs) != Z_OK) fail_inflating("cannot start zlib");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(file.data() + e.offset));
  zs.avail_in =
      static_cast<uInt>(std::min<std::size_t>(e.nbytes, std::numeric_limits<uInt>::max()));
  zs.next_out = head;
  zs.avail_out = 8;
  const int rc = inflate(&zs, Z_SYNC_FLUSH);
  inflateEnd(&zs);
  if ((rc != Z_OK && rc != Z_STREAM_END) || zs.avail_out != 0) {
    fail_inflating("compressed variable does not inflate (zlib: " +
                   std::string(zs.msg ? zs.msg : "short data") + ")");
  }
  const Buffer head_buf{nullptr, reinterpret_cast<const std::byte*>(head), 8};
  const std::uint32_t first = rd_.u32(head_buf, 0);
  const std::uint32_t inner = (first >> 16) != 0 ? (first >> 16) : rd_.u32(head_buf, 4);
  const std::size_t total = 8 + static_cast<std::size_t>(inner);
  if (total > e.nbytes * MAX_INFLATE_RATIO + 1024) {
    fail_inflating("compressed variable of " + std::to_string(e.nbytes) + " bytes declares " +
                   std::to_string(inner) + " bytes of content");
  }
  if (e.nbytes >= LARGE_COMPRESSED_BYTES && first == miMATRIX) {
    try {
      InflateStream in(file, e.offset, e.nbytes);
      if (in.skip(8)) {
        if (auto m = streamed_numeric(in, total, summary_preview)) return std::move(*m);
      }
    } catch (...) {
      // Left to the general way below.
    }
  }
  const Buffer whole = inflate_whole(file, e, total);
  std::size_t pos = 0;
  const Element me = rd_.next(whole, pos, whole.size);
  if (me.type != miMATRIX)
    fail("compressed element holds data element type " + std::to_string(me.type));
  return matrix(whole, me.offset, me.nbytes, 0);
}

std::optional<Matrix> Level5Parser::streamed_numeric(
    InflateStream& in, std::size_t total, std::optional<std::int64_t> summary_preview) const {
  if (rd_.swap()) return std::nullopt;
  // Positions count inflated bytes; the matrix tag, bytes [0, 8), is read. Each header element is
  // read whole into `bytes`, its offsets relative to its own tag.
  std::size_t pos = 8;
  const auto element = [&](std::vector<std::byte>& bytes,
                           bool with_data) -> std::optional<Element> {
    bytes.resize(8);
    if (!in.read(bytes.data(), 8)) return std::nullopt;
    const Buffer tag{nullptr, bytes.data(), 8};
    std::size_t next = 0;
    const Element el = rd_.next(tag, next, total - pos);
    if (el.offset != 8) {  // a small element, its bytes inside the tag
      if (with_data) return std::nullopt;
      pos += 8;
      return el;
    }
    pos += 8;
    if (with_data) return el;
    const std::size_t padded = next - 8;
    if (padded > MAX_STREAMED_HEADER_ELEMENT) return std::nullopt;
    bytes.resize(8 + padded);
    if (!in.read(bytes.data() + 8, padded)) return std::nullopt;
    pos += padded;
    return el;
  };
  std::vector<std::byte> bytes;
  const auto flags_el = element(bytes, false);
  if (!flags_el || flags_el->nbytes < 8) return std::nullopt;
  const std::uint32_t flags =
      rd_.u32(Buffer{nullptr, bytes.data(), bytes.size()}, flags_el->offset);
  const std::uint32_t cls = flags & 0xff;
  if (cls < 6 || cls > 15) return std::nullopt;  // not a numeric class
  Matrix out;
  const bool complex = (flags & 0x800) != 0;
  out.is_global = (flags & 0x400) != 0;
  const bool logical = (flags & 0x200) != 0;

  const auto dims_el = element(bytes, false);
  if (!dims_el) return std::nullopt;
  Shape dims;
  std::int64_t count = 1;
  for (const auto d : int32_values(Buffer{nullptr, bytes.data(), bytes.size()}, *dims_el)) {
    if (d < 0 || (d != 0 && count > std::numeric_limits<std::int64_t>::max() / d))
      return std::nullopt;
    dims.push_back(d);
    count *= d;
  }
  if (count == 0) return std::nullopt;
  const auto name_el = element(bytes, false);
  if (!name_el) return std::nullopt;
  out.name = name_text(Buffer{nullptr, bytes.data(), bytes.size()}, *name_el);

  // One data element (real parts, or all values) at `pos`, checked as numeric() checks it.
  const auto data_element = [&](Element& el, DType& dtype) {
    const std::size_t at = pos;
    const auto tag = element(bytes, true);
    if (!tag) return false;
    const auto type = numeric_dtype(tag->type);
    if (!type || static_cast<std::uint64_t>(count) > tag->nbytes / type->itemsize()) return false;
    el = Element{tag->type, at + 8, tag->nbytes};
    dtype = *type;
    return true;
  };
  // Skips what is left of `el` after its first `used` bytes, up to where the next element starts.
  const auto skip_rest = [&](const Element& el, std::size_t used) {
    const std::size_t next = el.offset + std::min(pad8(el.nbytes), total - el.offset);
    const bool ok = in.skip(next - el.offset - used);
    pos = next;
    return ok;
  };
  const auto n = static_cast<std::size_t>(count);
  Element re_el;
  DType re_type;
  if (!data_element(re_el, re_type)) return std::nullopt;
  // The parts of a complex array are interleaved in single precision when both are stored so,
  // else in double; logicals are one byte each.
  if (summary_preview && !complex && !logical && n > 1) {
    auto text = streamed_summary_text(in, re_type, dims, n, *summary_preview);
    if (!text || !skip_rest(re_el, n * re_type.itemsize())) return std::nullopt;
    if (!in.skip(total - pos) || !in.ends_here()) return std::nullopt;
    // Every element of the stand-in is its one stored element.
    out.value = squeezed(Array(re_type, dims, std::vector<std::int64_t>(dims.size(), 0), 0,
                               Storage::allocate(re_type.itemsize())));
    out.summary_text = std::move(text);
    return out;
  }
  const bool single = re_type.kind() == DTypeKind::Float32;
  const DType dtype = complex   ? DType(single ? DTypeKind::Complex64 : DTypeKind::Complex128)
                      : logical ? DType(DTypeKind::Bool)
                                : re_type;
  auto storage = Storage::allocate(n * dtype.itemsize());
  std::byte* values = storage->mutable_data();
  const auto put_part = [&](std::size_t part) {
    return [=](std::size_t k, auto v) {
      if (single) {
        reinterpret_cast<float*>(values)[2 * k + part] = static_cast<float>(v);
      } else {
        reinterpret_cast<double*>(values)[2 * k + part] = static_cast<double>(v);
      }
    };
  };
  const auto put_logical = [=](std::size_t k, auto v) {
    reinterpret_cast<std::uint8_t*>(values)[k] = static_cast<double>(v) != 0;
  };
  const bool read = complex   ? stream_values(in, re_type, n, put_part(0))
                    : logical ? stream_values(in, re_type, n, put_logical)
                              : in.read(values, storage->nbytes());
  if (!read || !skip_rest(re_el, n * re_type.itemsize())) return std::nullopt;
  if (complex) {
    Element im_el;
    DType im_type;
    if (!data_element(im_el, im_type)) return std::nullopt;
    if (single != (im_type.kind() == DTypeKind::Float32)) return std::nullopt;
    if (!stream_values(in, im_type, n, put_part(1)) || !skip_rest(im_el, n * im_type.itemsize())) {
      return std::nullopt;
    }
  }
  if (!in.skip(total - pos) || !in.ends_here()) return std::nullopt;
  out.value = squeezed(Array(dtype, dims, fortran_strides(dims), 0, std::move(storage)));
  return out;
}

bool is_level5_mat(const std::byte* data, std::size_t size) {
  if (size < HEADER_BYTES) return false;
  const auto c126 = static_cast<char>(data[126]);
  const auto c127 = static_cast<char>(data[127]);
  return (c126 == 'I' && c127 == 'M') || (c126 == 'M' && c127 == 'I');
}

namespace {

// read_level5_mat, or with `summary_preview` read_level5_mat_for_summary into `summary`.
ClassicMatContents read_level5(const MappedFile& file, std::optional<std::int64_t> summary_preview,
                               Level5Summary* summary) {
  const std::byte* data = file.data();
  const std::size_t size = file.size();
  const bool little = static_cast<char>(data[126]) == 'I';
  const bool swap = little != (std::endian::native == std::endian::little);
  Level5Parser parser(swap);
  Reader rd(swap);
  ClassicMatContents out;

  // The header text runs to the first NUL within its 116 bytes, trailing spaces dropped.
  std::string header(reinterpret_cast<const char*>(data), 116);
  if (const auto nul = header.find('\0'); nul != std::string::npos) header.resize(nul);
  while (!header.empty() && header.back() == ' ') header.pop_back();
  std::string latin1;
  for (unsigned char c : header) append_utf8(latin1, c);
  std::uint64_t subsys = 0;
  std::memcpy(&subsys, data + 116, 8);
  if (swap) subsys = swap_bytes(subsys);

  // The top-level elements are taken a batch at a time: found first, then decoded, on two
  // threads when several large compressed ones make that worth it. Each keeps its result or its
  // error; taken in file order, the first error is the one a reading in order would have met.
  const Buffer whole{nullptr, data, size};
  struct Variable {
    std::size_t start = 0;
    Element element;
    Matrix matrix;
    std::exception_ptr error;
  };
  std::vector<std::string> globals;
  try {
    std::size_t pos = HEADER_BYTES;
    std::vector<Variable> batch;
    while (size - pos >= 8) {
      batch.clear();
      std::exception_ptr scan_error;
      std::size_t large = 0;
      try {
        while (batch.size() < MAX_BATCH && size - pos >= 8) {
          const std::size_t start = pos;
          const Element e = rd.next(whole, pos, size, false);
          if (e.type == miMATRIX) {
            pos = e.offset + std::min(pad8(e.nbytes), size - e.offset);
          } else if (e.type != miCOMPRESSED) {
            fail("top-level data element of type " + std::to_string(e.type) + " is not a variable");
          }
          if (e.type == miCOMPRESSED && e.nbytes >= LARGE_COMPRESSED_BYTES) ++large;
          batch.push_back(Variable{start, e, {}, nullptr});
        }
      } catch (const CorruptDataError& e) {
        scan_error = std::make_exception_ptr(placed(e, false, e.offset()));
      } catch (...) {
        scan_error = std::current_exception();
      }
      run_jobs_in_order(
          batch.size(), large >= 2 && std::thread::hardware_concurrency() > 1, [&](std::size_t k) {
            Variable& v = batch[k];
            const bool compressed = v.element.type == miCOMPRESSED;
            element_at = compressed ? NO_ELEMENT_YET : v.start;
            try {
              // The function workspace is kept whole even for a summary: it is shown as metadata.
              const bool workspace = subsys != 0 && v.start == subsys;
              v.matrix = v.element.type == miCOMPRESSED
                             ? parser.compressed(file, v.element,
                                                 workspace ? std::nullopt : summary_preview)
                             : parser.matrix(whole, v.element.offset, v.element.nbytes, 0);
            } catch (const CorruptDataError& e) {
              v.error = std::make_exception_ptr(placed(e, compressed, v.start));
            } catch (...) {
              v.error = std::current_exception();
            }
            // Its bytes are read: their pages need not stay in this process.
            file.release(v.start, v.element.offset + v.element.nbytes - v.start);
            return !v.error;
          });
      for (Variable& v : batch) {
        if (v.error) std::rethrow_exception(v.error);
        Matrix& m = v.matrix;
        // The subsystem data (function workspace, class definitions) is not a user variable.
        if (subsys != 0 && v.start == subsys) {
          out.meta.insert_or_assign("__function_workspace__", m.value);
          continue;
        }
        if (m.is_global) globals.push_back(m.name);
        if (summary != nullptr) {
          // A later variable of the same name replaces an earlier one, and its text.
          if (m.summary_text) {
            summary->texts.insert_or_assign(m.name, std::move(*m.summary_text));
          } else {
            summary->texts.erase(m.name);
          }
        }
        out.variables.insert_or_assign(m.name, std::move(m.value));
      }
      if (scan_error) std::rethrow_exception(scan_error);
    }
  } catch (const CorruptDataError& e) {
    throw InvalidValueError("Malformed MAT-file: " + e.detail());
  } catch (const std::bad_alloc&) {
    throw InvalidValueError("Malformed MAT-file: not enough memory for its declared contents");
  }
  ValueMap meta;
  meta.insert_or_assign("__header__", latin1);
  meta.insert_or_assign("__version__", "1.0");
  Sequence g;
  for (auto& name : globals) g.emplace_back(name);
  meta.insert_or_assign("__globals__", std::move(g));
  for (auto& [k, v] : out.meta) meta.insert_or_assign(k, v);
  out.meta = std::move(meta);
  return out;
}

}  // namespace

ClassicMatContents read_level5_mat(const MappedFile& file) {
  return read_level5(file, std::nullopt, nullptr);
}

Level5Summary read_level5_mat_for_summary(const MappedFile& file, std::int64_t max_preview) {
  Level5Summary summary;
  summary.contents = read_level5(file, max_preview, &summary);
  return summary;
}

}  // namespace Travine
