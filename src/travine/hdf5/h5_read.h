#pragma once
// Reading HDF5 datasets and attributes whole into arrays, element types as a user of h5py sees
// them: every integer and real width, float16, complex (a compound of two reals named r/i or
// real/imag), the boolean enumeration as bool, other enumerations as their integer type,
// fixed-length strings as |S{n}, and as arrays of general values: variable-length strings (texts
// when stored as UTF-8, byte strings when ASCII), object and region references, other compounds
// (one map per element), opaque values (shown by their bytes) and variable-length sequences
// (arrays).

#include <hdf5.h>

#include "travine/core/array.h"
#include "travine/core/value.h"

namespace Travine::h5 {

// The element type a stored type reads as ("float64", "|S5", "object", ...). Throws TypeError for
// a type that cannot be read.
DType stored_dtype(hid_t type);

// The dataspace shape of a dataset or attribute: () for a scalar, {} also for a null dataspace.
Shape stored_shape(hid_t obj);

// Reads a dataset or an attribute whole: a zero-dimensional array for a scalar dataspace, an array
// of the stored shape (with the dimensions of an array element type appended) otherwise, absent
// for a null dataspace. While mapping_file_data() is on, a dataset stored exactly as it reads (one
// contiguous written block of the memory's element type and byte order, in a file opened with the
// default driver) is mapped from the file instead. Fails with InvalidValueError when the declared
// size exceeds the machine's memory, TypeError for an unreadable element type and Hdf5Error when
// HDF5 cannot read it.
Value read_raw(hid_t dataset_or_attribute);

// The stored integers or reals converted to 64-bit signed integers (reals truncated); TypeError
// for any other element type.
Value read_as_int64(hid_t dataset_or_attribute);

}  // namespace Travine::h5
