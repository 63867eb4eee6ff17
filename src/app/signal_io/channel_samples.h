#pragma once
// Channel samples as 64-bit reals for plotting: integers and booleans are converted, complex
// samples become their magnitude. The element type is looked at once per call.

#include <cstdint>
#include <optional>
#include <vector>

#include "travine/core/array.h"

namespace kestrion {

// Writes elements [start, start + count) of `samples` (row-major order, any strides) to `out`.
// Throws Travine::TypeError for element types that are not numeric or boolean and
// Travine::InvalidValueError when the range leaves the array.
void copy_samples_as_double(const Travine::Array& samples, std::int64_t start, std::int64_t count,
                            double* out);

// The same into a new vector; without `count`, to the end of the array.
std::vector<double> samples_as_double(const Travine::Array& samples, std::int64_t start = 0,
                                      std::optional<std::int64_t> count = std::nullopt);

}  // namespace kestrion
