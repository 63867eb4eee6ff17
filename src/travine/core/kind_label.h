#pragma once
// The short fixed word that names the kind of a value in messages and summaries.

#include <string>

#include "travine/core/value.h"

namespace Travine {

// "ndarray" for an array, its element type name for a zero-dimensional numeric, boolean or
// time-stamp array (a typed scalar),
// "list" for a sequence, "str" for a text, "int", "float", "bool" and "complex" for plain numbers,
// "bytes", "dict" for a map, "NoneType" for an absent value, "Timestamp", and an other value's own
// type name.
std::string kind_label(const Value& value);

}  // namespace Travine
