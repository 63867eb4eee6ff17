/*
 * Widens numeric values to double and compares values. Both branch on kind(), which is the
 * variant's index, so the Kind enumerators and the variant's alternatives must stay in the same
 * order.
 */
#include "travine/core/value.h"

namespace Travine {

double Value::to_double() const {
  switch (kind()) {
    case Kind::Bool:
      return as_bool() ? 1.0 : 0.0;
    case Kind::Int:
      // Magnitudes above 2^53 may round here.
      return static_cast<double>(as_int());
    case Kind::UInt:
      return static_cast<double>(as_uint());
    case Kind::Real:
      return as_real();
    default:
      throw TypeError("value is not a real number");
  }
}

bool operator==(const Value& a, const Value& b) {
  // Int 1 and Real 1.0 are therefore unequal. Equal kinds also guarantee that std::get below finds
  // the same alternative in b.
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case Value::Kind::Array: {
      // Elements are not read, so equal contents in separate storage compare unequal.
      const Array& x = a.as_array();
      const Array& y = b.as_array();
      return x.shares_storage_with(y) && x.dtype() == y.dtype() && x.shape() == y.shape() &&
             x.strides() == y.strides() && x.offset() == y.offset();
    }
    case Value::Kind::Sequence:
      return a.as_sequence() == b.as_sequence();
    case Value::Kind::Map:
      return a.as_map() == b.as_map();
    default:
      return std::visit(
          [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // std::visit needs the lambda to compile for every alternative, including those the
            // switch already took.
            if constexpr (std::is_same_v<T, Array> ||
                          std::is_same_v<T, std::shared_ptr<const Sequence>> ||
                          std::is_same_v<T, std::shared_ptr<const ValueMap>>) {
              return false;  // handled above
            } else {
              return x == std::get<T>(b.v_);
            }
          },
          a.v_);
  }
}

}  // namespace Travine
