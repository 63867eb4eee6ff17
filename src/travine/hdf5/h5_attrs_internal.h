#pragma once
// Reading the attributes of an open HDF5 object; inside the library only.

#include <hdf5.h>

#include "travine/hdf5/h5_attrs.h"

namespace Travine {

// Attribute name -> decoded value for a file, group or dataset, in ascending byte order of the
// names. An attribute that cannot be decoded keeps its raw value; one that cannot be read at all
// fails with the HDF5 error.
ValueMap _read_h5_attrs(hid_t object);

}  // namespace Travine
