/*
 * Holds the parts of the tokenizer outside the per-row loop: the byte tables, comments, quoted
 * fields and decoding errors. The scanning methods take a position and return the one after what
 * they consumed, while line_ and content_lines_ advance as line breaks are passed. The text and
 * the path are not copied, so both must outlive the tokenizer.
 */
#include "travine/csv/csv_tokenizer.h"

#include <cstdio>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

CsvTokenizer::CsvTokenizer(std::string_view text, const CsvDialect& dialect,
                           CsvValidation validation, std::size_t file_offset,
                           const std::filesystem::path& path, std::string_view encoding_name)
    : text_(text),
      cur_(text.data()),
      end_(text.data() + text.size()),
      dialect_(dialect),
      validation_(validation),
      file_offset_(file_offset),
      path_(path),
      encoding_name_(encoding_name) {
  stop_['\n'] = stop_['\r'] = stop_['#'] = 1;
  if (dialect_.whitespace) {
    stop_[' '] = stop_['\t'] = 1;
  } else {
    stop_[static_cast<unsigned char>(dialect_.delimiter)] = 1;
  }
  // Copied before the non-ASCII bytes are marked below: those interrupt a scan for validation but
  // do not end a field.
  field_end_ = stop_;
  if (validation_ != CsvValidation::None) {
    for (std::size_t c = 0x80; c < 0x100; ++c) stop_[c] = 1;
  }
}

void CsvTokenizer::throw_decode_error(const char* p) const {
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02x", static_cast<unsigned char>(*p));
  const auto offset = file_offset_ + static_cast<std::size_t>(p - text_.data());
  throw InvalidValueError("Cannot decode " + path_form(path_) + " as " +
                          quoted_form(encoding_name_) + ": invalid byte " + hex +
                          " at byte offset " + std::to_string(offset));
}

const char* CsvTokenizer::check_non_ascii(const char* p) {
  if (validation_ == CsvValidation::None) return p + 1;
  if (validation_ == CsvValidation::Ascii) throw_decode_error(p);
  std::size_t pos = static_cast<std::size_t>(p - text_.data());
  if (!decode_utf8(text_, pos)) throw_decode_error(p);
  return text_.data() + pos;
}

// Bytes in comments are validated too, so an undecodable one fails the parse even there.
const char* CsvTokenizer::skip_comment(const char* p) {
  while (p < end_) {
    const char c = *p;
    if (c == '\n' || c == '\r') return skip_line_break(p);
    p = static_cast<unsigned char>(c) >= 0x80 ? check_non_ascii(p) : p + 1;
  }
  return p;
}

// Applies the content-line rule to a line inside quotes: after the breaks in "a\n\n#b\nc" only the
// line with c adds to the count.
void CsvTokenizer::count_continuation_line(const char* p) noexcept {
  while (p < end_ && is_blank(*p)) ++p;
  if (p < end_ && *p != '\n' && *p != '\r' && *p != '#') ++content_lines_;
}

const char* CsvTokenizer::quoted_field(const char* p, std::string_view& text) {
  // Kept for the error message, because line_ moves on with each break inside the quotes.
  const std::size_t start_line = line_;
  bool use_scratch = false;
  const char* q = p + 1;
  const char* segment = q;
  for (;;) {
    while (q < end_) {
      const char c = *q;
      if (c == '"' || c == '\n' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) break;
      ++q;
    }
    if (q == end_) {
      throw InvalidValueError("Unterminated quoted field starting in line " +
                              std::to_string(start_line) + " of " + path_form(path_));
    }
    const char c = *q;
    if (c == '"') {
      if (q + 1 < end_ && q[1] == '"') {
        // The scratch buffer is cleared on first use within a field; later pieces append to it.
        // The append takes the first quote of the pair and skips the second.
        if (!use_scratch) scratch_.clear();
        use_scratch = true;
        scratch_.append(segment, q + 1);
        q += 2;
        segment = q;
        continue;
      }
      break;
    }
    if (c == '\n' || c == '\r') {
      q = skip_line_break(q);
      count_continuation_line(q);
    } else {
      q = check_non_ascii(q);
    }
  }
  // q is at the closing quote; anything after it up to the delimiter belongs to the field.
  const char* after = q + 1;
  // Quotes have no special meaning in this tail: "a""b"x gives a"bx, and "a"b"c" gives ab"c".
  const char* tail_end = scan_unquoted(after);
  if (tail_end != after) {
    if (!use_scratch) scratch_.clear();
    use_scratch = true;
  }
  if (use_scratch) {
    scratch_.append(segment, q);
    scratch_.append(after, tail_end);
    text = scratch_;
  } else {
    // With no doubled quote and no tail, the field is a view of the original text and nothing is
    // copied.
    text = std::string_view(segment, static_cast<std::size_t>(q - segment));
  }
  return tail_end;
}

}  // namespace Travine
