#pragma once
// Opening an HDF5 file for the readers; inside the library only.

#include <filesystem>

#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/hdf5_paths.h"

namespace Travine {

// Runs `_as_path`, refuses a directory with IsADirectoryError "Expected an HDF5 file, got a
// directory: {path}", and opens the file read-only.
h5::File _open_hdf5_path(const std::filesystem::path& path,
                         std::filesystem::path* checked = nullptr);

}  // namespace Travine
