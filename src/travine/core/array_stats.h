#pragma once
// One pass over a numeric array for the statistics the summaries print.

#include <cstdint>
#include <string>

#include "travine/core/array.h"

namespace Travine {

struct ArrayRange {
  std::int64_t count = 0;         // all elements
  std::int64_t nan_count = 0;     // NaN elements (reals only)
  std::int64_t finite_count = 0;  // finite elements (all of them for integers)
  bool has_range = false;         // some element is not NaN
  std::string min;                // over the elements that are not NaN, in number form
  std::string max;
};

// For integer and real arrays (float16, float32 and float64 in their own widths); throws
// TypeError for other element types.
ArrayRange array_range(const Array& array);

}  // namespace Travine
