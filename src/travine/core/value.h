#pragma once
// A general value: what object arrays hold and what readers return for things that are not plain
// arrays (MAT structs and cells, decoded attributes, nested Parquet cells, metadata entries).

#include <complex>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"

namespace Travine {

class Value;
using Sequence = std::vector<Value>;
using ValueMap = OrderedMap<Value>;

struct Absent {
  friend bool operator==(Absent, Absent) { return true; }
};
// A byte string (not text).
struct Bytes {
  std::string data;
  friend bool operator==(const Bytes&, const Bytes&) = default;
};
// A point in time: nanoseconds since 1970-01-01 UTC, with the zone it is shown in (empty: none).
struct Timestamp {
  std::int64_t ns = 0;
  std::string zone;
  friend bool operator==(const Timestamp&, const Timestamp&) = default;
};
// Anything else a reader meets, kept as a type name and a text form.
struct OtherValue {
  std::string type_name;
  std::string text;
  friend bool operator==(const OtherValue&, const OtherValue&) = default;
};

class Value {
 public:
  enum class Kind {
    Absent,
    Bool,
    Int,
    UInt,
    Real,
    Complex,
    Text,
    Bytes,
    Timestamp,
    Array,
    Sequence,
    Map,
    Other
  };

  Value() = default;
  Value(Absent) {}
  Value(bool v) : v_(v) {}
  template <typename I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool> && !std::is_same_v<I, char>)
      Value(I v) {
    if constexpr (std::is_signed_v<I>) {
      v_ = static_cast<std::int64_t>(v);
    } else if (static_cast<std::uint64_t>(v) <= static_cast<std::uint64_t>(INT64_MAX)) {
      v_ = static_cast<std::int64_t>(v);
    } else {
      v_ = static_cast<std::uint64_t>(v);
    }
  }
  Value(double v) : v_(v) {}
  Value(std::complex<double> v) : v_(v) {}
  Value(std::string v) : v_(std::move(v)) {}
  Value(const char* v) : v_(std::string(v)) {}
  Value(Bytes v) : v_(std::move(v)) {}
  Value(Timestamp v) : v_(std::move(v)) {}
  Value(Array v) : v_(std::move(v)) {}
  Value(Sequence v) : v_(std::make_shared<const Sequence>(std::move(v))) {}
  Value(ValueMap v) : v_(std::make_shared<const ValueMap>(std::move(v))) {}
  Value(OtherValue v) : v_(std::move(v)) {}

  Kind kind() const noexcept { return static_cast<Kind>(v_.index()); }
  bool is_absent() const noexcept { return kind() == Kind::Absent; }
  bool is_bool() const noexcept { return kind() == Kind::Bool; }
  bool is_int() const noexcept { return kind() == Kind::Int || kind() == Kind::UInt; }
  bool is_real() const noexcept { return kind() == Kind::Real; }
  bool is_number() const noexcept { return is_int() || is_real() || kind() == Kind::Complex; }
  bool is_text() const noexcept { return kind() == Kind::Text; }
  bool is_array() const noexcept { return kind() == Kind::Array; }
  bool is_sequence() const noexcept { return kind() == Kind::Sequence; }
  bool is_map() const noexcept { return kind() == Kind::Map; }

  bool as_bool() const { return get<bool>(); }
  std::int64_t as_int() const { return get<std::int64_t>(); }
  std::uint64_t as_uint() const { return get<std::uint64_t>(); }
  double as_real() const { return get<double>(); }
  std::complex<double> as_complex() const { return get<std::complex<double>>(); }
  const std::string& as_text() const { return get<std::string>(); }
  const Bytes& as_bytes() const { return get<Bytes>(); }
  const Timestamp& as_timestamp() const { return get<Timestamp>(); }
  const Array& as_array() const { return get<Array>(); }
  const Sequence& as_sequence() const { return *get<std::shared_ptr<const Sequence>>(); }
  const ValueMap& as_map() const { return *get<std::shared_ptr<const ValueMap>>(); }
  const OtherValue& as_other() const { return get<OtherValue>(); }
  // Integers, reals and booleans as a 64-bit real; throws TypeError otherwise.
  double to_double() const;

  // Structural equality; arrays compare equal when they are the same view of the same storage.
  friend bool operator==(const Value& a, const Value& b);

 private:
  template <typename T>
  const T& get() const {
    if (const T* p = std::get_if<T>(&v_)) return *p;
    throw TypeError("value is not of the requested kind");
  }

  std::variant<Absent, bool, std::int64_t, std::uint64_t, double, std::complex<double>, std::string,
               Bytes, Timestamp, Array, std::shared_ptr<const Sequence>,
               std::shared_ptr<const ValueMap>, OtherValue>
      v_;
};

}  // namespace Travine
