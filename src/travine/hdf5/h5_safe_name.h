#pragma once
// The dataset name a variable gets in the variables layout.

#include <string>
#include <string_view>

namespace Travine {

// Backslash, slash, colon, line feed, tab and carriage return become "_"; spaces and dots are then
// stripped from both ends; an empty result becomes "unnamed".
std::string _safe_h5_name(std::string_view name);

}  // namespace Travine
