#pragma once
// Records as the readers return them, built in memory for the writer tests.

#include <filesystem>
#include <utility>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"
#include "travine/mat/mat_file.h"
#include "travine/table/parquet_data_file.h"

namespace kestrion_test {

// A table record as the HDF5 variables-layout and Parquet readers return it.
inline Travine::ParquetDataFile table_record(const std::filesystem::path& path,
                                             Travine::OrderedMap<Travine::Array> variables) {
  Travine::ParquetDataFile f;
  f.path = path;
  f.variable_names = variables.keys();
  f.variables = std::move(variables);
  return f;
}

// A classic MAT-file record holding `variables`.
inline Travine::MatFile mat_record(const std::filesystem::path& path, Travine::ValueMap variables) {
  Travine::MatFile f;
  f.path = path;
  f.format = "classic";
  f.variables = std::move(variables);
  return f;
}

}  // namespace kestrion_test
