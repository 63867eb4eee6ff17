#pragma once
// An n-dimensional typed array: element type, shape and strides over shared storage. Views
// (a column of a matrix, a reshape of contiguous data, a transpose) share the storage, so passing
// arrays between records, the registry and plots copies no samples.

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "travine/core/dtype.h"
#include "travine/core/errors.h"
#include "travine/core/storage.h"

namespace Travine {

class Value;
using Shape = std::vector<std::int64_t>;

// The number of elements of a shape (1 for the zero-dimensional shape).
std::int64_t shape_size(const Shape& shape);

class Array {
 public:
  // An empty one-dimensional float64 array.
  Array();
  // A zero-filled (or all-absent, for object) contiguous array.
  Array(DType dtype, Shape shape);
  // A view over existing storage; strides and offset count elements, not bytes.
  Array(DType dtype, Shape shape, std::vector<std::int64_t> strides, std::int64_t offset,
        std::shared_ptr<Storage> storage);

  // One-dimensional array that takes over the vector's buffer.
  template <typename T>
  static Array from_vector(std::vector<T> values) {
    const auto n = static_cast<std::int64_t>(values.size());
    return from_vector(std::move(values), Shape{n});
  }
  // Array of the given shape over the vector's buffer (row-major).
  template <typename T>
  static Array from_vector(std::vector<T> values, Shape shape);
  // Boolean array from one byte per element (any non-zero byte is true).
  static Array from_bool_bytes(std::vector<std::uint8_t> values, Shape shape);
  // Zero-dimensional array holding one scalar.
  template <typename T>
  static Array scalar(T value) {
    return from_vector(std::vector<T>{value}, Shape{});
  }
  // One-dimensional fixed-width text array (<U{n}, n the longest text in code points, at least 1).
  static Array from_texts(const std::vector<std::string>& texts);
  // One-dimensional array of general values.
  static Array from_values(std::vector<Value> values);

  DType dtype() const noexcept { return dtype_; }
  const Shape& shape() const noexcept { return shape_; }
  const std::vector<std::int64_t>& strides() const noexcept { return strides_; }
  std::int64_t offset() const noexcept { return offset_; }
  int ndim() const noexcept { return static_cast<int>(shape_.size()); }
  std::int64_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::shared_ptr<Storage>& storage() const noexcept { return storage_; }
  // Row-major with no gaps, so element k of the flattened array is data()[k].
  bool is_contiguous() const noexcept;
  bool shares_storage_with(const Array& other) const noexcept { return storage_ == other.storage_; }

  // Pointer to the first element; throws TypeError when T is not the element type.
  template <typename T>
  const T* data() const {
    check_element_type<T>();
    return reinterpret_cast<const T*>(storage_->data()) + offset_;
  }
  // Writable pointer, for code that fills an array it has just made.
  template <typename T>
  T* mutable_data() {
    check_element_type<T>();
    return reinterpret_cast<T*>(storage_->mutable_data()) + offset_;
  }
  // Element k in row-major order, whatever the strides.
  template <typename T>
  const T& at(std::int64_t k) const {
    return data<T>()[element_offset(k) - offset_];
  }

  // Storage offset (in elements) of element k in row-major order.
  std::int64_t element_offset(std::int64_t k) const;
  // Element k as a general value: numbers, booleans, time stamps, texts, the value itself for
  // object arrays.
  Value value_at(std::int64_t k) const;
  // Element k of an integer, real or boolean array as a 64-bit real.
  double real_at(std::int64_t k) const;
  // Element k of a fixed-width text (trailing NULs dropped, UTF-8) or bytes array.
  std::string text_at(std::int64_t k) const;

  // Views; `reshape` and `flatten` copy only when the layout forces it.
  Array reshape(Shape shape) const;
  Array flatten() const;
  Array contiguous() const;
  Array transpose() const;
  // Drops axis `axis` by selecting position `index` along it (a column of a matrix: take(1, j)).
  Array take(int axis, std::int64_t index) const;
  // Removes every dimension of length 1.
  Array squeeze() const;

 private:
  template <typename T>
  void check_element_type() const {
    if (dtype_v<T> != dtype_) {
      throw TypeError("array of " + dtype_.name() + " accessed as " + dtype_v<T>.name());
    }
  }

  DType dtype_;
  Shape shape_;
  std::vector<std::int64_t> strides_;
  std::int64_t offset_ = 0;
  std::int64_t size_ = 0;
  std::shared_ptr<Storage> storage_;
};

// Row-major strides (in elements) of a shape.
std::vector<std::int64_t> contiguous_strides(const Shape& shape);

template <typename T>
Array Array::from_vector(std::vector<T> values, Shape shape) {
  static_assert(!std::is_same_v<T, bool>, "std::vector<bool> is bit-packed; use from_bool_bytes");
  if (shape_size(shape) != static_cast<std::int64_t>(values.size())) {
    throw InvalidValueError("cannot shape " + std::to_string(values.size()) + " elements as " +
                            std::to_string(shape.size()) + "-dimensional array of " +
                            std::to_string(shape_size(shape)));
  }
  auto strides = contiguous_strides(shape);
  return Array(dtype_v<T>, std::move(shape), std::move(strides), 0,
               Storage::adopt(std::move(values)));
}

}  // namespace Travine
