#pragma once
// The one error the library's decoders raise: the Thrift decoder, the page codecs and encodings,
// the Parquet metadata and schema, and the MAT Level 5 parser. It says what is wrong and at which
// byte of the buffer being decoded; the reader that called the decoder knows where that buffer
// lies (a file, a column chunk, a page, an inflated variable) and turns it into the message the
// user sees. It is an invalid-value error already, so one that no reader rephrases still leaves
// the library as a typed error.

#include <cstddef>
#include <string>
#include <utility>

#include "travine/core/errors.h"

namespace Travine {

class CorruptDataError : public InvalidValueError {
 public:
  explicit CorruptDataError(std::string detail, std::size_t offset = 0)
      : InvalidValueError(detail), detail_(std::move(detail)), offset_(offset) {}

  // What is wrong, without where.
  const std::string& detail() const noexcept { return detail_; }
  // The byte of the decoded buffer it was found at.
  std::size_t offset() const noexcept { return offset_; }

 private:
  std::string detail_;
  std::size_t offset_;
};

}  // namespace Travine
