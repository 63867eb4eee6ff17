/*
 * Answers questions about an element type (size in bytes, conventional name, numeric family) from
 * its kind and, for text and byte strings, its width. `from_name` is the inverse of `name`: it
 * compares against the names `name` produces and parses the width itself for the two kinds that
 * carry one.
 */
#include "travine/core/dtype.h"

#include <charconv>

#include "travine/core/value.h"

namespace Travine {

std::size_t DType::itemsize() const noexcept {
  switch (kind_) {
    case DTypeKind::Int8:
    case DTypeKind::UInt8:
    case DTypeKind::Bool:
      return 1;
    case DTypeKind::Int16:
    case DTypeKind::UInt16:
    case DTypeKind::Float16:
      return 2;
    case DTypeKind::Int32:
    case DTypeKind::UInt32:
    case DTypeKind::Float32:
      return 4;
    case DTypeKind::Int64:
    case DTypeKind::UInt64:
    case DTypeKind::Float64:
    // Two 4-byte floats; the number in a complex name counts the bits of both parts together.
    case DTypeKind::Complex64:
    case DTypeKind::Datetime64:
      return 8;
    case DTypeKind::Complex128:
      return 16;
    case DTypeKind::Object:
      // Needs the complete `Value` type, which dtype.h only declares; this is why value.h is
      // included here.
      return sizeof(Value);
    case DTypeKind::Unicode:
      // One UTF-32 code unit takes four bytes, so "<U5" has 20-byte elements.
      return 4u * width_;
    case DTypeKind::Bytes:
      return width_;
  }
  // Reached only when `kind_` holds a value outside the enumeration. The switch has no default, so
  // compilers can warn when a new kind lacks a case.
  return 0;
}

std::string DType::name() const {
  switch (kind_) {
    case DTypeKind::Int8:
      return "int8";
    case DTypeKind::Int16:
      return "int16";
    case DTypeKind::Int32:
      return "int32";
    case DTypeKind::Int64:
      return "int64";
    case DTypeKind::UInt8:
      return "uint8";
    case DTypeKind::UInt16:
      return "uint16";
    case DTypeKind::UInt32:
      return "uint32";
    case DTypeKind::UInt64:
      return "uint64";
    case DTypeKind::Float16:
      return "float16";
    case DTypeKind::Float32:
      return "float32";
    case DTypeKind::Float64:
      return "float64";
    case DTypeKind::Complex64:
      return "complex64";
    case DTypeKind::Complex128:
      return "complex128";
    case DTypeKind::Bool:
      return "bool";
    case DTypeKind::Datetime64:
      return "datetime64[ns]";
    case DTypeKind::Object:
      return "object";
    case DTypeKind::Unicode:
      return "<U" + std::to_string(width_);
    case DTypeKind::Bytes:
      return "|S" + std::to_string(width_);
  }
  return "?";
}

// Goes by kind, not by storage: Datetime64 wraps a signed 64-bit count but is not an integer here,
// and neither is Bool.
bool DType::is_signed_integer() const noexcept {
  return kind_ == DTypeKind::Int8 || kind_ == DTypeKind::Int16 || kind_ == DTypeKind::Int32 ||
         kind_ == DTypeKind::Int64;
}

bool DType::is_unsigned_integer() const noexcept {
  return kind_ == DTypeKind::UInt8 || kind_ == DTypeKind::UInt16 || kind_ == DTypeKind::UInt32 ||
         kind_ == DTypeKind::UInt64;
}

bool DType::is_integer() const noexcept { return is_signed_integer() || is_unsigned_integer(); }

bool DType::is_real() const noexcept {
  return kind_ == DTypeKind::Float16 || kind_ == DTypeKind::Float32 || kind_ == DTypeKind::Float64;
}

bool DType::is_complex() const noexcept {
  return kind_ == DTypeKind::Complex64 || kind_ == DTypeKind::Complex128;
}

std::optional<DType> DType::from_name(std::string_view name) {
  // The kinds whose name carries no width. A new kind of that sort must be added here as well as
  // to `name`, or its name will not parse.
  static constexpr DTypeKind fixed[] = {
      DTypeKind::Int8,       DTypeKind::Int16,   DTypeKind::Int32,      DTypeKind::Int64,
      DTypeKind::UInt8,      DTypeKind::UInt16,  DTypeKind::UInt32,     DTypeKind::UInt64,
      DTypeKind::Float16,    DTypeKind::Float32, DTypeKind::Float64,    DTypeKind::Complex64,
      DTypeKind::Complex128, DTypeKind::Bool,    DTypeKind::Datetime64, DTypeKind::Object};
  for (DTypeKind kind : fixed) {
    if (DType(kind).name() == name) return DType(kind);
  }
  auto parse_width = [](std::string_view digits) -> std::optional<std::uint32_t> {
    std::uint32_t width = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // `from_chars` stops at the first character that is not a digit, so the end check rejects
    // "<U5x"; `ec` reports a missing number or one too large for 32 bits. Zero is accepted, so
    // "<U0" gives elements of zero bytes.
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) {
      return std::nullopt;
    }
    return width;
  };
  if (name.starts_with("<U")) {
    if (auto w = parse_width(name.substr(2))) return DType(DTypeKind::Unicode, *w);
  } else if (name.starts_with("|S")) {
    if (auto w = parse_width(name.substr(2))) return DType(DTypeKind::Bytes, *w);
  }
  return std::nullopt;
}

}  // namespace Travine
