/*
 * Implements arrays as views on shared storage: a shape, one stride per dimension and an offset,
 * all counted in elements rather than bytes. Transposing, taking an index and squeezing only
 * compute a new view on the same storage. Reshaping needs the elements in row-major order without
 * gaps, so it copies them first when the view is laid out otherwise. Element access takes a flat
 * row-major index, which element_offset turns into a position in the storage.
 */
#include "travine/core/array.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "travine/core/utf8.h"
#include "travine/core/value.h"

namespace Travine {

// A shape without dimensions gives 1, the single element of a scalar; a dimension of 0 makes the
// size 0.
std::int64_t shape_size(const Shape& shape) {
  std::int64_t n = 1;
  for (std::int64_t d : shape) n *= d;
  return n;
}

// Row-major strides, built from the last dimension: {2, 3, 4} gives {12, 4, 1}. A dimension of 0
// counts as 1 here, so {2, 0, 3} gives {3, 3, 1} and no stride becomes 0.
std::vector<std::int64_t> contiguous_strides(const Shape& shape) {
  std::vector<std::int64_t> strides(shape.size(), 1);
  std::int64_t step = 1;
  for (std::size_t i = shape.size(); i-- > 0;) {
    strides[i] = step;
    step *= std::max<std::int64_t>(shape[i], 1);
  }
  return strides;
}

namespace {

// Object elements are C++ values that must be constructed and destroyed, so their storage is sized
// by count and not by bytes.
std::shared_ptr<Storage> allocate_for(DType dtype, std::int64_t count) {
  if (dtype.is_object()) return Storage::allocate_objects(static_cast<std::size_t>(count));
  return Storage::allocate(static_cast<std::size_t>(count) * dtype.itemsize());
}

void check_shape(const Shape& shape) {
  for (std::int64_t d : shape) {
    if (d < 0) throw InvalidValueError("negative dimensions are not allowed");
  }
}

}  // namespace

Array::Array() : Array(DType(DTypeKind::Float64), Shape{0}) {}

Array::Array(DType dtype, Shape shape) : dtype_(dtype), shape_(std::move(shape)) {
  // Each dimension is tested before the size is computed, since the product alone could hide the
  // error: {-2, -3} would give 6.
  check_shape(shape_);
  strides_ = contiguous_strides(shape_);
  size_ = shape_size(shape_);
  storage_ = allocate_for(dtype_, size_);
}

// Builds a view on existing storage. Only the shape and the number of strides are checked, so the
// caller must choose offset and strides that keep every element inside the storage.
Array::Array(DType dtype, Shape shape, std::vector<std::int64_t> strides, std::int64_t offset,
             std::shared_ptr<Storage> storage)
    : dtype_(dtype),
      shape_(std::move(shape)),
      strides_(std::move(strides)),
      offset_(offset),
      storage_(std::move(storage)) {
  check_shape(shape_);
  if (strides_.size() != shape_.size()) throw InvalidValueError("strides do not match the shape");
  size_ = shape_size(shape_);
}

Array Array::from_bool_bytes(std::vector<std::uint8_t> values, Shape shape) {
  // Any non-zero byte becomes 1, so that the cells are valid as booleans once the element type is
  // switched from bytes to Bool below.
  for (auto& b : values) b = b != 0;
  Array a = from_vector(std::move(values), std::move(shape));
  a.dtype_ = DType(DTypeKind::Bool);
  return a;
}

// All cells share the width of the longest text in code points, at least 1. For "ab" and "wxyz"
// the width is 4 and the second text starts at character 4; text_at takes trailing zero characters
// of a cell as padding.
Array Array::from_texts(const std::vector<std::string>& texts) {
  std::vector<std::u32string> decoded;
  decoded.reserve(texts.size());
  std::size_t width = 1;
  for (const auto& t : texts) {
    decoded.push_back(utf8_to_utf32(t));
    width = std::max(width, decoded.back().size());
  }
  Array a(DType(DTypeKind::Unicode, static_cast<std::uint32_t>(width)),
          Shape{static_cast<std::int64_t>(texts.size())});
  auto* out = reinterpret_cast<char32_t*>(a.storage_->mutable_data());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    std::copy(decoded[i].begin(), decoded[i].end(), out + i * width);
  }
  return a;
}

Array Array::from_values(std::vector<Value> values) { return from_vector(std::move(values)); }

// Tests for row-major order without gaps; the offset plays no part. Shape {2, 3} with strides {3,
// 1} passes, its transpose {3, 2} with {1, 3} does not.
bool Array::is_contiguous() const noexcept {
  std::int64_t expected = 1;
  for (std::size_t i = shape_.size(); i-- > 0;) {
    // The only index along such a dimension is 0, so its stride has no effect.
    if (shape_[i] == 1) continue;
    if (shape_[i] == 0) return true;
    if (strides_[i] != expected) return false;
    expected *= shape_[i];
  }
  return true;
}

std::int64_t Array::element_offset(std::int64_t k) const {
  // This also rejects every index of an empty array, so the division by `d` below never meets a 0.
  if (k < 0 || k >= size_)
    throw InvalidValueError("index " + std::to_string(k) + " is out of bounds for size " +
                            std::to_string(size_));
  std::int64_t off = offset_;
  for (std::size_t i = shape_.size(); i-- > 0;) {
    const std::int64_t d = shape_[i];
    // Peels off the index of the last dimension first. For shape {3, 2} with strides {1, 3} and k
    // = 3: 3 % 2 = 1 adds 3, then k = 1 adds 1, which gives offset 4.
    off += (k % d) * strides_[i];
    k /= d;
  }
  return off;
}

double Array::real_at(std::int64_t k) const {
  const std::int64_t off = element_offset(k);
  const std::byte* base = storage_->data();
  return visit_dtype(dtype_, [&](auto tag) -> double {
    using T = typename decltype(tag)::type;
    // Booleans are arithmetic too and read as 0 or 1. Integers beyond 2^53 may be rounded by the
    // conversion to double.
    if constexpr (std::is_arithmetic_v<T>) {
      return static_cast<double>(reinterpret_cast<const T*>(base)[off]);
    } else if constexpr (std::is_same_v<T, Float16>) {
      return static_cast<double>(reinterpret_cast<const T*>(base)[off]);
    } else {
      throw TypeError("elements of " + dtype_.name() + " are not real numbers");
    }
  });
}

Value Array::value_at(std::int64_t k) const {
  const std::int64_t off = element_offset(k);
  const std::byte* base = storage_->data();
  // Texts and bytes are handled before the dispatch on the type because their cell width is known
  // only at run time.
  if (dtype_.is_text() || dtype_.is_bytes()) {
    if (dtype_.is_bytes()) return Value(Bytes{text_at(k)});
    return Value(text_at(k));
  }
  return visit_dtype(dtype_, [&](auto tag) -> Value {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, std::monostate>) {
      return Value();
    } else {
      const T& x = reinterpret_cast<const T*>(base)[off];
      if constexpr (std::is_same_v<T, Value>) {
        return x;
      } else if constexpr (std::is_same_v<T, Float16> || std::is_same_v<T, float>) {
        return Value(static_cast<double>(x));
      } else if constexpr (std::is_same_v<T, std::complex<float>>) {
        return Value(std::complex<double>(x));
      } else if constexpr (std::is_same_v<T, Datetime64>) {
        return Value(Timestamp{x.ns, {}});
      } else {
        return Value(x);
      }
    }
  });
}

std::string Array::text_at(std::int64_t k) const {
  const std::int64_t off = element_offset(k);
  const std::size_t width = dtype_.width();
  if (dtype_.is_text()) {
    // The offset counts cells and the pointer counts characters, hence the factor `width`.
    const auto* p = reinterpret_cast<const char32_t*>(storage_->data()) + off * width;
    std::size_t n = width;
    while (n > 0 && p[n - 1] == 0) --n;
    return utf32_to_utf8(std::u32string_view(p, n));
  }
  if (dtype_.is_bytes()) {
    const auto* p = reinterpret_cast<const char*>(storage_->data()) + off * width;
    std::size_t n = width;
    while (n > 0 && p[n - 1] == 0) --n;
    return std::string(p, n);
  }
  throw TypeError("elements of " + dtype_.name() + " are not texts");
}

Array Array::contiguous() const {
  // No copy is made in this case: the result shares the storage and keeps its offset, which need
  // not be 0.
  if (is_contiguous()) return *this;
  Array out(dtype_, shape_);
  const std::size_t item = dtype_.itemsize();
  if (dtype_.is_object()) {
    const auto* src = reinterpret_cast<const Value*>(storage_->data());
    auto* dst = reinterpret_cast<Value*>(out.storage_->mutable_data());
    // Values are assigned one by one, since copying their bytes would bypass their copy operation
    // and leave two owners of the same contents.
    for (std::int64_t k = 0; k < size_; ++k) dst[k] = src[element_offset(k)];
    return out;
  }
  const std::byte* src = storage_->data();
  std::byte* dst = out.storage_->mutable_data();
  for (std::int64_t k = 0; k < size_; ++k) {
    std::memcpy(dst + k * item, src + element_offset(k) * item, item);
  }
  return out;
}

Array Array::reshape(Shape shape) const {
  check_shape(shape);
  if (shape_size(shape) != size_) {
    throw InvalidValueError("cannot reshape array of size " + std::to_string(size_) +
                            " into a shape of size " + std::to_string(shape_size(shape)));
  }
  const Array base = contiguous();
  // Computed in a statement of its own: within the call below, `shape` could be moved from before
  // it is read.
  auto strides = contiguous_strides(shape);
  // The offset of `base` is carried over because a contiguous view may start in the middle of its
  // storage.
  return Array(dtype_, std::move(shape), std::move(strides), base.offset_, base.storage_);
}

Array Array::flatten() const { return reshape(Shape{size_}); }

// Reversing both lists is enough: element (i, j) of the result is element (j, i) of this array,
// and no data moves.
Array Array::transpose() const {
  Shape shape(shape_.rbegin(), shape_.rend());
  std::vector<std::int64_t> strides(strides_.rbegin(), strides_.rend());
  return Array(dtype_, std::move(shape), std::move(strides), offset_, storage_);
}

Array Array::take(int axis, std::int64_t index) const {
  if (axis < 0 || axis >= ndim()) {
    throw InvalidValueError("axis " + std::to_string(axis) + " is out of bounds for an array of " +
                            std::to_string(ndim()) + " dimensions");
  }
  const auto a = static_cast<std::size_t>(axis);
  if (index < 0 || index >= shape_[a]) {
    throw InvalidValueError("index " + std::to_string(index) + " is out of bounds for axis " +
                            std::to_string(axis) + " with size " + std::to_string(shape_[a]));
  }
  Shape shape = shape_;
  std::vector<std::int64_t> strides = strides_;
  shape.erase(shape.begin() + axis);
  strides.erase(strides.begin() + axis);
  // Fixing an index moves the start of the view and drops the dimension. For shape {2, 3} with
  // strides {3, 1} and offset 0, take(1, 2) gives shape {2}, stride 3 and offset 2, that is
  // elements 2 and 5.
  return Array(dtype_, std::move(shape), std::move(strides), offset_ + index * strides_[a],
               storage_);
}

// Drops dimensions of length 1, which leaves the row-major order of the elements as it was. If all
// are 1 the result has no dimensions and still holds one element.
Array Array::squeeze() const {
  Shape shape;
  std::vector<std::int64_t> strides;
  for (std::size_t i = 0; i < shape_.size(); ++i) {
    if (shape_[i] == 1) continue;
    shape.push_back(shape_[i]);
    strides.push_back(strides_[i]);
  }
  return Array(dtype_, std::move(shape), std::move(strides), offset_, storage_);
}

}  // namespace Travine
