#pragma once
// Version 7.3 MAT-files are HDF5 files; this turns their objects into MAT values by MATLAB's
// conventions (MATLAB_class attributes, object references for cells, column-major storage).

#include <hdf5.h>

#include "travine/core/value.h"

namespace Travine {

// Decodes one HDF5 object (dataset, group, or an object reference given as a one-element
// reference dataset) of the open file `file`. Deeper than 32 levels gives "<max recursion depth>".
Value _decode_v73_object(hid_t object, hid_t file, int depth = 0);

}  // namespace Travine
