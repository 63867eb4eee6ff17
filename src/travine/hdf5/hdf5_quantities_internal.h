#pragma once
// The generic HDF5 reader's pieces over open HDF5 objects; inside the library only.

#include <hdf5.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/hdf5_quantities.h"

namespace Travine {

// `read_hdf5_quantities` over a file already open, `p` its checked path.
Hdf5Contents _read_hdf5_quantities_of(const h5::File& file, const std::filesystem::path& p,
                                      const std::optional<std::vector<std::string>>& names,
                                      bool register_vectors,
                                      const std::optional<std::string>& store_key,
                                      bool load_data = true);

// The value of one open dataset: time stamps for "kind" datetime64 or "units" "ns since
// 1970-01-01", decoded texts for "kind" "string" and for stored strings, a typed scalar for a
// scalar numeric dataset, the stored array otherwise.
Value _load_hdf5_dataset_value(hid_t dataset);
// The same with the dataset's attributes already decoded.
Value _load_hdf5_dataset_value(hid_t dataset, const ValueMap& attrs);

// Visits every group and dataset below `root` depth-first through hard links, members in name
// order, a group before its members, each object once however many links reach it. `visit`
// receives the path (no leading slash), the open object and its kind (H5I_GROUP or H5I_DATASET).
void _visit_h5_objects(
    hid_t root,
    const std::function<void(const std::string& path, hid_t object, H5I_type_t kind)>& visit);

}  // namespace Travine
