/*
 * Checks the element types of arrays: their names, item sizes and categories, and the conversion
 * between float and the 16-bit Float16. Names are tested in both directions, so a name that
 * from_name cannot read back to an equal DType fails here.
 */
#include "travine/core/dtype.h"

#include <gtest/gtest.h>

#include "travine/core/float16.h"

namespace Travine {
namespace {

TEST(DType, NamesAndSizesRoundTrip) {
  // For the two text kinds the number is a length: <U5 takes 20 bytes, four for each of 5
  // characters, while |S8 takes one byte for each of 8.
  const struct {
    DType dtype;
    const char* name;
    std::size_t itemsize;
  } cases[] = {
      {DType(DTypeKind::Int8), "int8", 1},
      {DType(DTypeKind::Int16), "int16", 2},
      {DType(DTypeKind::Int32), "int32", 4},
      {DType(DTypeKind::Int64), "int64", 8},
      {DType(DTypeKind::UInt8), "uint8", 1},
      {DType(DTypeKind::UInt16), "uint16", 2},
      {DType(DTypeKind::UInt32), "uint32", 4},
      {DType(DTypeKind::UInt64), "uint64", 8},
      {DType(DTypeKind::Float16), "float16", 2},
      {DType(DTypeKind::Float32), "float32", 4},
      {DType(DTypeKind::Float64), "float64", 8},
      {DType(DTypeKind::Complex64), "complex64", 8},
      {DType(DTypeKind::Complex128), "complex128", 16},
      {DType(DTypeKind::Bool), "bool", 1},
      {DType(DTypeKind::Datetime64), "datetime64[ns]", 8},
      {DType(DTypeKind::Unicode, 5), "<U5", 20},
      {DType(DTypeKind::Bytes, 8), "|S8", 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.dtype.name(), c.name);
    EXPECT_EQ(c.dtype.itemsize(), c.itemsize) << c.name;
    EXPECT_EQ(DType::from_name(c.name), c.dtype) << c.name;
  }
  EXPECT_EQ(DType(DTypeKind::Object).name(), "object");
  // A C++ type name is no dtype name, and the text kinds need a numeric length after their prefix.
  EXPECT_FALSE(DType::from_name("double"));
  EXPECT_FALSE(DType::from_name("<U"));
  EXPECT_FALSE(DType::from_name("|Sx"));
}

TEST(DType, Categories) {
  EXPECT_TRUE(DType(DTypeKind::UInt16).is_integer());
  EXPECT_FALSE(DType(DTypeKind::Bool).is_integer());
  EXPECT_FALSE(DType(DTypeKind::Bool).is_numeric());
  EXPECT_TRUE(DType(DTypeKind::Float16).is_real());
  EXPECT_TRUE(DType(DTypeKind::Complex64).is_numeric());
  EXPECT_FALSE(DType(DTypeKind::Complex64).is_real());
  EXPECT_FALSE(DType(DTypeKind::Datetime64).is_numeric());
}

// Between 1 and 2 neighbouring values lie 2^-10 apart. 1.00048828125 is 1 + 2^-11, halfway between
// 0x3c00 and 0x3c01, and goes to the even 0x3c00; 1.00146484375 lies between 0x3c01 and 0x3c02 and
// goes up. 65520 is halfway between 65504 and 65536, which is out of range, so it becomes
// infinity.
TEST(Float16, ConversionsRoundToNearestEven) {
  const struct {
    float in;
    std::uint16_t bits;
    float back;
  } cases[] = {
      {1.0f, 0x3c00, 1.0f},
      {-2.0f, 0xc000, -2.0f},
      {65504.0f, 0x7bff, 65504.0f},
      {65520.0f, 0x7c00, INFINITY},              // rounds up to infinity
      {5.9604645e-08f, 0x0001, 5.9604645e-08f},  // smallest subnormal
      {2.9802322e-08f, 0x0000, 0.0f},            // exactly half of it: ties to even (zero)
      {6.1035156e-05f, 0x0400, 6.1035156e-05f},  // smallest normal
      {1.00048828125f, 0x3c00, 1.0f},            // halfway between 1 and the next: even
      {1.00146484375f, 0x3c02, 1.001953125f},    // halfway, odd below: rounds up
  };
  for (const auto& c : cases) {
    const Float16 h = Float16::from_float(c.in);
    EXPECT_EQ(h.bits, c.bits) << c.in;
    EXPECT_EQ(h.to_float(), c.back) << c.in;
  }
  // Kept out of the table because NaN compares unequal even to itself.
  EXPECT_TRUE(std::isnan(Float16::from_float(NAN).to_float()));
}

}  // namespace
}  // namespace Travine
