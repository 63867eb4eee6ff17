#pragma once
// The generic HDF5 reader: walks any file depth-first and collects every dataset by its path.

#include <hdf5.h>

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/value.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/hdf5_contents.h"

namespace Travine {

// One dataset of `list_hdf5_quantities` with `include_info`.
struct Hdf5QuantityInfo {
  std::string path;
  Shape shape;
  std::string dtype;  // element type name of the stored type
  ValueMap attrs;
};

// Reads the file's structure and, with `load_data`, the values of all datasets or of the ones
// `names` selects (by path, or by a leaf name that only one dataset has). Registers the loaded
// values under `store_key` (or the stem) when `register_vectors` and `load_data` are on.
Hdf5Contents read_hdf5_quantities(const std::filesystem::path& path,
                                  const std::optional<std::vector<std::string>>& names = std::nullopt,
                                  bool register_vectors = true,
                                  const std::optional<std::string>& store_key = std::nullopt,
                                  bool load_data = true);
// The same over a file already open, `p` its checked path.
Hdf5Contents _read_hdf5_quantities_of(const h5::File& file, const std::filesystem::path& p,
                                      const std::optional<std::vector<std::string>>& names, bool register_vectors,
                                      const std::optional<std::string>& store_key, bool load_data = true);

// The dataset paths in visit order; reads no values.
std::vector<std::string> list_hdf5_quantities(const std::filesystem::path& path);
// One record per dataset, in visit order; reads no values.
std::vector<Hdf5QuantityInfo> list_hdf5_quantities_info(const std::filesystem::path& path);

Value get_hdf5_quantity(const std::string& name, const Hdf5Contents& source);
// Reads just the one dataset from the file.
Value get_hdf5_quantity(const std::string& name, const std::filesystem::path& source);

// Reads the file (all values, nothing registered) and prints its quantities.
void print_hdf5_quantities(const std::filesystem::path& source,
                           std::optional<std::size_t> max_items = std::nullopt, bool show_attrs = false,
                           std::ostream& out = std::cout);

// The value of one open dataset: time stamps for "kind" datetime64 or "units" "ns since
// 1970-01-01", decoded texts for "kind" "string" and for stored strings, a typed scalar for a scalar
// numeric dataset, the stored array otherwise.
Value _load_hdf5_dataset_value(hid_t dataset);
// The same with the dataset's attributes already decoded.
Value _load_hdf5_dataset_value(hid_t dataset, const ValueMap& attrs);

// Visits every group and dataset below `root` depth-first through hard links, members in name
// order, a group before its members, each object once however many links reach it. `visit`
// receives the path (no leading slash), the open object and its kind (H5I_GROUP or H5I_DATASET).
void _visit_h5_objects(hid_t root,
                       const std::function<void(const std::string& path, hid_t object, H5I_type_t kind)>& visit);

}  // namespace Travine
