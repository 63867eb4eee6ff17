#include "travine/core/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <vector>

#include "support/test_support.h"
#include "travine/core/corrupt_data.h"
#include "travine/core/memory.h"
#include "travine/core/ordered_map.h"
#include "travine/core/storage.h"

namespace Travine {
namespace {

TEST(Errors, EachKindHasItsTypeAndPrintableName) {
  const struct {
    ErrorKind kind;
    const char* name;
  } cases[] = {
      {ErrorKind::FileNotFound, "FileNotFoundError"},
      {ErrorKind::IsADirectory, "IsADirectoryError"},
      {ErrorKind::NotADirectory, "NotADirectoryError"},
      {ErrorKind::FileExists, "FileExistsError"},
      {ErrorKind::InvalidValue, "ValueError"},
      {ErrorKind::MissingKey, "KeyError"},
      {ErrorKind::TypeError, "TypeError"},
      {ErrorKind::StateError, "RuntimeError"},
      {ErrorKind::DivisionByZero, "ZeroDivisionError"},
      {ErrorKind::OutputFailed, "OSError"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_kind_name(c.kind), c.name);

  try {
    throw MissingKeyError("Variable 'x' not found. Available: []");
  } catch (const TravineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::MissingKey);
    EXPECT_EQ(e.kind_name(), "KeyError");
    EXPECT_STREQ(e.what(), "Variable 'x' not found. Available: []");
  }
  // Each kind can be caught on its own.
  EXPECT_THROW(throw DivisionByZeroError("x"), DivisionByZeroError);
  EXPECT_THROW(throw StateError("x"), StateError);
}

// An output the system refused names the output and the system's reason, and keeps the errno.
// Rebuilt from its kind, any error is again of its own class.
TEST(Errors, OutputErrorsNameTheOutputAndTheReason) {
  const OutputError full(std::filesystem::path("out//x/./b.h5"), ENOSPC);
  EXPECT_EQ(full.kind(), ErrorKind::OutputFailed);
  EXPECT_STREQ(full.what(), "Cannot write out/x/b.h5: No space left on device");
  EXPECT_EQ(full.error_number(), ENOSPC);
  EXPECT_STREQ(OutputError(std::filesystem::path("a.mat"), 0).what(),
               "Cannot write a.mat: the write did not complete");
  EXPECT_THROW(throw_error(ErrorKind::MissingKey, "m"), MissingKeyError);
  EXPECT_THROW(throw_error(ErrorKind::OutputFailed, "m"), OutputError);
  try {
    throw_error(ErrorKind::StateError, "state");
  } catch (const TravineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::StateError);
    EXPECT_STREQ(e.what(), "state");
  }
}

// Whatever a message quotes from a file or a C library, it stays one printable line: control
// characters and bytes that are not UTF-8 are escaped as the quoted form escapes them; what is
// printable, escapes already made included, stays as it is.
TEST(Errors, MessagesStayOnePrintableLine) {
  const struct {
    std::string raw;
    std::string shown;
  } cases[] = {
      {"object 'a\vb' doesn't exist", "object 'a\\x0bb' doesn't exist"},
      {"name 'caf\xc3\xa9 \xff\xfe'", "name 'caf\xc3\xa9 \\udcff\\udcfe'"},
      {"time = Mon Jan  1\n, errno = 28", "time = Mon Jan  1\\n, errno = 28"},
      {"already 'a\\x0bb' \"quoted\"", "already 'a\\x0bb' \"quoted\""},
  };
  for (const auto& c : cases) EXPECT_EQ(InvalidValueError(c.raw).message(), c.shown) << c.raw;
}

// A refused allocation is an invalid value naming what asked for how much; never std::bad_alloc.
// The decoders' own error and a missing map key are library errors like any other, so none can
// leave the library as something its callers do not catch.
TEST(Errors, DecoderFailuresAndMissingKeysAreTypedErrors) {
  try {
    throw CorruptDataError("level data shorter than its length prefix", 17);
  } catch (const InvalidValueError& e) {
    EXPECT_STREQ(e.what(), "level data shorter than its length prefix");
    const auto& corrupt = dynamic_cast<const CorruptDataError&>(e);
    EXPECT_EQ(corrupt.detail(), "level data shorter than its length prefix");
    EXPECT_EQ(corrupt.offset(), 17u);
  }
  OrderedMap<int> map;
  map.insert_or_assign("a", 1);
  EXPECT_EQ(map.at("a"), 1);
  EXPECT_TRAVINE_ERROR(map.at("b"), ErrorKind::MissingKey, "'b'");
}

TEST(OutOfMemory, RefusedAllocationsBecomeTypedErrors) {
  EXPECT_TRAVINE_ERROR(allocating("A test buffer", 123, []() -> int { throw std::bad_alloc(); }),
                       ErrorKind::InvalidValue,
                       "A test buffer needs 123 bytes, more than this machine can give");
  // Other failures pass through.
  EXPECT_THROW(allocating("A test buffer", 7, [] { return std::vector<int>().at(1); }),
               std::out_of_range);
  EXPECT_THROW(allocating("A test buffer", 7,
                          [] { return std::vector<char>(std::vector<char>().max_size() + 1); }),
               OutOfMemoryError);  // length_error
  EXPECT_EQ(allocating("A test buffer", 4, [] { return 4; }), 4);
  // 4 EiB is beyond any address space: refused at once, deterministically.
  const std::size_t huge = std::size_t{1} << 62;
  EXPECT_TRAVINE_ERROR(Storage::allocate(huge), ErrorKind::InvalidValue,
                       "An array needs 4611686018427387904 bytes, more than this machine can give");
  EXPECT_THROW(Storage::allocate(SIZE_MAX - 10), OutOfMemoryError);
  EXPECT_TRAVINE_ERROR(
      reading_within_memory("/data/x.csv", []() -> int { throw std::bad_alloc(); }),
      ErrorKind::InvalidValue, "Reading /data/x.csv needs more memory than this machine can give");
}

}  // namespace
}  // namespace Travine
