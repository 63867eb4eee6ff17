#pragma once
// The one mapping between the library's element types and HDF5 types, used by the readers (stored
// type -> element type -> memory type) and by the writers (element type -> the type written). The
// types are those h5py uses, so files written here read there as the same element types:
// native-order integers and reals, float16 as a 2-byte IEEE real, complex as a compound of two
// reals "r" and "i", bool as the 8-bit enumeration FALSE=0/TRUE=1, general values as
// variable-length UTF-8 strings and byte strings as NUL-padded fixed-length strings.
// Internal to the library.

#include <hdf5.h>

#include <cstddef>
#include <string>

#include "travine/core/dtype.h"
#include "travine/hdf5/h5_handle.h"

namespace Travine::h5 {

// The element type of a stored integer (or bitfield) of `size` bytes.
DType integer_dtype(std::size_t size, bool is_signed);
// The element type of a stored real of `size` bytes: float16, float32 or float64.
DType real_dtype(std::size_t size);

// HDF5's own predefined native type of a plain integer or real element type (Datetime64 as its
// 64-bit integer nanoseconds), usable without a copy; H5I_INVALID_HID for every other type.
hid_t native_number_type(DType dtype);

// The HDF5 type of an element type, in native byte order: the memory type of reads and writes and
// the type the writers store. Datetime64 maps to its 64-bit integer nanoseconds. Throws TypeError
// for fixed-width text, which is written as variable-length strings instead.
Datatype element_type(DType dtype);

// The two-valued 8-bit enumeration HDF5 and h5py use for booleans.
Datatype bool_enum_type();
// A string type: variable-length when `size` is H5T_VARIABLE, else fixed-length NUL-padded.
Datatype string_type(std::size_t size, bool utf8);
// A complex element as a compound of two native reals of `part_size` bytes (4 or 8), with the
// member names the file uses.
Datatype complex_type(std::size_t part_size, const std::string& real_name = "r",
                      const std::string& imag_name = "i");

}  // namespace Travine::h5
