/*
 * Turns an encoding name into a CsvEncoding, trims white space at two levels and converts bytes to
 * UTF-8. The byte-level trim looks at single bytes and so suits text in any of the encodings; the
 * text-level trim decodes characters and expects UTF-8. Both trims return views into the caller's
 * text, while the conversions return new strings.
 */
#include "travine/csv/csv_text.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"

namespace Travine {

// The name is trimmed and lowered, with "-" and inner spaces turned into "_", before an exact
// look-up: " ISO-8859-1 " becomes "iso_8859_1". Underscores are not dropped, which is why the
// table holds both "utf_8" and "utf8".
CsvEncoding csv_encoding_from_name(std::string_view name) {
  std::string key;
  for (char c : trim_csv_space(name)) {
    key.push_back(c == '-' || c == ' '
                      ? '_'
                      : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  static constexpr std::pair<std::string_view, CsvEncoding> names[] = {
      {"utf_8", CsvEncoding::Utf8},       {"utf8", CsvEncoding::Utf8},
      {"u8", CsvEncoding::Utf8},          {"utf_8_sig", CsvEncoding::Utf8Sig},
      {"utf8_sig", CsvEncoding::Utf8Sig}, {"latin_1", CsvEncoding::Latin1},
      {"latin1", CsvEncoding::Latin1},    {"latin", CsvEncoding::Latin1},
      {"l1", CsvEncoding::Latin1},        {"iso_8859_1", CsvEncoding::Latin1},
      {"iso8859_1", CsvEncoding::Latin1}, {"8859", CsvEncoding::Latin1},
      {"cp819", CsvEncoding::Latin1},     {"ascii", CsvEncoding::Ascii},
      {"us_ascii", CsvEncoding::Ascii},   {"646", CsvEncoding::Ascii},
  };
  for (const auto& [n, e] : names) {
    if (key == n) return e;
  }
  throw InvalidValueError("Unsupported CSV encoding " + quoted_form(name) +
                          ": use utf-8, utf-8-sig, latin-1 or ascii");
}

std::string_view trim_csv_space(std::string_view text) noexcept {
  while (!text.empty() && is_csv_space(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && is_csv_space(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

namespace {

bool is_unicode_space(char32_t c) noexcept {
  return c == 0x85 || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) || c == 0x2028 ||
         c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}

// Bytes of the white-space character that `text` starts with, 0 when it starts with none.
std::size_t leading_space_bytes(std::string_view text) noexcept {
  // Needs non-empty text, as does trailing_space_bytes; the loops in trim_csv_text check that
  // before each call.
  const auto c = static_cast<unsigned char>(text.front());
  if (c < 0x80) return is_csv_space(c) ? 1 : 0;
  std::size_t pos = 0;
  const std::optional<char32_t> cp = decode_utf8(text, pos);
  return cp && is_unicode_space(*cp) ? pos : 0;
}

// Bytes of the white-space character that `text` ends with, 0 when it ends with none.
std::size_t trailing_space_bytes(std::string_view text) noexcept {
  std::size_t start = text.size() - 1;
  // Steps back over at most three continuation bytes to reach a lead byte, since a UTF-8 character
  // has at most four bytes. For U+3000 (e3 80 80) start moves back two places to e3.
  while (start > 0 && text.size() - start < 4 &&
         (static_cast<unsigned char>(text[start]) & 0xc0) == 0x80)
    --start;
  const std::string_view last = text.substr(start);
  if (last.size() == 1) return is_csv_space(static_cast<unsigned char>(last.front())) ? 1 : 0;
  std::size_t pos = 0;
  const std::optional<char32_t> cp = decode_utf8(last, pos);
  // The decoded character must reach the very end. In c2 a0 80 the no-break space ends after two
  // of three bytes, so the stray 80 stays and nothing is trimmed.
  return cp && pos == last.size() && is_unicode_space(*cp) ? pos : 0;
}

}  // namespace

std::string_view trim_csv_text(std::string_view text) noexcept {
  while (!text.empty()) {
    const std::size_t n = leading_space_bytes(text);
    if (n == 0) break;
    text.remove_prefix(n);
  }
  while (!text.empty()) {
    const std::size_t n = trailing_space_bytes(text);
    if (n == 0) break;
    text.remove_suffix(n);
  }
  return text;
}

std::string latin1_to_utf8(std::string_view bytes) {
  std::string out;
  // Each byte from 0x80 up takes two bytes in UTF-8 (e9 becomes c3 a9), so the size plus the count
  // of such bytes is the exact length of the result.
  out.reserve(bytes.size() + static_cast<std::size_t>(std::count_if(
                                 bytes.begin(), bytes.end(), [](char c) { return c & 0x80; })));
  for (char c : bytes) append_utf8(out, static_cast<unsigned char>(c));
  return out;
}

std::string decode_csv_text_lenient(std::string_view bytes, CsvEncoding encoding) {
  if (encoding == CsvEncoding::Latin1) return latin1_to_utf8(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[pos]);
    if (c < 0x80) {
      // A run of ASCII is copied in one piece, as it reads the same in the encodings that get
      // here.
      const std::size_t start = pos;
      while (pos < bytes.size() && static_cast<unsigned char>(bytes[pos]) < 0x80) ++pos;
      out.append(bytes.substr(start, pos - start));
      continue;
    }
    if (encoding == CsvEncoding::Ascii) {
      // In ASCII each high byte is replaced by itself, so a two-byte UTF-8 character gives two
      // U+FFFD.
      append_utf8(out, 0xfffd);
      ++pos;
      continue;
    }
    const std::size_t start = pos;
    // The loop relies on decode_utf8 moving pos forward even when it fails, since nothing else on
    // this path does.
    if (decode_utf8(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      append_utf8(out, 0xfffd);
    }
  }
  return out;
}

}  // namespace Travine
