/*
 * Builds the library's exceptions and their messages. The constructors pass their message down to
 * `TravineError`, which makes it printable and stores the kind, while `throw_error` goes from a
 * run-time kind back to the matching exception class.
 */
#include "travine/core/errors.h"

#include <system_error>

#include "travine/core/text_forms.h"

namespace Travine {

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FileNotFound:
      return "FileNotFoundError";
    case ErrorKind::IsADirectory:
      return "IsADirectoryError";
    case ErrorKind::NotADirectory:
      return "NotADirectoryError";
    case ErrorKind::FileExists:
      return "FileExistsError";
    case ErrorKind::InvalidValue:
      return "ValueError";
    case ErrorKind::MissingKey:
      return "KeyError";
    case ErrorKind::TypeError:
      return "TypeError";
    case ErrorKind::StateError:
      return "RuntimeError";
    case ErrorKind::DivisionByZero:
      return "ZeroDivisionError";
    case ErrorKind::OutputFailed:
      return "OSError";
  }
  return "Error";
}

// Cleaning the message here, in the common base, covers the derived errors too; `what()` returns
// the cleaned text, not the original.
TravineError::TravineError(ErrorKind kind, const std::string& message)
    : std::runtime_error(printable_form(message)), kind_(kind) {}

std::string system_reason(int error_number) { return std::system_category().message(error_number); }

// Composes the message and delegates to the constructor below. An `error_number` of 0 means no
// system reason is known, so a fixed phrase takes its place.
OutputError::OutputError(const std::filesystem::path& output, int error_number)
    : OutputError("Cannot write " + path_form(output) + ": " +
                      (error_number != 0 ? system_reason(error_number)
                                         : std::string("the write did not complete")),
                  error_number) {}

OutputError::OutputError(const std::string& message, int error_number)
    : TypedError<ErrorKind::OutputFailed>(message), error_number_(error_number) {}

// The class is a template argument fixed at compile time, so a run-time kind needs one case per
// class. Throwing the base class instead would slip past a handler for, say, `MissingKeyError`.
void throw_error(ErrorKind kind, const std::string& message) {
  switch (kind) {
    case ErrorKind::FileNotFound:
      throw FileNotFoundError(message);
    case ErrorKind::IsADirectory:
      throw IsADirectoryError(message);
    case ErrorKind::NotADirectory:
      throw NotADirectoryError(message);
    case ErrorKind::FileExists:
      throw FileExistsError(message);
    case ErrorKind::InvalidValue:
      throw InvalidValueError(message);
    case ErrorKind::MissingKey:
      throw MissingKeyError(message);
    case ErrorKind::TypeError:
      throw TypeError(message);
    case ErrorKind::StateError:
      throw StateError(message);
    case ErrorKind::DivisionByZero:
      throw DivisionByZeroError(message);
    case ErrorKind::OutputFailed:
      // No errno comes with a bare kind and message, so 0 is recorded.
      throw OutputError(message, 0);
  }
  // Covers a value outside the enumeration, and keeps the function from returning, as
  // `[[noreturn]]` demands.
  throw TravineError(kind, message);
}

}  // namespace Travine
