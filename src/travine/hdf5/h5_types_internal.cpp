/*
 * Translates in both directions between element types and HDF5 types. Sizes of stored integers and
 * reals select an element type, while element_type goes the other way and tries native_number_type
 * first, building a type by hand only for what HDF5 does not predefine. Every Datatype returned is
 * a fresh type owned by the caller; the bare ids from native_number_type belong to HDF5 and must
 * not be closed.
 */
#include "travine/hdf5/h5_types_internal.h"

#include "travine/core/errors.h"

namespace Travine::h5 {

namespace {

Datatype copy_of(hid_t predefined) {
  return Datatype(check_id(H5Tcopy(predefined), "unable to copy type"));
}

// IEEE binary16 in native (little-endian) order, built as h5py builds it.
Datatype half_type() {
  // The fields are moved before the size shrinks, because HDF5 refuses a size too small for the
  // current fields. Sign at bit 15, 5 exponent bits from bit 10 and 10 mantissa bits from bit 0
  // fill exactly 2 bytes; with bias 15, 1.0 is stored as 0x3C00.
  Datatype t = copy_of(H5T_IEEE_F32LE);
  check(H5Tset_fields(t.get(), 15, 10, 5, 0, 10), "unable to set float fields");
  check(H5Tset_size(t.get(), 2), "unable to set type size");
  check(H5Tset_ebias(t.get(), 15), "unable to set exponent bias");
  return t;
}

}  // namespace

DType integer_dtype(std::size_t size, bool is_signed) {
  // Odd sizes round up to the next width, so a 3-byte integer reads as 32 bits; beyond 4 bytes the
  // result is 64 bits.
  if (size <= 1) return is_signed ? DTypeKind::Int8 : DTypeKind::UInt8;
  if (size <= 2) return is_signed ? DTypeKind::Int16 : DTypeKind::UInt16;
  if (size <= 4) return is_signed ? DTypeKind::Int32 : DTypeKind::UInt32;
  return is_signed ? DTypeKind::Int64 : DTypeKind::UInt64;
}

DType real_dtype(std::size_t size) {
  if (size == 2) return DTypeKind::Float16;
  if (size == 4) return DTypeKind::Float32;
  // Other sizes land here too, so a 16-byte extended real reads as float64.
  return DTypeKind::Float64;
}

hid_t native_number_type(DType dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Int8:
      return H5T_NATIVE_INT8;
    case DTypeKind::Int16:
      return H5T_NATIVE_INT16;
    case DTypeKind::Int32:
      return H5T_NATIVE_INT32;
    case DTypeKind::Int64:
    case DTypeKind::Datetime64:
      return H5T_NATIVE_INT64;
    case DTypeKind::UInt8:
      return H5T_NATIVE_UINT8;
    case DTypeKind::UInt16:
      return H5T_NATIVE_UINT16;
    case DTypeKind::UInt32:
      return H5T_NATIVE_UINT32;
    case DTypeKind::UInt64:
      return H5T_NATIVE_UINT64;
    case DTypeKind::Float32:
      return H5T_NATIVE_FLOAT;
    case DTypeKind::Float64:
      return H5T_NATIVE_DOUBLE;
    default:
      return H5I_INVALID_HID;
  }
}

Datatype element_type(DType dtype) {
  if (const hid_t native = native_number_type(dtype); native != H5I_INVALID_HID)
    return copy_of(native);
  switch (dtype.kind()) {
    case DTypeKind::Float16:
      return half_type();
    case DTypeKind::Complex64:
      return complex_type(sizeof(float));
    case DTypeKind::Complex128:
      return complex_type(sizeof(double));
    case DTypeKind::Bool:
      return bool_enum_type();
    case DTypeKind::Object:
      return string_type(H5T_VARIABLE, true);
    case DTypeKind::Bytes:
      // HDF5 has no zero-length string type, so byte strings of width 0 are stored one byte wide.
      return string_type(dtype.width() == 0 ? 1 : dtype.width(), false);
    default:  // fixed-width text
      break;
  }
  throw TypeError("No HDF5 element type for " + dtype.name());
}

Datatype bool_enum_type() {
  Datatype t(check_id(H5Tenum_create(H5T_NATIVE_INT8), "unable to create enum type"));
  // H5Tenum_insert reads each value through a pointer in the enumeration's base type, so these
  // must stay 8 bits wide.
  const signed char no = 0, yes = 1;
  check(H5Tenum_insert(t.get(), "FALSE", &no), "unable to insert enum member");
  check(H5Tenum_insert(t.get(), "TRUE", &yes), "unable to insert enum member");
  return t;
}

Datatype string_type(std::size_t size, bool utf8) {
  Datatype t = copy_of(H5T_C_S1);
  check(H5Tset_cset(t.get(), utf8 ? H5T_CSET_UTF8 : H5T_CSET_ASCII), "unable to set character set");
  check(H5Tset_size(t.get(), size), "unable to set string size");
  // NUL padding lets a text fill all `size` bytes, where the default of H5T_C_S1 reserves the last
  // one for a terminator.
  if (size != H5T_VARIABLE)
    check(H5Tset_strpad(t.get(), H5T_STR_NULLPAD), "unable to set string padding");
  return t;
}

Datatype complex_type(std::size_t part_size, const std::string& real_name,
                      const std::string& imag_name) {
  // Parts of up to 4 bytes become float and larger ones double. For 8-byte parts the compound is
  // 16 bytes with the imaginary part at offset 8, the layout of std::complex<double>.
  const bool single = part_size <= sizeof(float);
  const std::size_t n = single ? sizeof(float) : sizeof(double);
  const hid_t real = single ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE;
  Datatype t(check_id(H5Tcreate(H5T_COMPOUND, 2 * n), "unable to create compound type"));
  check(H5Tinsert(t.get(), real_name.c_str(), 0, real), "unable to insert member");
  check(H5Tinsert(t.get(), imag_name.c_str(), n, real), "unable to insert member");
  return t;
}

}  // namespace Travine::h5
