#pragma once
// MAT values: arrays, plain scalars, texts, structs (maps), cells (sequences), absent values and
// other objects, all held in Value. Their one-line texts; their kind labels are `kind_label`'s.

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "travine/core/kind_label.h"
#include "travine/core/value.h"

namespace Travine {

// True for a struct (an ordered map).
inline bool is_mat_struct(const Value& value) { return value.is_map(); }

// True for one number or boolean: a plain scalar, or an array of exactly one numeric or boolean
// element (a typed scalar is a zero-dimensional array). Texts never count.
bool _mat_value_is_scalar(const Value& value);

// A one-line text of the value; arrays preview their first `max_elems` elements.
std::string _format_mat_value(const Value& value, std::int64_t max_elems = 8);

// The lowest and highest element of an array that is not NaN, shown for integer and real element
// types only.
struct MatArrayExtremes {
  bool numeric = false;
  std::optional<std::pair<double, double>> range;  // absent when every element is NaN
};

// Lowest and highest of the n values at p that are not NaN, in four independent lanes so that
// the loop runs at the memory's pace; nullopt when every value is NaN.
template <typename T>
inline std::optional<std::pair<T, T>> _mat_block_range(const T* p, std::int64_t n) {
  constexpr bool real = std::is_floating_point_v<T>;
  constexpr T top = real ? std::numeric_limits<T>::infinity() : std::numeric_limits<T>::max();
  constexpr T bottom =
      real ? -std::numeric_limits<T>::infinity() : std::numeric_limits<T>::lowest();
  T lo[4] = {top, top, top, top};
  T hi[4] = {bottom, bottom, bottom, bottom};
  std::int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    for (int j = 0; j < 4; ++j) {
      const T x = p[k + j];
      lo[j] = x < lo[j] ? x : lo[j];
      hi[j] = x > hi[j] ? x : hi[j];
    }
  }
  for (; k < n; ++k) {
    lo[0] = p[k] < lo[0] ? p[k] : lo[0];
    hi[0] = p[k] > hi[0] ? p[k] : hi[0];
  }
  for (int j = 1; j < 4; ++j) {
    lo[0] = lo[j] < lo[0] ? lo[j] : lo[0];
    hi[0] = hi[j] > hi[0] ? hi[j] : hi[0];
  }
  // A NaN never wins a comparison, so bounds still crossed mean there was no other value.
  if (lo[0] > hi[0]) return std::nullopt;
  return std::pair{lo[0], hi[0]};
}

// How many elements the text of an array of `size` elements shows.
std::int64_t _mat_preview_count(std::int64_t size, std::int64_t max_elems);

// The text _format_mat_value gives an array of more than one element, from its parts: its element
// type and shape, element(k) for the first _mat_preview_count elements in row-major order, and its
// extremes. A reader that streams an array rather than keeping it builds the same text this way.
std::string _format_mat_array(DType dtype, const Shape& shape,
                              const std::function<Value(std::int64_t)>& element,
                              const MatArrayExtremes& extremes, std::int64_t max_elems);

}  // namespace Travine
