#pragma once
// Path checks and file discovery shared by the HDF5 readers.

#include <filesystem>
#include <string>
#include <vector>

namespace Travine {

// A file gives just that file; a folder gives its files matching `pattern` (at any depth with
// `recursive`), plus those matching "*.hdf5" when the pattern is exactly "*.h5"; sorted by path
// components, without duplicates.
std::vector<std::filesystem::path> _iter_hdf5_paths(const std::filesystem::path& source,
                                                    const std::string& pattern = "*.h5",
                                                    bool recursive = false);

}  // namespace Travine
