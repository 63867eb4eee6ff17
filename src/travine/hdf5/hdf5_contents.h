#pragma once
// The generic HDF5 record: every dataset ("quantity") of a file by its path, with the attributes
// of the file, its groups and its datasets.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/ordered_map.h"
#include "travine/core/value.h"

namespace Travine {

struct Hdf5Contents {
  std::filesystem::path path;
  // Dataset path (no leading slash) -> value, in visit order: an array, a typed scalar
  // (zero-dimensional array), a plain value or text, or absent when values were not loaded.
  OrderedMap<Value> quantities;
  // Object path -> decoded attributes; "" is the root.
  OrderedMap<ValueMap> attributes;
  std::vector<std::string> groups;
  ValueMap meta;  // n_groups, n_datasets, n_loaded, root_attributes

  std::vector<std::string> dataset_names() const { return quantities.keys(); }
  const OrderedMap<Value>& data_vectors() const { return quantities; }
  std::int64_t n_quantities() const { return static_cast<std::int64_t>(quantities.size()); }
  // Leaf name -> full path, for leaves that occur once among the quantities.
  OrderedMap<std::string> leaf_names() const;
  // By full path, by path without leading slashes, or by unique leaf name; otherwise
  // MissingKeyError "Quantity {name:quoted} not found. Available paths: {dataset_names}".
  const Value& get(const std::string& name) const;
};

// The text after the last "/".
std::string _h5_leaf_name(const std::string& path);

// Writes the header lines and one line per shown quantity, with its attributes when `show_attrs`.
void print_hdf5_quantities(const Hdf5Contents& source,
                           std::optional<std::size_t> max_items = std::nullopt,
                           bool show_attrs = false, std::ostream& out = std::cout);

}  // namespace Travine
