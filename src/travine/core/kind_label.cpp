#include "travine/core/kind_label.h"

namespace Travine {

std::string kind_label(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Absent: return "NoneType";
    case Value::Kind::Bool: return "bool";
    case Value::Kind::Int:
    case Value::Kind::UInt: return "int";
    case Value::Kind::Real: return "float";
    case Value::Kind::Complex: return "complex";
    case Value::Kind::Text: return "str";
    case Value::Kind::Bytes: return "bytes";
    case Value::Kind::Timestamp: return "Timestamp";
    case Value::Kind::Array: {
      const Array& a = value.as_array();
      const bool typed_scalar = a.ndim() == 0 && (a.dtype().is_numeric() || a.dtype().is_bool() || a.dtype().is_datetime());
      return typed_scalar ? a.dtype().name() : "ndarray";
    }
    case Value::Kind::Sequence: return "list";
    case Value::Kind::Map: return "dict";
    case Value::Kind::Other: return value.as_other().type_name;
  }
  return "object";
}

}  // namespace Travine
