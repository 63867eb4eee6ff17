#pragma once
// Where the HDF5 writers write, and how: the output path rules, and one writing procedure that
// builds the file under a temporary name and puts it in place only when it is complete.

#include <filesystem>
#include <optional>
#include <string>

namespace Travine {

// The source's folder and stem with the extension ".h5" (appended to a name without one).
std::filesystem::path default_hdf5_path(const std::filesystem::path& source);

// `output` as the file to write (default_hdf5_path of `source` when absent), with ".h5" in place
// of an extension other than ".h5" or ".hdf5" (any case).
std::filesystem::path _hdf5_output_file(const std::filesystem::path& source,
                                        const std::optional<std::filesystem::path>& output);

// `output` as a destination: a name ending in ".h5" or ".hdf5" (any case) is the file, and its
// folder is created; any other name is a folder, created, that receives "{stem of source}.h5".
// Absent: default_hdf5_path of `source`.
std::filesystem::path _hdf5_output_destination(const std::filesystem::path& source,
                                               const std::optional<std::filesystem::path>& output);

}  // namespace Travine
