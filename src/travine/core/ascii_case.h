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

// `text` without leading and trailing ASCII white space.
inline std::string ascii_trim(std::string_view text) {
  constexpr std::string_view space = " \t\r\n\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

}  // namespace Travine
