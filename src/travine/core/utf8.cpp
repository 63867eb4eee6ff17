/*
 * Converts between UTF-8 bytes and code points and counts the code points in a text. Counting and
 * the conversion to UTF-32 both step through the bytes with decode_utf8, so they agree on where
 * each sequence ends. Encoding goes the other way, one code point at a time, through append_utf8.
 */
#include "travine/core/utf8.h"

namespace Travine {

namespace {

// The accepted range of the second byte after a lead byte; later continuation bytes are always
// 80..BF. Narrow ranges exclude overlong forms (E0, F0), surrogates (ED) and code points above
// U+10FFFF (F4).
struct LeadByte {
  std::size_t length;
  unsigned char second_min;
  unsigned char second_max;
};

// E0 and ED are tested before the wider E1..EF and E0..EF cases can matter: ED would otherwise
// accept A0..BF as its second byte. Stray continuation bytes, C0, C1 and F5..FF give nullopt.
std::optional<LeadByte> lead_byte(unsigned char b0) {
  if (b0 >= 0xc2 && b0 <= 0xdf) return LeadByte{2, 0x80, 0xbf};
  if (b0 == 0xe0) return LeadByte{3, 0xa0, 0xbf};
  if (b0 == 0xed) return LeadByte{3, 0x80, 0x9f};
  if (b0 >= 0xe1 && b0 <= 0xef) return LeadByte{3, 0x80, 0xbf};
  if (b0 == 0xf0) return LeadByte{4, 0x90, 0xbf};
  if (b0 >= 0xf1 && b0 <= 0xf3) return LeadByte{4, 0x80, 0xbf};
  if (b0 == 0xf4) return LeadByte{4, 0x80, 0x8f};
  return std::nullopt;
}

}  // namespace

// `pos` must be below text.size(), because the first byte is read without a check.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  const std::optional<LeadByte> lead = lead_byte(b0);
  if (!lead) {
    ++pos;
    return std::nullopt;
  }
  // The shift keeps the lead byte's payload bits: for length 3 the mask is 0x0f, so E2 82 AC
  // starts at 2 and ends as U+20AC.
  char32_t cp = b0 & (0x7f >> lead->length);
  std::size_t taken = 1;
  for (; taken < lead->length && pos + taken < text.size(); ++taken) {
    const unsigned char b = byte(pos + taken);
    const unsigned char lo = taken == 1 ? lead->second_min : 0x80;
    const unsigned char hi = taken == 1 ? lead->second_max : 0xbf;
    // The byte that does not fit is left unread for the next call: E2 41 gives one invalid
    // sequence, then 'A'.
    if (b < lo || b > hi) break;
    cp = (cp << 6) | (b & 0x3f);
  }
  pos += taken;
  if (taken < lead->length) return std::nullopt;
  return cp;
}

std::u32string utf8_to_utf32(std::string_view text) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();)
    out.push_back(decode_utf8(text, pos).value_or(0xfffd));
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xc0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xe0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  } else {
    out.push_back(static_cast<char>(0xf0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3f)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3f)));
  }
}

std::string utf32_to_utf8(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append_utf8(out, cp > 0x10ffff ? char32_t{0xfffd} : cp);
  return out;
}

std::size_t utf8_length(std::string_view text) {
  std::size_t n = 0;
  // Each call advances by at least one byte, so the loop ends.
  for (std::size_t pos = 0; pos < text.size(); ++n) decode_utf8(text, pos);
  return n;
}

}  // namespace Travine
