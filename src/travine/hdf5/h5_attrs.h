#pragma once
// Attributes of HDF5 objects, read in name order and decoded to plain values.

#include "travine/core/value.h"

namespace Travine {

// Decodes a raw attribute value: a byte string to text; an array of texts, byte strings or
// general values to a flat sequence of decoded texts; a zero-dimensional array by these same rules
// applied to its element (numbers and booleans become plain values); any other array unchanged;
// plain numbers, booleans and texts unchanged.
Value _decode_h5_attr_value(const Value& raw);

}  // namespace Travine
