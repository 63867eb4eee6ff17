#pragma once
// UTF-8 helpers shared by text arrays and the text forms.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Travine {

// Decodes one code point at `pos`, advancing it. Returns nullopt for an invalid sequence (an
// overlong form, a surrogate, a stray continuation byte, a truncated sequence) and then advances
// past its maximal subpart: the longest start of a valid sequence there, at least one byte. So
// each invalid sequence stands for one replacement character, as Unicode recommends.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos);
// Invalid sequences become U+FFFD.
std::u32string utf8_to_utf32(std::string_view text);
void append_utf8(std::string& out, char32_t cp);
std::string utf32_to_utf8(std::u32string_view text);
// Counts code points; an invalid sequence counts as one.
std::size_t utf8_length(std::string_view text);

}  // namespace Travine
