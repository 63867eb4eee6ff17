#pragma once
// Equal-length columns side by side as one matrix (rows × columns) in their common element type.

#include <optional>
#include <vector>

#include "travine/core/array.h"

namespace Travine {

// The element type both a and b convert to without losing their kind: booleans widen to
// integers, integers to reals (a real wide enough for the integer: float16 for 8-bit, float32
// for 16-bit, float64 beyond), reals to complex numbers; a signed and an unsigned integer meet
// in a signed type wider than the unsigned one, and int64 with uint64 in float64. Time stamps
// meet only time stamps. Texts, byte strings or general values with anything give general
// values. Absent when there is no common type (a time stamp with a number).
std::optional<DType> common_dtype(DType a, DType b);

// The one-dimensional columns stacked side by side: element (r, c) is row r of column c, in the
// columns' common element type. Absent when there are no columns, a column is not
// one-dimensional, the lengths differ, or the element types have no common type.
std::optional<Array> stack_columns(const std::vector<Array>& columns);

// A one-dimensional column with its elements in `dtype`, which must be the common type of the
// column's own type and `dtype` (texts and byte strings in general values). Absent otherwise.
std::optional<Array> convert_column(const Array& column, DType dtype);

}  // namespace Travine
