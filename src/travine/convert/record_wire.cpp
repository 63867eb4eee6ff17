/*
 * Turns tables, arrays, values and MAT records into a flat run of bytes and back. Tables, texts
 * and records carry no mark of what they are, so the reader has to call its methods in the order
 * in which the writer called its own. Values and arrays can hold each other, and the methods for
 * them recurse into one another on both sides. The reader moves a single position forward through
 * bytes it does not own, which must outlive it.
 */
#include "travine/convert/record_wire.h"

#include <cstring>

#include "travine/core/errors.h"
#include "travine/core/storage.h"

namespace Travine {

namespace {

constexpr int MAX_DEPTH = 512;

// Being noreturn, it can stand as the last statement of value() in place of a return.
[[noreturn]] void malformed() { throw StateError("Malformed reply of a worker process"); }

// The storage elements an array's view reaches: from `first` on, `count` of them.
struct Span {
  std::int64_t first = 0;
  std::int64_t count = 0;
};

// Adds up the lowest and highest element each dimension can reach. Shape {3} with stride -2 and
// offset 4 reaches 4, 2 and 0: low is 0, high is 4, and the span is 5 elements from 0, gaps
// included. An empty array leaves early, because a dimension of 0 would give a reach of -1 stride.
Span span_of(const Array& array) {
  if (array.size() == 0) return {};
  std::int64_t low = array.offset(), high = array.offset();
  for (std::size_t d = 0; d < array.shape().size(); ++d) {
    const std::int64_t reach = (array.shape()[d] - 1) * array.strides()[d];
    (reach < 0 ? low : high) += reach;
  }
  return {low, high - low + 1};
}

}  // namespace

void WireWriter::put_raw(const void* data, std::size_t size) {
  bytes_.append(static_cast<const char*>(data), size);
}

void WireWriter::put_u64(std::uint64_t v) { put_raw(&v, sizeof v); }

void WireWriter::put_text(std::string_view text) {
  put_u64(text.size());
  put_raw(text.data(), text.size());
}

// The kind goes ahead of the payload, and value() chooses its branch by it; Absent is the kind
// alone. A new kind needs a case on both sides, with its fields in the same order.
void WireWriter::put_value(const Value& value) {
  put_u64(static_cast<std::uint64_t>(value.kind()));
  switch (value.kind()) {
    case Value::Kind::Absent:
      return;
    case Value::Kind::Bool:
      return put_u64(value.as_bool() ? 1 : 0);
    case Value::Kind::Int:
      return put_u64(static_cast<std::uint64_t>(value.as_int()));
    case Value::Kind::UInt:
      return put_u64(value.as_uint());
    case Value::Kind::Real: {
      const double v = value.as_real();
      return put_raw(&v, sizeof v);
    }
    case Value::Kind::Complex: {
      const std::complex<double> v = value.as_complex();
      return put_raw(&v, sizeof v);
    }
    case Value::Kind::Text:
      return put_text(value.as_text());
    case Value::Kind::Bytes:
      return put_text(value.as_bytes().data);
    case Value::Kind::Timestamp:
      put_u64(static_cast<std::uint64_t>(value.as_timestamp().ns));
      return put_text(value.as_timestamp().zone);
    case Value::Kind::Array:
      return put_array(value.as_array());
    case Value::Kind::Sequence:
      put_u64(value.as_sequence().size());
      for (const Value& item : value.as_sequence()) put_value(item);
      return;
    case Value::Kind::Map:
      put_u64(value.as_map().size());
      for (const auto& [key, item] : value.as_map()) {
        put_text(key);
        put_value(item);
      }
      return;
    case Value::Kind::Other:
      put_text(value.as_other().type_name);
      return put_text(value.as_other().text);
  }
}

// Sends the strides unchanged together with the whole span they step over, so a view of a large
// array costs only the stretch it reaches.
void WireWriter::put_array(const Array& array) {
  put_u64(static_cast<std::uint64_t>(array.dtype().kind()));
  put_u64(array.dtype().width());
  put_u64(array.shape().size());
  for (std::int64_t n : array.shape()) put_u64(static_cast<std::uint64_t>(n));
  for (std::int64_t s : array.strides()) put_u64(static_cast<std::uint64_t>(s));
  const Span span = span_of(array);
  // The offset is rebased to the start of the span, since the receiver's storage begins there:
  // offset 10 in a span from 8 is sent as 2.
  put_u64(static_cast<std::uint64_t>(array.offset() - span.first));
  put_u64(static_cast<std::uint64_t>(span.count));
  if (span.count == 0) return;
  // Object elements are Value objects, which cannot travel as raw memory, so each is written out
  // in full.
  if (array.dtype().is_object()) {
    const Value* values = reinterpret_cast<const Value*>(array.storage()->data()) + span.first;
    for (std::int64_t k = 0; k < span.count; ++k) put_value(values[k]);
    return;
  }
  const std::size_t item = array.dtype().itemsize();
  put_raw(array.storage()->data() + static_cast<std::size_t>(span.first) * item,
          static_cast<std::size_t>(span.count) * item);
}

void WireWriter::put_table(const OrderedMap<Array>& table) {
  put_u64(table.size());
  for (const auto& [name, column] : table) {
    put_text(name);
    put_array(column);
  }
}

void WireWriter::put_mat_file(const MatFile& file) {
  put_text(file.path.string());
  put_text(file.format);
  put_value(Value(file.variables));
  put_value(Value(file.meta));
}

// The position never passes the end, so the subtraction cannot wrap; adding `size` to the position
// instead could overflow for a huge length.
const char* WireReader::take(std::size_t size) {
  if (size > bytes_.size() - pos_) malformed();
  const char* p = bytes_.data() + pos_;
  pos_ += size;
  return p;
}

// Copies instead of casting the pointer because numbers may lie unaligned: after a text of 3 bytes
// the next one starts 11 bytes further on.
template <typename T>
T WireReader::raw() {
  T v;
  std::memcpy(&v, take(sizeof v), sizeof v);
  return v;
}

std::uint64_t WireReader::u64() { return raw<std::uint64_t>(); }

std::string WireReader::text() {
  const std::uint64_t size = u64();
  if (size > bytes_.size() - pos_) malformed();
  return std::string(take(size), size);
}

// Each nested value, also one inside an object array, adds a level, and the 513th is refused
// before the recursion can exhaust the stack. Leave takes the level off again on every return and
// on an exception.
Value WireReader::value() {
  if (++depth_ > MAX_DEPTH) malformed();
  struct Leave {
    int& depth;
    ~Leave() { --depth; }
  } leave{depth_};
  const std::uint64_t kind = u64();
  switch (static_cast<Value::Kind>(kind)) {
    case Value::Kind::Absent:
      return Value();
    case Value::Kind::Bool:
      return Value(u64() != 0);
    case Value::Kind::Int:
      return Value(static_cast<std::int64_t>(u64()));
    case Value::Kind::UInt:
      return Value(u64());
    case Value::Kind::Real:
      return Value(raw<double>());
    case Value::Kind::Complex:
      return Value(raw<std::complex<double>>());
    case Value::Kind::Text:
      return Value(text());
    case Value::Kind::Bytes:
      return Value(Bytes{text()});
    case Value::Kind::Timestamp: {
      const auto ns = static_cast<std::int64_t>(u64());
      return Value(Timestamp{ns, text()});
    }
    case Value::Kind::Array:
      return Value(array());
    case Value::Kind::Sequence: {
      const std::uint64_t n = u64();
      // An item takes at least the 8 bytes of its kind, so a count above the bytes left cannot be
      // true; it is refused before reserve() asks for the memory.
      if (n > bytes_.size() - pos_) malformed();
      Sequence items;
      items.reserve(n);
      for (std::uint64_t k = 0; k < n; ++k) items.push_back(value());
      return Value(std::move(items));
    }
    case Value::Kind::Map: {
      const std::uint64_t n = u64();
      if (n > bytes_.size() - pos_) malformed();
      ValueMap items;
      items.reserve(n);
      for (std::uint64_t k = 0; k < n; ++k) {
        // The key is read in a statement of its own because the order in which function arguments
        // are evaluated is not fixed.
        std::string key = text();
        items.insert_or_assign(std::move(key), value());
      }
      return Value(std::move(items));
    }
    case Value::Kind::Other: {
      std::string type_name = text();
      return Value(OtherValue{std::move(type_name), text()});
    }
  }
  // Reached when the kind matches none of the cases.
  malformed();
}

Array WireReader::array() {
  const std::uint64_t kind = u64();
  const std::uint64_t width = u64();
  // Checked before the casts below, which would cut a larger width down to 32 bits.
  if (kind > static_cast<std::uint64_t>(DTypeKind::Bytes) || width > UINT32_MAX) malformed();
  const DType dtype(static_cast<DTypeKind>(kind), static_cast<std::uint32_t>(width));
  const std::uint64_t ndim = u64();
  if (ndim > 64) malformed();
  Shape shape(ndim);
  std::vector<std::int64_t> strides(ndim);
  for (auto& n : shape) n = static_cast<std::int64_t>(u64());
  for (auto& s : strides) s = static_cast<std::int64_t>(u64());
  const auto offset = static_cast<std::int64_t>(u64());
  const std::uint64_t count = u64();
  if (count > bytes_.size() - pos_) malformed();
  // Without elements the strides and the offset mean nothing, so they are dropped and the array is
  // built from its type and shape.
  if (count == 0) {
    for (std::int64_t n : shape) {
      if (n < 0) malformed();
    }
    return Array(dtype, shape);
  }
  std::shared_ptr<Storage> storage;
  if (dtype.is_object()) {
    storage = Storage::allocate_objects(count);
    Value* values = reinterpret_cast<Value*>(storage->mutable_data());
    for (std::uint64_t k = 0; k < count; ++k) values[k] = value();
  } else {
    const std::size_t item = dtype.itemsize();
    // Dividing the bytes left avoids an overflow in count * item: with 100 bytes left and items of
    // 8, at most 12 elements pass.
    if (item == 0 || count > (bytes_.size() - pos_) / item) malformed();
    storage = Storage::allocate(count * item);
    std::memcpy(storage->mutable_data(), take(count * item), count * item);
  }
  // The view must stay within what came.
  std::int64_t low = offset, high = offset;
  for (std::size_t d = 0; d < ndim; ++d) {
    // Elements did arrive, so a dimension of zero or less contradicts the count.
    if (shape[d] <= 0) malformed();
    const std::int64_t reach = (shape[d] - 1) * strides[d];
    (reach < 0 ? low : high) += reach;
  }
  if (low < 0 || high >= static_cast<std::int64_t>(count)) malformed();
  return Array(dtype, std::move(shape), std::move(strides), offset, std::move(storage));
}

// Mirrors put_table: a count, then name and array in turn. A repeated name keeps the later array.
OrderedMap<Array> WireReader::table() {
  const std::uint64_t n = u64();
  if (n > bytes_.size() - pos_) malformed();
  OrderedMap<Array> table;
  table.reserve(n);
  for (std::uint64_t k = 0; k < n; ++k) {
    std::string name = text();
    table.insert_or_assign(std::move(name), array());
  }
  return table;
}

// Both maps travel as ordinary values, so their kind has to be checked before as_map().
MatFile WireReader::mat_file() {
  MatFile file;
  file.path = text();
  file.format = text();
  Value variables = value();
  Value meta = value();
  if (!variables.is_map() || !meta.is_map()) malformed();
  file.variables = variables.as_map();
  file.meta = meta.as_map();
  return file;
}

}  // namespace Travine
