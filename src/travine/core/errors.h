#pragma once
// The library's error model: one base exception carrying a kind and a message, one subclass per
// kind. Readers translate failures of the C libraries they use into these at their boundary;
// writers turn the system's refusals to store an output (no space, a read-only file system, no
// permission, a quota) into the one output-failure kind, never into a kind that blames the input.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Travine {

enum class ErrorKind {
  FileNotFound,
  IsADirectory,
  NotADirectory,
  FileExists,
  InvalidValue,
  MissingKey,
  TypeError,
  StateError,
  DivisionByZero,
  // The system refused to store an output: "Cannot write {path}: {reason}".
  OutputFailed,
};

// The printable name of an error kind, as shown in batch progress lines ("ValueError", ...).
std::string_view error_kind_name(ErrorKind kind);

class TravineError : public std::runtime_error {
 public:
  // The message is kept as one printable line: control characters and bytes that are not UTF-8
  // (from names read out of a file or texts of a C library) are written as the quoted form
  // escapes them.
  TravineError(ErrorKind kind, const std::string& message);
  ErrorKind kind() const noexcept { return kind_; }
  std::string_view kind_name() const { return error_kind_name(kind_); }
  std::string message() const { return what(); }

 private:
  ErrorKind kind_;
};

template <ErrorKind Kind>
class TypedError : public TravineError {
 public:
  explicit TypedError(const std::string& message) : TravineError(Kind, message) {}
};

using FileNotFoundError = TypedError<ErrorKind::FileNotFound>;
using IsADirectoryError = TypedError<ErrorKind::IsADirectory>;
using NotADirectoryError = TypedError<ErrorKind::NotADirectory>;
using FileExistsError = TypedError<ErrorKind::FileExists>;
using InvalidValueError = TypedError<ErrorKind::InvalidValue>;
using MissingKeyError = TypedError<ErrorKind::MissingKey>;
using TypeError = TypedError<ErrorKind::TypeError>;
using StateError = TypedError<ErrorKind::StateError>;
using DivisionByZeroError = TypedError<ErrorKind::DivisionByZero>;

// A write, a folder creation or a rename of an output that the system refused, with its errno
// (0 when the system gave none) and the path named in the message: always the final output,
// never a temporary name.
class OutputError : public TypedError<ErrorKind::OutputFailed> {
 public:
  // "Cannot write {path}: {reason}", the reason being the system's text for `error_number` ("the
  // write did not complete" for 0).
  OutputError(const std::filesystem::path& output, int error_number);
  // "{message}" as given, for failures that are not a plain write ("Cannot create the folder
  // {path}: {reason}").
  OutputError(const std::string& message, int error_number);
  int error_number() const noexcept { return error_number_; }

 private:
  int error_number_;
};

// The system's text for an errno ("No space left on device").
std::string system_reason(int error_number);

// Throws an error of `kind` with `message`: the typed class of that kind, so callers that catch
// one kind still catch it.
[[noreturn]] void throw_error(ErrorKind kind, const std::string& message);

}  // namespace Travine
