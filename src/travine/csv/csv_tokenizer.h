#pragma once
// Cuts CSV text into rows and fields in one pass over its bytes. Double-quoted fields may hold the
// delimiter, line breaks and doubled quotes; spaces right after a delimiter are skipped; "#" starts
// a comment that runs to the end of the line; blank and comment-only lines are skipped; LF, CR LF
// and CR all end a line. Bytes outside ASCII are checked against the encoding as they are met.
//
// Internal to the CSV reader: fields are handed to a sink as views that are valid only during the
// call, so nothing is allocated per field.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "travine/core/utf8.h"
#include "travine/csv/csv_dialect.h"
#include "travine/csv/csv_source.h"
#include "travine/csv/csv_text.h"

namespace Travine {

class CsvTokenizer {
 public:
  // `file_offset` is the file offset of text[0], for the byte offsets of decoding errors.
  CsvTokenizer(std::string_view text, const CsvDialect& dialect, CsvValidation validation,
               std::size_t file_offset, const std::filesystem::path& path,
               std::string_view encoding_name);

  // Skips blank and comment lines, then reads one row: sink.begin_row(), then
  // sink.field(index, text) for each field. Returns the number of fields, 0 at the end.
  // A sink may also offer fast_field(index, p, end, field_end): it takes a field that starts at
  // p (not quoted) straight from the bytes and returns where it ended, a byte b with
  // field_end[b] set or the end, or nullptr to get the field as text instead.
  template <typename Sink>
  std::size_t next_row(Sink& sink);

  // The 1-based line on which the last row started.
  std::size_t row_line() const noexcept { return row_line_; }
  // Lines that are neither blank nor comments, including lines inside quoted fields.
  std::int64_t content_lines() const noexcept { return content_lines_; }
  // Quoted fields met so far.
  std::size_t quoted_fields() const noexcept { return quoted_fields_; }

  struct Position {
    const char* at;
    std::size_t line;
    std::int64_t content_lines;
  };
  Position position() const noexcept { return {cur_, line_, content_lines_}; }
  void seek(const Position& p) noexcept {
    cur_ = p.at;
    line_ = p.line;
    content_lines_ = p.content_lines;
  }

 private:
  static bool is_blank(char c) noexcept {
    return c != '\n' && c != '\r' && is_csv_space(static_cast<unsigned char>(c));
  }
  // Past one line break at p ('\n', '\r' or "\r\n").
  const char* skip_line_break(const char* p) noexcept {
    ++line_;
    if (*p == '\r' && p + 1 < end_ && p[1] == '\n') return p + 2;
    return p + 1;
  }
  // From "#" past the end of the line.
  const char* skip_comment(const char* p);
  // Past the byte sequence starting with the non-ASCII byte at p, or a decoding error.
  const char* check_non_ascii(const char* p);
  // Ends an unquoted stretch: at the delimiter, a line break, "#", the end, or (for white-space
  // rows) a blank.
  const char* scan_unquoted(const char* p);
  // A quoted field starting at the quote at p, with whatever follows the closing quote up to
  // the delimiter; `text` may view the scratch buffer.
  const char* quoted_field(const char* p, std::string_view& text);
  void count_continuation_line(const char* p) noexcept;
  [[noreturn]] void throw_decode_error(const char* p) const;

  std::string_view text_;
  const char* cur_;
  const char* end_;
  CsvDialect dialect_;
  CsvValidation validation_;
  std::size_t file_offset_;
  const std::filesystem::path& path_;
  std::string encoding_name_;
  // Non-zero for bytes that end an unquoted stretch or need a look (non-ASCII).
  std::array<std::uint8_t, 256> stop_{};
  // Non-zero for bytes that end a field: the delimiter (blanks for white-space rows), line
  // breaks and "#".
  std::array<std::uint8_t, 256> field_end_{};
  std::size_t line_ = 1;
  std::size_t row_line_ = 0;
  std::int64_t content_lines_ = 0;
  std::size_t quoted_fields_ = 0;
  std::string scratch_;
};

inline const char* CsvTokenizer::scan_unquoted(const char* p) {
  for (;;) {
    while (p < end_ && !stop_[static_cast<unsigned char>(*p)]) ++p;
    if (p < end_ && static_cast<unsigned char>(*p) >= 0x80) {
      p = check_non_ascii(p);
      continue;
    }
    return p;
  }
}

template <typename Sink>
std::size_t CsvTokenizer::next_row(Sink& sink) {
  const char* p = cur_;
  // Blank and comment lines before the row.
  for (;;) {
    const char* q = p;
    while (q < end_ && is_blank(*q)) ++q;
    if (q == end_) {
      cur_ = end_;
      return 0;
    }
    if (*q == '\n' || *q == '\r') {
      p = skip_line_break(q);
    } else if (*q == '#') {
      p = skip_comment(q);
    } else {
      if (dialect_.whitespace) p = q;
      break;
    }
  }
  row_line_ = line_;
  ++content_lines_;
  sink.begin_row();

  const char delimiter = dialect_.delimiter;
  std::size_t index = 0;
  for (;;) {
    if (!dialect_.whitespace && delimiter != ' ') {
      while (p < end_ && *p == ' ') ++p;
    }
    std::string_view field;
    const char* fast = nullptr;
    if constexpr (requires { sink.fast_field(index, p, end_, field_end_.data()); }) {
      // A sink may take a number straight from the bytes when it is the whole field.
      if (p < end_ && *p != '"') fast = sink.fast_field(index, p, end_, field_end_.data());
    }
    if (fast != nullptr) {
      p = fast;
      ++index;
    } else {
      if (p < end_ && *p == '"') {
        ++quoted_fields_;
        p = quoted_field(p, field);
      } else {
        const char* begin = p;
        p = scan_unquoted(p);
        field = std::string_view(begin, static_cast<std::size_t>(p - begin));
      }
      sink.field(index++, field);
    }
    if (p == end_) break;
    char c = *p;
    if (dialect_.whitespace) {
      if (c == ' ' || c == '\t') {
        while (p < end_ && is_blank(*p)) ++p;
        if (p == end_) break;
        c = *p;
        if (c != '\n' && c != '\r' && c != '#') continue;
      }
    } else if (c == delimiter) {
      ++p;
      continue;
    }
    p = c == '#' ? skip_comment(p) : skip_line_break(p);
    break;
  }
  cur_ = p;
  return index;
}

}  // namespace Travine
