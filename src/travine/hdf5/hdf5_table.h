#pragma once
// The table reader for the library's variables layout: a group "variables" of one-dimensional
// datasets carrying their original names and encodings, the names in table order in the root
// dataset "variable_names", and the conversion's description in root attributes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// Reads the variables (all, or `columns` in request order) into a table record; registers them
// under `store_key` (or the stem) when `register_vectors` is on.
ParquetDataFile read_hdf5_file(
    const std::filesystem::path& path,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    const std::optional<std::string>& store_key = std::nullopt, bool register_vectors = true);

// The variable names in table order ("variable_names", or the members' original names).
std::vector<std::string> list_hdf5_variables(const std::filesystem::path& path);

// Reads every file `_iter_hdf5_paths` finds, each registered under its own stem. Fails with
// FileNotFoundError "No HDF5 files matching {pattern:quoted} under {source}" when there is none.
std::vector<ParquetDataFile> load_hdf5_files(
    const std::filesystem::path& source, const std::string& pattern = "*.h5",
    bool recursive = false, const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool register_vectors = true);

}  // namespace Travine
