/*
 * Keeps the loaded vectors in one global map and finds them by name. A lookup goes either to a
 * given record or to the registry, where the entry is picked first, by store key or as the sole
 * one, and the vector is then searched inside it. Failed registry lookups list the names or keys
 * that exist.
 */
#include "travine/registry/data_vectors.h"

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

VectorRegistry DATA_VECTORS;

namespace {

Array lookup(const VectorMap& vectors, const std::string& name) {
  if (const Array* a = vectors.find(name)) return *a;
  throw MissingKeyError("Variable " + quoted_form(name) +
                        " not found. Available: " + list_form(vectors.keys()));
}

}  // namespace

void register_data_vectors(const std::string& store_key, VectorMap vectors) {
  DATA_VECTORS.insert_or_assign(store_key, std::move(vectors));
}

Array get_data_vector(const std::string& name, const ParquetDataFile& source) {
  return source.get(name);
}

Array get_data_vector(const std::string& name) {
  if (DATA_VECTORS.empty()) {
    throw StateError("No Parquet data in memory. Call read_parquet_file(...) first.");
  }
  // Two loads may both hold a vector called "signal", so without a key the lookup refuses to
  // choose between them.
  if (DATA_VECTORS.size() > 1) {
    throw StateError("Multiple loads in DATA_VECTORS; pass a store key. Keys: " +
                     list_form(DATA_VECTORS.keys()));
  }
  return lookup(DATA_VECTORS.front().second, name);
}

Array get_data_vector(const std::string& name, const std::string& store_key) {
  const VectorMap* vectors = DATA_VECTORS.find(store_key);
  if (vectors == nullptr) {
    throw MissingKeyError("Store key " + quoted_form(store_key) +
                          " not found. Keys: " + list_form(DATA_VECTORS.keys()));
  }
  return lookup(*vectors, name);
}

void clear_data_vectors(const std::optional<std::string>& key) {
  if (key) {
    // Other entries stay, and so does the order of their keys.
    DATA_VECTORS.erase(*key);
  } else {
    DATA_VECTORS.clear();
  }
}

}  // namespace Travine
