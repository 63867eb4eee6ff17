#pragma once
// MAT values: arrays, plain scalars, texts, structs (maps), cells (sequences), absent values and
// other objects, all held in Value. Their one-line texts; their kind labels are `kind_label`'s.

#include <cstdint>
#include <string>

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

}  // namespace Travine
