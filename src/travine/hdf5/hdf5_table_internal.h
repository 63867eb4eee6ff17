#pragma once
// The table reader's pieces over open HDF5 objects; inside the library only.

#include <hdf5.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/hdf5_table.h"

namespace Travine {

// Original name -> open member of "/variables" (a dataset, or a group for a struct), in member
// order; a later member with the same original name replaces the earlier one in its place. Fails
// with InvalidValueError when the file has no "variables" group.
OrderedMap<h5::Object> _hdf5_variable_datasets(hid_t file);

// The whole dataset, decoded: time stamps for "kind" datetime64 (or integers with "units" "ns
// since 1970-01-01"), a flat array of decoded texts for "kind" "string" or stored strings, the
// stored array otherwise.
Array _restore_h5_array(hid_t dataset);

// `read_hdf5_file` over a file already open, `p` its checked path: one open serves a layout
// probe and the read that follows it.
ParquetDataFile _read_hdf5_table_of(const h5::File& file, const std::filesystem::path& p,
                                    const std::optional<std::vector<std::string>>& columns,
                                    const std::optional<std::string>& store_key,
                                    bool register_vectors);

}  // namespace Travine
