#pragma once
// Element types of arrays, named by their conventional short names ("int16", "float64",
// "datetime64[ns]", "<U5", "|S8", ...).

#include <complex>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "travine/core/float16.h"

namespace Travine {

class Value;

enum class DTypeKind : std::uint8_t {
  Int8,
  Int16,
  Int32,
  Int64,
  UInt8,
  UInt16,
  UInt32,
  UInt64,
  Float16,
  Float32,
  Float64,
  Complex64,
  Complex128,
  Bool,
  Datetime64,  // 64-bit signed nanoseconds since 1970-01-01 UTC
  Object,      // general values (Value)
  Unicode,     // fixed width text, stored as `width` UTF-32 code units per element
  Bytes,       // fixed width byte strings, `width` bytes per element
};

// A time stamp element: nanoseconds since the epoch; INT64_MIN marks "not a time".
struct Datetime64 {
  std::int64_t ns = 0;
  static constexpr std::int64_t NAT = INT64_MIN;
  friend bool operator==(Datetime64, Datetime64) = default;
};

class DType {
 public:
  constexpr DType(DTypeKind kind = DTypeKind::Float64, std::uint32_t width = 0)
      : kind_(kind), width_(width) {}

  constexpr DTypeKind kind() const noexcept { return kind_; }
  // Characters (Unicode) or bytes (Bytes) per element; 0 for every other kind.
  constexpr std::uint32_t width() const noexcept { return width_; }
  std::size_t itemsize() const noexcept;
  std::string name() const;

  bool is_integer() const noexcept;  // signed or unsigned integers, not bool
  bool is_signed_integer() const noexcept;
  bool is_unsigned_integer() const noexcept;
  bool is_real() const noexcept;  // float16, float32, float64
  bool is_complex() const noexcept;
  bool is_numeric() const noexcept { return is_integer() || is_real() || is_complex(); }
  bool is_bool() const noexcept { return kind_ == DTypeKind::Bool; }
  bool is_datetime() const noexcept { return kind_ == DTypeKind::Datetime64; }
  bool is_object() const noexcept { return kind_ == DTypeKind::Object; }
  bool is_text() const noexcept { return kind_ == DTypeKind::Unicode; }
  bool is_bytes() const noexcept { return kind_ == DTypeKind::Bytes; }

  // Parses a conventional name ("int16", "float32", "<U3", "|S2", "datetime64[ns]", ...).
  static std::optional<DType> from_name(std::string_view name);

  friend constexpr bool operator==(DType, DType) = default;

 private:
  DTypeKind kind_;
  std::uint32_t width_;
};

// The element type of a C++ element type.
template <typename T>
struct dtype_of;
#define TRAVINE_DTYPE_OF(T, K)                  \
  template <>                                   \
  struct dtype_of<T> {                          \
    static constexpr DType value{DTypeKind::K}; \
  };
TRAVINE_DTYPE_OF(std::int8_t, Int8)
TRAVINE_DTYPE_OF(std::int16_t, Int16)
TRAVINE_DTYPE_OF(std::int32_t, Int32)
TRAVINE_DTYPE_OF(std::int64_t, Int64)
TRAVINE_DTYPE_OF(std::uint8_t, UInt8)
TRAVINE_DTYPE_OF(std::uint16_t, UInt16)
TRAVINE_DTYPE_OF(std::uint32_t, UInt32)
TRAVINE_DTYPE_OF(std::uint64_t, UInt64)
TRAVINE_DTYPE_OF(Float16, Float16)
TRAVINE_DTYPE_OF(float, Float32)
TRAVINE_DTYPE_OF(double, Float64)
TRAVINE_DTYPE_OF(std::complex<float>, Complex64)
TRAVINE_DTYPE_OF(std::complex<double>, Complex128)
TRAVINE_DTYPE_OF(bool, Bool)
TRAVINE_DTYPE_OF(Datetime64, Datetime64)
TRAVINE_DTYPE_OF(Value, Object)
#undef TRAVINE_DTYPE_OF

template <typename T>
inline constexpr DType dtype_v = dtype_of<T>::value;

}  // namespace Travine

#include "travine/core/dtype_visit.h"
