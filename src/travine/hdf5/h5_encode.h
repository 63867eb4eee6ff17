#pragma once
// How a variable's array is stored in the variables layout: time stamps as 64-bit integer
// nanoseconds, texts and general values as variable-length UTF-8 strings, everything else as it
// is; with the attributes that let the table reader restore it.

#include <string>

#include "travine/core/array.h"
#include "travine/core/value.h"

namespace Travine {

struct PreparedH5Array {
  // What is stored, in the array's shape.
  Array data;
  // "dtype_original" (the element type name before encoding), then "units" and "kind" for time
  // stamps ("ns since 1970-01-01", "datetime64[ns]"), "kind" "string" for texts.
  ValueMap attrs;
};

// Encodes an array for storing: datetime64[ns] as int64 (a missing time stamp stays the smallest
// 64-bit integer); fixed-width texts and general values as texts (`_h5_element_text`); other
// arrays unchanged.
PreparedH5Array _prepare_h5_array(const Array& array);

// The stored text of one general value: "" for an absent value or a real NaN, the value's text
// otherwise (a byte string decoded as UTF-8).
std::string _h5_element_text(const Value& value);

}  // namespace Travine
