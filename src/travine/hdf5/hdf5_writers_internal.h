#pragma once
// Writing into an open HDF5 file or group, for writers that add entries of their own; inside the
// library only.

#include <hdf5.h>

#include <iosfwd>
#include <optional>
#include <string>

#include "travine/core/value.h"
#include "travine/hdf5/hdf5_writers.h"

namespace Travine {

// What write_parquet_to_hdf5 writes for `item`, into the open `file`: the root attributes, the
// group "variables" and "variable_names", with the same checks and compression settings.
void _write_parquet_record_into(hid_t file, const ParquetDataFile& item,
                                const std::optional<std::string>& compression,
                                std::optional<int> compression_opts, std::ostream* report);

// Writes one MAT value under `group` with the safe form of `name`: a struct as a subgroup ("kind"
// "struct") of its fields; a text (or byte string) as a scalar string dataset ("kind" "string");
// a sequence of numbers, booleans or texts as an array, any other sequence as a one-dimensional
// string dataset; a scalar as a zero-dimensional array; an array encoded by `_prepare_h5_array`,
// compressed with `compression_kwargs` when it has a dimension.
void _write_mat_value_to_h5(hid_t group, const std::string& name, const Value& value,
                            const std::optional<H5Compression>& compression_kwargs = std::nullopt);

}  // namespace Travine
