#include "travine/core/array_stats.h"

#include <limits>
#include <type_traits>

#include "travine/core/text_forms.h"

namespace Travine {

namespace {

template <typename T>
struct Accumulator {
  T lo = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                              : std::numeric_limits<T>::max();
  T hi = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity()
                                              : std::numeric_limits<T>::lowest();
  std::int64_t nan = 0;
  std::int64_t finite = 0;
};

// Branch-free body so that the compiler vectorises the contiguous case; a NaN fails every
// comparison and so never becomes the minimum or maximum.
template <typename T, typename Get>
Accumulator<T> scan(std::int64_t n, Get get) {
  Accumulator<T> acc;
  if constexpr (std::is_floating_point_v<T>) {
    T lo = acc.lo, hi = acc.hi;
    std::int64_t nan = 0, finite = 0;
    for (std::int64_t i = 0; i < n; ++i) {
      const T x = get(i);
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
      nan += x != x;
      finite += (x - x) == T(0);
    }
    acc.lo = lo, acc.hi = hi, acc.nan = nan, acc.finite = finite;
  } else {
    T lo = acc.lo, hi = acc.hi;
    for (std::int64_t i = 0; i < n; ++i) {
      const T x = get(i);
      lo = x < lo ? x : lo;
      hi = x > hi ? x : hi;
    }
    acc.lo = lo, acc.hi = hi, acc.finite = n;
  }
  return acc;
}

template <typename T, typename Stored = T>
ArrayRange range_of(const Array& array) {
  const std::int64_t n = array.size();
  Accumulator<T> acc;
  if (array.is_contiguous()) {
    const Stored* p = array.data<Stored>();
    acc = scan<T>(n, [p](std::int64_t i) { return static_cast<T>(p[i]); });
  } else {
    acc = scan<T>(n, [&array](std::int64_t i) { return static_cast<T>(array.at<Stored>(i)); });
  }
  ArrayRange r;
  r.count = n;
  r.nan_count = acc.nan;
  r.finite_count = acc.finite;
  r.has_range = n - acc.nan > 0;
  if (r.has_range) {
    if constexpr (std::is_same_v<Stored, Float16>) {
      r.min = number_form(Float16::from_float(acc.lo));
      r.max = number_form(Float16::from_float(acc.hi));
    } else {
      r.min = number_form(acc.lo);
      r.max = number_form(acc.hi);
    }
  }
  return r;
}

}  // namespace

ArrayRange array_range(const Array& array) {
  return visit_dtype(array.dtype(), [&](auto tag) -> ArrayRange {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, Float16>) {
      return range_of<float, Float16>(array);
    } else if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      return range_of<T>(array);
    } else {
      throw TypeError("no numeric range for elements of " + array.dtype().name());
    }
  });
}

}  // namespace Travine
