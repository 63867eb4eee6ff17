#pragma once
// ASCII case folding for names the library compares without regard to case (extensions, type
// names, field names); other bytes are kept as they are.

#include <string>
#include <string_view>

namespace Travine {

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace Travine
