#pragma once
// Text encodings the CSV reader accepts and the white-space rules shared by its inspection and its
// tokenizer, so that both agree on which lines are blank.

#include <cstdint>
#include <string>
#include <string_view>

namespace Travine {

enum class CsvEncoding : std::uint8_t { Utf8, Utf8Sig, Latin1, Ascii };

// "utf-8", "UTF8", "utf_8_sig", "latin-1", "iso-8859-1", "ascii", ... (case, "-", "_" and spaces
// do not matter). Throws InvalidValueError for any other name.
CsvEncoding csv_encoding_from_name(std::string_view name);

// Space, tab, line feed, carriage return, vertical tab, form feed and the separators 0x1c..0x1f.
inline bool is_csv_space(unsigned char c) noexcept {
  return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1c && c <= 0x1f);
}

std::string_view trim_csv_space(std::string_view text) noexcept;

// Trims UTF-8 text as text trimming does: the white space above and the Unicode white-space
// characters (no-break space U+00A0, next line U+0085, the spaces U+2000..U+200A, ideographic
// space U+3000, ...). The inspection and the column names trim this way.
std::string_view trim_csv_text(std::string_view text) noexcept;

// The bytes as UTF-8 text; bytes that do not decode become U+FFFD.
std::string decode_csv_text_lenient(std::string_view bytes, CsvEncoding encoding);

// Latin-1 bytes as UTF-8 text (every byte is a character).
std::string latin1_to_utf8(std::string_view bytes);

}  // namespace Travine
