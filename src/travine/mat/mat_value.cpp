/*
 * Renders MAT values as short one-line texts for display. _format_mat_value chooses the form by
 * the value's kind; arrays of two or more elements go through numeric_extremes for their range and
 * then to _format_mat_array, which takes elements through a callback and so needs no Array of its
 * own. Long texts, structs and arrays are shortened, while the stated shape, field count or length
 * still describes the whole value.
 */
#include "travine/mat/mat_value.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"

namespace Travine {

namespace {

constexpr std::size_t MAX_TEXT_CHARS = 80;
constexpr std::size_t MAX_STRUCT_FIELDS_SHOWN = 12;

// Each byte becomes the code point of the same number, so any byte string gives valid UTF-8: the
// byte 0xE9 turns into U+00E9, two bytes long.
std::string latin1_text(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

// Counts code points rather than bytes, so a cut cannot split a multi-byte character.
std::string cut_text(const std::string& text, std::size_t keep) {
  const std::u32string cps = utf8_to_utf32(text);
  return utf32_to_utf8(cps.substr(0, keep));
}

// The elements of `a` as one gap-free block of its storage, in whatever order its strides give
// (row-major, or MATLAB's column-major); nullptr when they do not fill one.
template <typename T>
const T* dense_block(const Array& a) {
  std::vector<std::pair<std::int64_t, std::int64_t>> axes;  // (stride, extent)
  for (std::size_t i = 0; i < a.shape().size(); ++i) {
    // An axis of extent 1 is never stepped along, so its stride says nothing about gaps and is
    // ignored.
    if (a.shape()[i] != 1) axes.emplace_back(a.strides()[i], a.shape()[i]);
  }
  std::sort(axes.begin(), axes.end());
  std::int64_t step = 1;
  for (const auto& [stride, extent] : axes) {
    // From the smallest stride up, each must equal the product of the extents before it. A 2×3
    // array passes with strides (3, 1) as well as (1, 2); a view of every second element starts at
    // stride 2 and fails.
    if (stride != step) return nullptr;
    step *= extent;
  }
  return a.data<T>();
}

// Numeric element type (integers and reals) min/max over the elements that are not NaN. Of equal
// values the first in row-major order is the one shown, which only tells for zeros: -0 or 0.
MatArrayExtremes numeric_extremes(const Array& a) {
  MatArrayExtremes out;
  if (!a.dtype().is_integer() && !a.dtype().is_real()) return out;
  out.numeric = true;
  auto& range = out.range;
  // The search has no end condition, so `v` must occur in the array. Since -0 == 0, looking for 0
  // finds whichever zero comes first and returns it with its sign.
  const auto first_equal = [&](double v) {
    for (std::int64_t k = 0;; ++k) {
      if (a.real_at(k) == v) return a.real_at(k);
    }
  };
  bool in_block = false;
  visit_dtype(a.dtype(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
      if (const T* p = dense_block<T>(a)) {
        // Set even when the block yields no range, so that the element-by-element loop does not
        // scan it again.
        in_block = true;
        if (const auto r = _mat_block_range(p, a.size())) {
          range = {static_cast<double>(r->first), static_cast<double>(r->second)};
        }
      }
    }
  });
  if (in_block) {
    if (range && a.dtype().is_real()) {
      if (range->first == 0) range->first = first_equal(0);
      if (range->second == 0) range->second = first_equal(0);
    }
  } else {
    // Reached when the elements have gaps or their type is not a C++ arithmetic one. The strict
    // comparisons keep the first of equal values, so zeros need no second look: 3, NaN, -1 gives
    // the range -1 to 3.
    for (std::int64_t k = 0; k < a.size(); ++k) {
      const double x = a.real_at(k);
      if (std::isnan(x)) continue;
      if (!range) range = {x, x};
      if (x < range->first) range->first = x;
      if (x > range->second) range->second = x;
    }
  }
  return out;
}

}  // namespace

bool _mat_value_is_scalar(const Value& value) {
  if (value.is_bool() || value.is_number()) return true;
  if (!value.is_array()) return false;
  const Array& a = value.as_array();
  // The shape does not matter, only the count: a 1×1 matrix is a scalar too, a one-element text
  // array is not.
  return a.size() == 1 && (a.dtype().is_numeric() || a.dtype().is_bool());
}

std::int64_t _mat_preview_count(std::int64_t size, std::int64_t max_elems) {
  // A negative limit counts as 0, so the result stays between 0 and `size`.
  return std::min(size, std::max<std::int64_t>(max_elems, 0));
}

std::string _format_mat_array(DType dtype, const Shape& shape,
                              const std::function<Value(std::int64_t)>& element,
                              const MatArrayExtremes& extremes, std::int64_t max_elems) {
  const std::int64_t size = shape_size(shape);
  std::string text =
      std::string(ARRAY_KIND_LABEL) + " shape=" + shape_form(shape) + " dtype=" + dtype.name();
  if (extremes.numeric) {
    // Numeric elements without a range, such as all NaN, are shown as nan; other element types get
    // no min and max at all.
    text += extremes.range ? " min=" + general_form(extremes.range->first) +
                                 " max=" + general_form(extremes.range->second)
                           : std::string(" min=nan max=nan");
  }
  text += " [";
  const std::int64_t shown = _mat_preview_count(size, max_elems);
  for (std::int64_t k = 0; k < shown; ++k) {
    if (k) text += ", ";
    text += value_form(element(k));
  }
  // Of five elements, a limit of 2 ends in ", ..." after the second and a limit of 0 gives
  // "[...]".
  if (size > shown) text += shown ? ", ..." : "...";
  return text + "]";
}

std::string _format_mat_value(const Value& value, std::int64_t max_elems) {
  switch (value.kind()) {
    case Value::Kind::Bytes:
      return quoted_form(latin1_text(value.as_bytes().data));
    case Value::Kind::Text: {
      const std::string& text = value.as_text();
      // 77 code points and three dots make exactly 80, so a text of 80 is shown whole and one of
      // 81 is cut.
      if (utf8_length(text) > MAX_TEXT_CHARS) return quoted_form(cut_text(text, 77) + "...");
      return quoted_form(text);
    }
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Real:
    case Value::Kind::Complex:
      return value_form(value);
    case Value::Kind::Array: {
      const Array& a = value.as_array();
      const std::string head = std::string(ARRAY_KIND_LABEL) + " shape=" + shape_form(a.shape()) +
                               " dtype=" + a.dtype().name();
      // Sizes 0 and 1 return before the scan for extremes, which would tell nothing more about
      // them.
      if (a.size() == 0) return head + " (empty)";
      if (a.size() == 1) return head + " value=" + value_form(a.value_at(0));
      return _format_mat_array(
          a.dtype(), a.shape(), [&](std::int64_t k) { return a.value_at(k); }, numeric_extremes(a),
          max_elems);
    }
    case Value::Kind::Map: {
      const ValueMap& m = value.as_map();
      std::string fields;
      std::size_t i = 0;
      for (const auto& [name, v] : m) {
        // Tested before adding a name, so the dots appear only from a thirteenth field on.
        if (i == MAX_STRUCT_FIELDS_SHOWN) {
          fields += ", ...";
          break;
        }
        if (i) fields += ", ";
        fields += name;
        ++i;
      }
      return std::string(MAP_KIND_LABEL) + " with " + std::to_string(m.size()) + " field(s): {" +
             fields + "}";
    }
    case Value::Kind::Sequence:
      return std::string(SEQUENCE_KIND_LABEL) +
             " length=" + std::to_string(value.as_sequence().size());
    case Value::Kind::Absent:
    case Value::Kind::Timestamp:
    case Value::Kind::Other:
      break;
  }
  std::string text = value_form(value);
  // Unlike the texts above, this form is cut without dots.
  if (utf8_length(text) > MAX_TEXT_CHARS) text = cut_text(text, MAX_TEXT_CHARS);
  return kind_label(value) + ": " + text;
}

}  // namespace Travine
