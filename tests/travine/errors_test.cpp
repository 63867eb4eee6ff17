#include "travine/core/errors.h"

#include <gtest/gtest.h>

namespace Travine {
namespace {

TEST(Errors, EachKindHasItsTypeAndPrintableName) {
  const struct {
    ErrorKind kind;
    const char* name;
  } cases[] = {
      {ErrorKind::FileNotFound, "FileNotFoundError"}, {ErrorKind::IsADirectory, "IsADirectoryError"},
      {ErrorKind::NotADirectory, "NotADirectoryError"}, {ErrorKind::FileExists, "FileExistsError"},
      {ErrorKind::InvalidValue, "ValueError"},        {ErrorKind::MissingKey, "KeyError"},
      {ErrorKind::TypeError, "TypeError"},            {ErrorKind::StateError, "RuntimeError"},
      {ErrorKind::DivisionByZero, "ZeroDivisionError"},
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

}  // namespace
}  // namespace Travine
