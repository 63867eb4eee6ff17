#pragma once
// The table reader for the library's variables layout: a group "variables" of one-dimensional
// datasets carrying their original names and encodings, the names in table order in the root
// dataset "variable_names", and the conversion's description in root attributes.

#include <hdf5.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// Original name -> open member of "/variables" (a dataset, or a group for a struct), in member
// order; a later member with the same original name replaces the earlier one in its place. Fails
// with InvalidValueError when the file has no "variables" group.
OrderedMap<h5::Object> _hdf5_variable_datasets(hid_t file);

// The whole dataset, decoded: time stamps for "kind" datetime64 (or integers with "units" "ns
// since 1970-01-01"), a flat array of decoded texts for "kind" "string" or stored strings, the
// stored array otherwise.
Array _restore_h5_array(hid_t dataset);

// Reads the variables (all, or `columns` in request order) into a table record; registers them
// under `store_key` (or the stem) when `register_vectors` is on.
ParquetDataFile read_hdf5_file(const std::filesystem::path& path,
                               const std::optional<std::vector<std::string>>& columns = std::nullopt,
                               const std::optional<std::string>& store_key = std::nullopt,
                               bool register_vectors = true);
// The same over a file already open, `p` its checked path: one open serves a layout probe and
// the read that follows it.
ParquetDataFile _read_hdf5_table_of(const h5::File& file, const std::filesystem::path& p,
                                    const std::optional<std::vector<std::string>>& columns,
                                    const std::optional<std::string>& store_key, bool register_vectors);

// The variable names in table order ("variable_names", or the members' original names).
std::vector<std::string> list_hdf5_variables(const std::filesystem::path& path);

// Reads every file `_iter_hdf5_paths` finds, each registered under its own stem. Fails with
// FileNotFoundError "No HDF5 files matching {pattern:quoted} under {source}" when there is none.
std::vector<ParquetDataFile> load_hdf5_files(const std::filesystem::path& source,
                                             const std::string& pattern = "*.h5", bool recursive = false,
                                             const std::optional<std::vector<std::string>>& columns = std::nullopt,
                                             bool register_vectors = true);

}  // namespace Travine
