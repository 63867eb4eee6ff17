#pragma once
// The generic HDF5 reader: walks any file depth-first and collects every dataset by its path.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/value.h"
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
Hdf5Contents read_hdf5_quantities(
    const std::filesystem::path& path,
    const std::optional<std::vector<std::string>>& names = std::nullopt,
    bool register_vectors = true, const std::optional<std::string>& store_key = std::nullopt,
    bool load_data = true);

// The dataset paths in visit order; reads no values.
std::vector<std::string> list_hdf5_quantities(const std::filesystem::path& path);
// One record per dataset, in visit order; reads no values.
std::vector<Hdf5QuantityInfo> list_hdf5_quantities_info(const std::filesystem::path& path);

Value get_hdf5_quantity(const std::string& name, const Hdf5Contents& source);
// Reads just the one dataset from the file.
Value get_hdf5_quantity(const std::string& name, const std::filesystem::path& source);

// Reads the file (all values, nothing registered) and prints its quantities.
void print_hdf5_quantities(const std::filesystem::path& source,
                           std::optional<std::size_t> max_items = std::nullopt,
                           bool show_attrs = false, std::ostream& out = std::cout);

}  // namespace Travine
