#pragma once
// The short fixed word that names the kind of a value in messages and summaries; the MAT and the
// HDF5 readers print the same words.

#include <string>

#include "travine/core/value.h"

namespace Travine {

inline constexpr const char* ARRAY_KIND_LABEL = "array";
inline constexpr const char* SEQUENCE_KIND_LABEL = "cell";
inline constexpr const char* MAP_KIND_LABEL = "struct";

// "array" for an array, "cell" for a sequence, "struct" for a map, "text", "int", "float", "bool",
// "complex", "bytes", "timestamp", "none" for an absent value, and an other value's own type name.
// A summary that shows typed scalars (zero- dimensional numeric arrays) by their element type name
// decides that itself.
std::string kind_label(const Value& value);

}  // namespace Travine
