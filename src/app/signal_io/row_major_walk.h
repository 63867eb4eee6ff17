#pragma once
// Visiting a range of an array's elements in row-major order whatever its strides, with the
// element type fixed by the caller. Contiguous data and one-dimensional strided views (a column of
// a matrix) take straight loops; other layouts step a multi-index. Internal to signal_io.

#include <cstdint>
#include <utility>
#include <vector>

#include "travine/core/array.h"

namespace kestrion::detail {

// Calls fn(element) for elements [start, start + count) of `a` (T must be its element type);
// stops early when fn returns false. The range must lie inside the array.
template <typename T, typename Fn>
void walk_row_major(const Travine::Array& a, std::int64_t start, std::int64_t count, Fn&& fn) {
  if (count <= 0) return;
  const T* base = reinterpret_cast<const T*>(a.storage()->data());
  if (a.is_contiguous()) {
    const T* p = a.data<T>() + start;
    for (std::int64_t k = 0; k < count; ++k) {
      if (!fn(p[k])) return;
    }
    return;
  }
  if (a.ndim() == 1) {
    const std::int64_t stride = a.strides()[0];
    const T* p = base + a.element_offset(start);
    for (std::int64_t k = 0; k < count; ++k) {
      if (!fn(p[k * stride])) return;
    }
    return;
  }
  const auto& shape = a.shape();
  const auto& strides = a.strides();
  const std::size_t nd = shape.size();
  std::vector<std::int64_t> index(nd);
  for (std::size_t d = nd, rest = static_cast<std::size_t>(start); d-- > 0;) {
    index[d] = static_cast<std::int64_t>(rest % static_cast<std::size_t>(shape[d]));
    rest /= static_cast<std::size_t>(shape[d]);
  }
  std::int64_t off = a.element_offset(start);
  for (std::int64_t k = 0; k < count; ++k) {
    if (!fn(base[off])) return;
    for (std::size_t d = nd; d-- > 0;) {
      off += strides[d];
      if (++index[d] < shape[d]) break;
      off -= strides[d] * shape[d];
      index[d] = 0;
    }
  }
}

// The whole array.
template <typename T, typename Fn>
void walk_row_major(const Travine::Array& a, Fn&& fn) {
  walk_row_major<T>(a, 0, a.size(), std::forward<Fn>(fn));
}

}  // namespace kestrion::detail
