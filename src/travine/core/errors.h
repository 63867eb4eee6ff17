#pragma once
// The library's error model: one base exception carrying a kind and a message, one subclass per
// kind. Readers translate failures of the C libraries they use into these at their boundary.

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
};

// The printable name of an error kind, as shown in batch progress lines ("ValueError", ...).
std::string_view error_kind_name(ErrorKind kind);

class TravineError : public std::runtime_error {
 public:
  TravineError(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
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

}  // namespace Travine
