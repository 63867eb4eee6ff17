/*
 * Turns a run-time `DType` into a compile-time type by calling a generic function with a tag for
 * the matching C++ element type. It uses names that dtype.h declares before including it.
 */
#pragma once
// Implementation of visit_dtype; included from dtype.h.

#include <type_traits>
#include <variant>

namespace Travine {

// An empty carrier for a type, so `fn` can learn `T` without an element being constructed.
template <typename T>
struct TypeTag {
  using type = T;
};

// fn receives TypeTag<T>; text and byte strings give TypeTag<std::monostate>.
template <typename Fn>
decltype(auto) visit_dtype(DType dtype, Fn&& fn) {
  // The return type is deduced from these returns, so `fn` must return the same type for each tag,
  // including the ones it rejects by throwing.
  switch (dtype.kind()) {
    case DTypeKind::Int8:
      return fn(TypeTag<std::int8_t>{});
    case DTypeKind::Int16:
      return fn(TypeTag<std::int16_t>{});
    case DTypeKind::Int32:
      return fn(TypeTag<std::int32_t>{});
    case DTypeKind::Int64:
      return fn(TypeTag<std::int64_t>{});
    case DTypeKind::UInt8:
      return fn(TypeTag<std::uint8_t>{});
    case DTypeKind::UInt16:
      return fn(TypeTag<std::uint16_t>{});
    case DTypeKind::UInt32:
      return fn(TypeTag<std::uint32_t>{});
    case DTypeKind::UInt64:
      return fn(TypeTag<std::uint64_t>{});
    case DTypeKind::Float16:
      return fn(TypeTag<Float16>{});
    case DTypeKind::Float32:
      return fn(TypeTag<float>{});
    case DTypeKind::Float64:
      return fn(TypeTag<double>{});
    case DTypeKind::Complex64:
      return fn(TypeTag<std::complex<float>>{});
    case DTypeKind::Complex128:
      return fn(TypeTag<std::complex<double>>{});
    case DTypeKind::Bool:
      return fn(TypeTag<bool>{});
    case DTypeKind::Datetime64:
      return fn(TypeTag<Datetime64>{});
    case DTypeKind::Object:
      return fn(TypeTag<Value>{});
    case DTypeKind::Unicode:
    case DTypeKind::Bytes:
      // Their width is known only at run time, so no single C++ element type fits them.
      break;
  }
  return fn(TypeTag<std::monostate>{});
}

}  // namespace Travine
