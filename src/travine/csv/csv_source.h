#pragma once
// The bytes of a CSV file, memory-mapped, with the encoding applied: a UTF-8 byte-order mark is
// skipped, Latin-1 text is transcoded to UTF-8 on first use, and the tokenizer is told which
// bytes it still has to validate.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "travine/csv/csv_text.h"
#include "travine/files/mapped_file.h"

namespace Travine {

// How strictly the tokenizer checks the bytes it meets.
enum class CsvValidation : std::uint8_t { None, Utf8, Ascii };

class CsvSource {
 public:
  CsvSource(const std::filesystem::path& path, CsvEncoding encoding, std::string encoding_name,
            bool populate);

  const std::filesystem::path& path() const noexcept { return path_; }
  CsvEncoding encoding() const noexcept { return encoding_; }
  const std::string& encoding_name() const noexcept { return encoding_name_; }
  // True when the file holds no character at all (zero bytes, or only a byte-order mark).
  bool empty() const noexcept { return raw().empty(); }
  // The file's bytes after a byte-order mark, in the file's encoding.
  std::string_view raw() const noexcept { return file_.bytes().substr(bom_); }
  // The text the tokenizer reads, UTF-8 or ASCII-compatible bytes still to be validated.
  std::string_view text() const;
  CsvValidation validation() const noexcept;
  // File offset of text()[0], for messages that name byte offsets (0 for transcoded text).
  std::size_t text_offset() const noexcept { return transcoded_ ? 0 : bom_; }
  // The stretch `done` of text() has been parsed: its pages of the file leave this process's
  // memory (read in again from the page cache if touched). Nothing happens for transcoded text.
  void release(std::string_view done) const noexcept;

 private:
  std::filesystem::path path_;
  CsvEncoding encoding_;
  std::string encoding_name_;
  MappedFile file_;
  std::size_t bom_ = 0;
  mutable std::optional<std::string> transcoded_;
};

}  // namespace Travine
