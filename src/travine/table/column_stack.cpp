/*
 * Finds one element type that a set of columns can share and copies them into a row-major matrix
 * of that type, or converts a single column. common_dtype decides pair by pair, stack_columns
 * folds it over the columns before allocating, and convert_column uses it to refuse a conversion
 * that would narrow. Both then copy through element_as, whose branches rely on the type having
 * been chosen by these rules. An input that does not fit gives an absent result.
 */
#include "travine/table/column_stack.h"

#include <algorithm>
#include <complex>
#include <type_traits>

#include "travine/core/value.h"

namespace Travine {

namespace {

template <typename T>
struct is_complex : std::false_type {};
template <typename R>
struct is_complex<std::complex<R>> : std::true_type {};

int bits(DType t) { return static_cast<int>(t.itemsize() * 8); }

// The width of the real type that holds a value of `t` in its own kind.
int real_bits(DType t) {
  // An 8-bit integer needs 16, a 16-bit one 32 and the wider ones 64, so int16 with float16 gives
  // max(32, 16) = 32, a Float32.
  if (t.is_integer()) return t.itemsize() == 1 ? 16 : t.itemsize() == 2 ? 32 : 64;
  // A complex number is two equal reals, so Complex64 counts as 32 bits.
  if (t.is_complex()) return bits(t) / 2;
  return bits(t);
}

DType signed_of_bits(int b) {
  // Rounds up to the next signed width; integer_common passes twice the unsigned width, which is
  // 16, 32 or 64.
  return DType(b <= 8    ? DTypeKind::Int8
               : b <= 16 ? DTypeKind::Int16
               : b <= 32 ? DTypeKind::Int32
                         : DTypeKind::Int64);
}

DType integer_common(DType a, DType b) {
  // With equal signedness the wider type holds every value of the narrower one.
  if (a.is_signed_integer() == b.is_signed_integer()) return bits(a) >= bits(b) ? a : b;
  const DType s = a.is_signed_integer() ? a : b;
  const DType u = a.is_signed_integer() ? b : a;
  // A strictly wider signed type already holds the unsigned range: int32 with uint16 stays int32.
  if (bits(s) > bits(u)) return s;
  // Otherwise the unsigned width is doubled: int8 with uint8 gives Int16, int32 with uint32 gives
  // Int64.
  if (bits(u) < 64) return signed_of_bits(2 * bits(u));
  // Only a 64-bit unsigned type gets here, and no signed integer is wide enough. Float64 covers
  // the range but rounds some integers beyond 2^53.
  return DType(DTypeKind::Float64);
}

// Element r of `column` converted to U (U is the common type, so the conversion keeps the kind).
template <typename U>
U element_as(const Array& column, std::int64_t r) {
  if constexpr (std::is_same_v<U, Value>) {
    return column.value_at(r);
  } else if constexpr (std::is_same_v<U, Datetime64> || std::is_same_v<U, bool>) {
    // These two are a common type only when the columns already have them, so the cells are read
    // without conversion.
    return column.at<U>(r);
  } else {
    return visit_dtype(column.dtype(), [&](auto tag) -> U {
      using T = typename decltype(tag)::type;
      if constexpr (std::is_same_v<T, Value> || std::is_same_v<T, Datetime64> ||
                    std::is_same_v<T, std::monostate>) {
        return U{};  // not reached: these never meet a numeric common type
      } else {
        const T v = column.at<T>(r);
        if constexpr (is_complex<U>::value) {
          using R = typename U::value_type;
          if constexpr (is_complex<T>::value) {
            return U(static_cast<R>(v.real()), static_cast<R>(v.imag()));
          } else {
            // The real part passes through double and the imaginary part is zero. An int64 has
            // made the common type Complex128 by now, so only magnitudes beyond 2^53 can be
            // rounded.
            return U(static_cast<R>(static_cast<double>(v)));
          }
        } else if constexpr (is_complex<T>::value) {
          return U{};  // not reached: a complex column makes the common type complex
        } else if constexpr (std::is_same_v<U, Float16>) {
          return Float16::from_float(static_cast<float>(v));
        } else if constexpr (std::is_same_v<T, Float16>) {
          return static_cast<U>(v.to_float());
        } else {
          return static_cast<U>(v);
        }
      }
    });
  }
}

}  // namespace

std::optional<DType> common_dtype(DType a, DType b) {
  // Equal types leave first, so text with text, or time stamps with time stamps, never reach the
  // mixed rules below.
  if (a == b) return a;
  auto general = [](DType t) { return t.is_text() || t.is_bytes() || t.is_object(); };
  // Must come before the time stamp test: a time stamp with a text gives general values, while a
  // time stamp with a number gives nothing.
  if (general(a) || general(b)) return DType(DTypeKind::Object);
  if (a.is_datetime() || b.is_datetime()) return std::nullopt;
  if (a.is_bool()) return b;
  if (b.is_bool()) return a;
  if (a.is_integer() && b.is_integer()) return integer_common(a, b);
  // The wider need wins: float32 with int32 gives max(32, 64) = 64, so Float64.
  const int width = std::max(real_bits(a), real_bits(b));
  if (a.is_complex() || b.is_complex()) {
    return DType(width <= 32 ? DTypeKind::Complex64 : DTypeKind::Complex128);
  }
  return DType(width <= 16   ? DTypeKind::Float16
               : width <= 32 ? DTypeKind::Float32
                             : DTypeKind::Float64);
}

std::optional<Array> stack_columns(const std::vector<Array>& columns) {
  if (columns.empty()) return std::nullopt;
  // No size equals -1, so a first column that is not one-dimensional is turned down in the loop.
  const std::int64_t rows = columns.front().ndim() == 1 ? columns.front().size() : -1;
  // The fold starts from the first column's own type, so a single column keeps it.
  std::optional<DType> dtype = columns.front().dtype();
  for (const Array& column : columns) {
    if (column.ndim() != 1 || column.size() != rows) return std::nullopt;
    dtype = common_dtype(*dtype, column.dtype());
    if (!dtype) return std::nullopt;
  }
  // Columns of one equal text type come through the fold as text; their cells are written as
  // general values instead.
  if (dtype->is_text() || dtype->is_bytes()) dtype = DType(DTypeKind::Object);
  const auto cols = static_cast<std::int64_t>(columns.size());
  Array out(*dtype, Shape{rows, cols});
  visit_dtype(*dtype, [&](auto tag) {
    using U = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<U, std::monostate>) {
      U* cells = out.mutable_data<U>();
      // Fills one column at a time into row-major storage: with 3 columns, row 2 of column 1 goes
      // to cell 2 * 3 + 1 = 7.
      for (std::int64_t c = 0; c < cols; ++c) {
        for (std::int64_t r = 0; r < rows; ++r)
          cells[r * cols + c] = element_as<U>(columns[static_cast<std::size_t>(c)], r);
      }
    }
  });
  return out;
}

std::optional<Array> convert_column(const Array& column, DType dtype) {
  if (column.ndim() != 1) return std::nullopt;
  const std::optional<DType> common = common_dtype(column.dtype(), dtype);
  // Only widening passes: int16 to int32 has int32 as common type and goes on, int32 to int16 also
  // has int32 and is refused.
  if (!common || (*common != dtype && !(dtype.is_object() && common->is_object())))
    return std::nullopt;
  if (column.dtype() == dtype) return column;
  if (dtype.is_text() || dtype.is_bytes()) return std::nullopt;
  const std::int64_t rows = column.size();
  Array out(dtype, Shape{rows});
  visit_dtype(dtype, [&](auto tag) {
    using U = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<U, std::monostate>) {
      U* cells = out.mutable_data<U>();
      for (std::int64_t r = 0; r < rows; ++r) cells[r] = element_as<U>(column, r);
    }
  });
  return out;
}

}  // namespace Travine
