#pragma once
// IEEE 754 binary16 element, stored as its bit pattern; arithmetic happens after widening.

#include <cstdint>

namespace Travine {

struct Float16 {
  std::uint16_t bits = 0;

  static Float16 from_bits(std::uint16_t b) { return Float16{b}; }
  // Rounds to nearest, ties to even; overflow gives infinity, NaN stays NaN.
  static Float16 from_float(float value);
  float to_float() const;
  explicit operator float() const { return to_float(); }
  explicit operator double() const { return to_float(); }
  friend bool operator==(Float16 a, Float16 b) { return a.bits == b.bits; }
};

}  // namespace Travine
