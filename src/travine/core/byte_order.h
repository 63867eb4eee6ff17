#pragma once
// Byte-order helpers for readers of files written on machines of the other byte order.

#include <type_traits>

namespace Travine {

// Reverses the bytes of an unsigned integer.
template <typename U>
requires(std::is_unsigned_v<U> &&
         (sizeof(U) == 1 || sizeof(U) == 2 || sizeof(U) == 4 || sizeof(U) == 8)) U swap_bytes(U v) {
  if constexpr (sizeof(U) == 1) return v;
  if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
  if constexpr (sizeof(U) == 4) return static_cast<U>(__builtin_bswap32(v));
  if constexpr (sizeof(U) == 8) return static_cast<U>(__builtin_bswap64(v));
}

}  // namespace Travine
