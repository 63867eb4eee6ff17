#pragma once
// MAT values: arrays, plain scalars, texts, structs (maps), cells (sequences), absent values and
// other objects, all held in Value. Their kind labels and one-line texts.

#include <cstdint>
#include <string>

#include "travine/core/value.h"

namespace Travine {

inline constexpr const char* MAT_ARRAY_LABEL = "array";
inline constexpr const char* MAT_CELL_LABEL = "cell";
inline constexpr const char* MAT_STRUCT_LABEL = "struct";

// One short word per kind of value: array, cell, struct, text, int, float, bool, complex, bytes,
// none; an other object gives its own type name.
std::string mat_kind_label(const Value& value);

// True for a struct (an ordered map).
inline bool is_mat_struct(const Value& value) { return value.is_map(); }

// True for one number or boolean: a plain scalar, or an array of exactly one numeric or boolean
// element (a typed scalar is a zero-dimensional array). Texts never count.
bool _mat_value_is_scalar(const Value& value);

// A one-line text of the value; arrays preview their first `max_elems` elements.
std::string _format_mat_value(const Value& value, std::int64_t max_elems = 8);

}  // namespace Travine
