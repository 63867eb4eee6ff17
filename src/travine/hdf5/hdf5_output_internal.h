#pragma once
// The HDF5 writers' one writing procedure; inside the library only.

#include <hdf5.h>

#include <filesystem>
#include <functional>

#include "travine/hdf5/hdf5_output.h"

namespace Travine {

// Writes the HDF5 file `output`: fails with FileExistsError "Output already exists: {output}"
// when it exists and `overwrite` is off, creates its parent folders, lets `fill` write the open
// file (a temporary file beside the output) and, once the file is complete and closed, renames it
// onto `output`. On any failure the temporary file is removed and an existing output is kept.
void _write_hdf5_output(const std::filesystem::path& output, bool overwrite,
                        const std::function<void(hid_t file)>& fill);

}  // namespace Travine
