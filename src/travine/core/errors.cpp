#include "travine/core/errors.h"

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
  }
  return "Error";
}

}  // namespace Travine
