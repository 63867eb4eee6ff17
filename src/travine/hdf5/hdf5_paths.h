#pragma once
// Path checks and file discovery shared by the HDF5 readers.

#include <filesystem>
#include <string>
#include <vector>

#include "travine/hdf5/h5_handle.h"

namespace Travine {

// Runs `_as_path`, refuses a directory with IsADirectoryError "Expected an HDF5 file, got a
// directory: {path}", and opens the file read-only.
h5::File _open_hdf5_path(const std::filesystem::path& path, std::filesystem::path* checked = nullptr);

// A file gives just that file; a folder gives its files matching `pattern` (at any depth with
// `recursive`), plus those matching "*.hdf5" when the pattern is exactly "*.h5"; sorted by path
// components, without duplicates.
std::vector<std::filesystem::path> _iter_hdf5_paths(const std::filesystem::path& source,
                                                    const std::string& pattern = "*.h5",
                                                    bool recursive = false);

}  // namespace Travine
