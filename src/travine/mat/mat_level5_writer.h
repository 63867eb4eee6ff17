#pragma once
// Writing named MAT values as one Level 5 MAT-file through matio (internal to the writers).
//
// How values are stored: one-dimensional arrays as N×1 columns, zero-dimensional ones as 1×1,
// n-dimensional ones with their shape (data reordered column-major); every numeric type in its
// own class (int8 … uint64, single, double; complex64/complex128 as complex single/double);
// float16, which MATLAB lacks, widened to single; booleans as logical; time stamps (datetime64)
// as int64 nanoseconds since 1970-01-01 UTC, a missing one as the smallest int64, which keeps
// every value exactly; texts as char rows of UTF-16 code units (MATLAB's own chars); text arrays
// and arrays of general values as cell arrays of the same shape, their elements made
// MAT-compatible; structs as 1×1 structs.

#include <filesystem>
#include <string>

#include "travine/core/value.h"

namespace Travine {

// Writes `payload` (names already MAT names, values MAT-compatible) to `output` in order,
// zlib-compressed when `compress` is on. The file is written beside `output` without a name and
// linked into place once it is complete and closed, so a failure or a kill keeps any old output.
// Throws MatioError with matio's message when matio cannot store a value, and OutputError "Cannot
// write {output}: {reason}" when the file on disk does not hold every variable whole (matio does
// not report failed writes, such as a full disk).
void write_level5_mat(const std::filesystem::path& output, const ValueMap& payload, bool compress);

}  // namespace Travine
