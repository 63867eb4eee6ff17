#pragma once
// Where the HDF5 writers write, and how: the output path rules, and one writing procedure that
// builds the file under a temporary name and puts it in place only when it is complete.

#include <hdf5.h>

#include <filesystem>
#include <functional>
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

// Writes the HDF5 file `output`: fails with FileExistsError "Output already exists: {output}"
// when it exists and `overwrite` is off, creates its parent folders, lets `fill` write the open
// file (a temporary file beside the output) and, once the file is complete and closed, renames it
// onto `output`. On any failure the temporary file is removed and an existing output is kept.
void _write_hdf5_output(const std::filesystem::path& output, bool overwrite,
                        const std::function<void(hid_t file)>& fill);

}  // namespace Travine
