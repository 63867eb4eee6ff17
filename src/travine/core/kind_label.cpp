/*
 * Picks a fixed word by the kind of the value, with signed and unsigned integers sharing one; an
 * Other value alone supplies its own text.
 */
#include "travine/core/kind_label.h"

namespace Travine {

std::string kind_label(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Array:
      return ARRAY_KIND_LABEL;
    case Value::Kind::Sequence:
      return SEQUENCE_KIND_LABEL;
    case Value::Kind::Map:
      return MAP_KIND_LABEL;
    case Value::Kind::Text:
      return "text";
    case Value::Kind::Int:
    case Value::Kind::UInt:
      return "int";
    case Value::Kind::Real:
      return "float";
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Complex:
      return "complex";
    case Value::Kind::Bytes:
      return "bytes";
    case Value::Kind::Absent:
      return "none";
    case Value::Kind::Timestamp:
      return "timestamp";
    case Value::Kind::Other:
      return value.as_other().type_name;
  }
  // Outside the switch, so that every path returns even for a kind that matches none of the cases.
  return "value";
}

}  // namespace Travine
