/*
 * Finds the minimum, maximum, NaN count and finite count of a numeric array in one pass and gives
 * the bounds as text. `array_range` turns the element type into a C++ type, and `range_of` chooses
 * a loop by layout. Contiguous data whose stored type is also the working type goes through
 * `scan_contiguous` to the four-lane `scan_lanes`; strided data and float16 go element by element
 * through `scan` with a getter. Both loops fill an `Accumulator`, which `range_of` turns into the
 * `ArrayRange`.
 */
#include "travine/core/array_stats.h"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "travine/core/text_forms.h"

namespace Travine {

namespace {

// Running result of a scan. The starting bounds are neutral: any smaller or larger element
// replaces them, and joining a lane that saw nothing changes nothing. With no such element `lo`
// stays above `hi`, so the bounds mean something only once an element that is not NaN was seen.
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
      // An infinity minus itself is NaN, as is NaN minus itself, so only finite elements compare
      // equal to zero.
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

// The contiguous case in four independent lanes, so that the loop keeps pace with memory. Of
// equal values each lane keeps its first, and the lanes' bounds are joined in the same way, which
// only tells for zeros (-0 and 0): a zero bound is then taken from the first zero.
template <typename T>
[[gnu::always_inline]] inline Accumulator<T> scan_lanes(const T* p, std::int64_t n) {
  constexpr int LANES = 4;
  Accumulator<T> lane[LANES];
  T lo[LANES], hi[LANES];
  std::int64_t nan[LANES] = {}, finite[LANES] = {};
  for (int j = 0; j < LANES; ++j) lo[j] = lane[j].lo, hi[j] = lane[j].hi;
  const auto take = [&](int j, T x) {
    lo[j] = x < lo[j] ? x : lo[j];
    hi[j] = x > hi[j] ? x : hi[j];
    if constexpr (std::is_floating_point_v<T>) {
      nan[j] += x != x;
      finite[j] += (x - x) == T(0);
    }
  };
  std::int64_t k = 0;
  for (; k + LANES <= n; k += LANES) {
    for (int j = 0; j < LANES; ++j) take(j, p[k + j]);
  }
  // The last `n % 4` elements go to lane 0: for n = 10 the lanes share elements 0 to 7, and lane 0
  // also takes 8 and 9.
  for (; k < n; ++k) take(0, p[k]);
  Accumulator<T> acc;
  for (int j = 0; j < LANES; ++j) {
    acc.lo = lo[j] < acc.lo ? lo[j] : acc.lo;
    acc.hi = hi[j] > acc.hi ? hi[j] : acc.hi;
    acc.nan += nan[j];
    acc.finite += finite[j];
  }
  if constexpr (std::is_floating_point_v<T>) {
    // Only called when a bound equals zero, which the infinite starting bounds rule out unless the
    // data holds a zero, so `find` cannot return the end. In {5, -0, 3, 4, 0} lane 0 holds 0 and
    // lane 1 holds -0; the join keeps lane 0's, though -0 comes first in the data.
    const auto first_zero = [&] { return *std::find(p, p + n, T(0)); };
    if (acc.lo == T(0)) acc.lo = first_zero();
    if (acc.hi == T(0)) acc.hi = first_zero();
  } else {
    acc.finite = n;
  }
  return acc;
}

// Eight-byte integers compare in vector registers only from AVX2 on, hence the clones.
__attribute__((target_clones("arch=x86-64-v3", "default"))) Accumulator<std::int64_t> scan_int64(
    const std::int64_t* p, std::int64_t n) {
  return scan_lanes(p, n);
}

__attribute__((target_clones("arch=x86-64-v3", "default"))) Accumulator<std::uint64_t> scan_uint64(
    const std::uint64_t* p, std::int64_t n) {
  return scan_lanes(p, n);
}

template <typename T>
Accumulator<T> scan_contiguous(const T* p, std::int64_t n) {
  if constexpr (std::is_same_v<T, std::int64_t>) {
    return scan_int64(p, n);
  } else if constexpr (std::is_same_v<T, std::uint64_t>) {
    return scan_uint64(p, n);
  } else {
    return scan_lanes(p, n);
  }
}

template <typename T, typename Stored = T>
ArrayRange range_of(const Array& array) {
  const std::int64_t n = array.size();
  Accumulator<T> acc;
  if (array.is_contiguous()) {
    const Stored* p = array.data<Stored>();
    if constexpr (std::is_same_v<T, Stored>) {
      acc = scan_contiguous(p, n);
    } else {
      // Float16 takes this path: elements are widened to float as they are read, so comparisons
      // run in float.
      acc = scan<T>(n, [p](std::int64_t i) { return static_cast<T>(p[i]); });
    }
  } else {
    acc = scan<T>(n, [&array](std::int64_t i) { return static_cast<T>(array.at<Stored>(i)); });
  }
  ArrayRange r;
  r.count = n;
  r.nan_count = acc.nan;
  r.finite_count = acc.finite;
  // False for an empty array and for one that is all NaN; `min` and `max` then stay empty strings.
  r.has_range = n - acc.nan > 0;
  if (r.has_range) {
    if constexpr (std::is_same_v<Stored, Float16>) {
      // Converting back makes `number_form` see the stored width rather than the float used for
      // scanning.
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
    // Float16 is a class type, not an arithmetic one, so it needs its own branch ahead of the
    // arithmetic test; bool is arithmetic and has to be excluded by hand.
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
