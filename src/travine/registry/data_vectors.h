#pragma once
// The process-wide registry of loaded vectors: store key -> (vector name -> array), both in
// first-insertion order. Readers add to it as their last step; only clear_data_vectors removes.
// Not synchronised: the library is used from one thread at a time.

#include <optional>
#include <string>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"

namespace Travine {

struct ParquetDataFile;

using VectorMap = OrderedMap<Array>;
using VectorRegistry = OrderedMap<VectorMap>;

extern VectorRegistry DATA_VECTORS;

// Sets (or replaces, keeping its place) the entry under `store_key`.
void register_data_vectors(const std::string& store_key, VectorMap vectors);

// The vector `name` of the record.
Array get_data_vector(const std::string& name, const ParquetDataFile& source);
// The vector `name` of the only registry entry.
Array get_data_vector(const std::string& name);
// The vector `name` under `store_key`.
Array get_data_vector(const std::string& name, const std::string& store_key);
inline Array get_data_vector(const std::string& name, const char* store_key) {
  return get_data_vector(name, std::string(store_key));
}

// Empties the registry, or removes one entry when a key is given (an unknown key is ignored).
void clear_data_vectors(const std::optional<std::string>& key = std::nullopt);

}  // namespace Travine
