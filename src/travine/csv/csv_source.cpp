/*
 * Serves a CSV file's text as views into the mapped file, except that Latin-1 bytes come from a
 * converted copy, built on the first call of text() and kept.
 */
#include "travine/csv/csv_source.h"

namespace Travine {

CsvSource::CsvSource(const std::filesystem::path& path, CsvEncoding encoding,
                     std::string encoding_name, bool populate)
    : path_(path),
      encoding_(encoding),
      encoding_name_(std::move(encoding_name)),
      file_(path, populate) {
  // A UTF-8 byte-order mark is not text; skipped for plain UTF-8 too, as spreadsheet programs
  // write it without being asked.
  if (encoding_ == CsvEncoding::Utf8 || encoding_ == CsvEncoding::Utf8Sig) {
    // A file shorter than three bytes gives a shorter view here, which compares unequal, so bom_
    // stays 0.
    if (file_.bytes().substr(0, 3) == "\xEF\xBB\xBF") bom_ = 3;
  }
}

std::string_view CsvSource::text() const {
  if (encoding_ != CsvEncoding::Latin1) return raw();
  if (!transcoded_) transcoded_ = latin1_to_utf8(raw());
  return *transcoded_;
}

void CsvSource::release(std::string_view done) const noexcept {
  if (transcoded_ || done.empty()) return;
  // Views of untranscoded text point into the mapping, so the pointer difference is the file
  // offset, byte-order mark included.
  file_.release(static_cast<std::size_t>(done.data() - file_.bytes().data()), done.size());
}

CsvValidation CsvSource::validation() const noexcept {
  switch (encoding_) {
    case CsvEncoding::Latin1:
      return CsvValidation::None;
    case CsvEncoding::Ascii:
      return CsvValidation::Ascii;
    default:
      return CsvValidation::Utf8;
  }
}

}  // namespace Travine
