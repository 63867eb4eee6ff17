/*
 * Converts between half and single precision by moving bit fields with integer arithmetic, so
 * neither direction depends on the floating-point rounding mode. Widening is exact. Narrowing
 * drops low bits with ties to even, and a carry out of the mantissa runs on into the exponent.
 */
#include "travine/core/float16.h"

#include <bit>
#include <cstring>

namespace Travine {

float Float16::to_float() const {
  const std::uint32_t sign = static_cast<std::uint32_t>(bits & 0x8000u) << 16;
  const std::uint32_t exponent = (bits >> 10) & 0x1fu;
  std::uint32_t mantissa = bits & 0x3ffu;
  std::uint32_t out;
  if (exponent == 0x1f) {
    out = sign | 0x7f800000u | (mantissa << 13);
  } else if (exponent != 0) {
    // The exponent biases differ by 127 - 15 = 112: 1.0 is 0x3c00 with exponent 15, which becomes
    // 127 and gives 0x3f800000.
    out = sign | ((exponent + 112) << 23) | (mantissa << 13);
  } else if (mantissa == 0) {
    out = sign;
  } else {
    // Subnormal: normalise into a float32 exponent.
    int e = -1;
    do {
      ++e;
      mantissa <<= 1;
    } while ((mantissa & 0x400u) == 0);
    out = sign | (static_cast<std::uint32_t>(112 - e) << 23) | ((mantissa & 0x3ffu) << 13);
  }
  return std::bit_cast<float>(out);
}

Float16 Float16::from_float(float value) {
  const std::uint32_t f = std::bit_cast<std::uint32_t>(value);
  const std::uint16_t sign = static_cast<std::uint16_t>((f >> 16) & 0x8000u);
  const std::uint32_t abs = f & 0x7fffffffu;
  if (abs >= 0x7f800000u) {  // inf or NaN
    // The 0x200 bit keeps the mantissa nonzero when the kept payload bits are all zero; without it
    // such a NaN would turn into infinity.
    const std::uint16_t nan_bits = abs > 0x7f800000u ? (0x200u | ((abs >> 13) & 0x3ffu)) : 0;
    return Float16{static_cast<std::uint16_t>(sign | 0x7c00u | nan_bits)};
  }
  // 0x477ff000 is 65520, halfway between the largest finite half, 65504, and 65536.
  if (abs >= 0x477ff000u) return Float16{static_cast<std::uint16_t>(sign | 0x7c00u)};  // overflow
  if (abs < 0x38800000u) {
    // Subnormal or zero in half precision: shift the full significand with rounding.
    if (abs < 0x33000000u) return Float16{sign};  // below half the smallest subnormal
    const std::uint32_t exp = abs >> 23;
    const std::uint32_t mant = (abs & 0x7fffffu) | 0x800000u;
    // exp lies in 102 ... 112 here, so shift is 14 ... 24.
    const std::uint32_t shift = 126 - exp;  // 14 + (113 - exp) - 1
    std::uint32_t half = mant >> shift;
    const std::uint32_t rem = mant & ((1u << shift) - 1);
    const std::uint32_t halfway = 1u << (shift - 1);
    // A carry to 0x400 is already the pattern of the smallest normal number.
    if (rem > halfway || (rem == halfway && (half & 1u))) ++half;
    return Float16{static_cast<std::uint16_t>(sign | half)};
  }
  std::uint32_t half = ((abs - 0x38000000u) >> 13);
  const std::uint32_t rem = abs & 0x1fffu;
  if (rem > 0x1000u || (rem == 0x1000u && (half & 1u))) ++half;
  return Float16{static_cast<std::uint16_t>(sign | half)};
}

}  // namespace Travine
