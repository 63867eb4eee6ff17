#pragma once
// Text of HDF5 values: byte strings decoded as UTF-8, anything else in its text form.

#include <string>
#include <string_view>

#include "travine/core/value.h"

namespace Travine {

// The bytes decoded as UTF-8, each invalid sequence replaced by U+FFFD.
std::string _h5_as_str(std::string_view bytes);
// A byte string decoded as above, a text unchanged (invalid sequences replaced), any other value
// in its plain text form (1.5, True, None).
std::string _h5_as_str(const Value& value);

}  // namespace Travine
