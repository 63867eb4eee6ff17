#pragma once
// Writers of the variables layout: one HDF5 file per record, read back by `read_hdf5_file` (and,
// for MAT records with structs, by `read_hdf5_quantities`). Every writer builds its file in a
// file without a name beside the output and links it into place only when it is complete, so a
// failing or killed writer leaves neither a partial file nor a damaged earlier output. A write the
// system refuses (no space, a quota, a read-only file system) fails with OutputError "Cannot
// write {output}: {reason}".
//
// Compression: with `compression` "gzip" (any case), every dataset of a variable that has at
// least one dimension is chunked (about 1 MiB per chunk, whole rows along the first axis) and
// deflated at level `compression_opts` (0 to 9; absent: 4). Absent, empty or "none" (any case):
// nothing is compressed. Scalar datasets and the name lists are never compressed. Another filter
// name, or a level outside 0 to 9, fails with InvalidValueError before anything is written.
//
// `report`: where a writer notes a variable stored under another name than its safe name (a
// repeated safe name gets "_2", "_3", ...). A variable never meets a fixed entry here: variables
// live in the group "variables", the fixed datasets ("variable_names", "data", "fs", ...) at the
// root.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "travine/core/value.h"
#include "travine/csv/csv_data_file.h"
#include "travine/hdf5/hdf5_output.h"
#include "travine/mat/mat_file.h"
#include "travine/raw/raw_signal_file.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// The compression of `_write_mat_value_to_h5`, as the writers take it.
struct H5Compression {
  std::string compression = "gzip";
  std::optional<int> compression_opts = 4;
};

// Fails as the writers do, with InvalidValueError, on compression settings they refuse.
void _check_hdf5_compression(const std::optional<std::string>& compression,
                             std::optional<int> compression_opts);

// A table record; `output` is the file (default_hdf5_path of the record's path when absent).
// Fails with InvalidValueError "No variables to write from {path}" for a record without variables.
std::filesystem::path write_parquet_to_hdf5(
    const ParquetDataFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, bool overwrite = true, std::ostream* report = nullptr);

// A CSV record; `output` is a destination (a ".h5"/".hdf5" file, else a folder receiving
// "{stem}.h5"). Adds "has_header" and "delimiter", the root datasets "header" and "comments",
// and "data", the columns side by side, when they are all integers or reals of equal length.
std::filesystem::path write_csv_to_hdf5(
    const CsvDataFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, bool overwrite = true, std::ostream* report = nullptr);

// A raw signal as one variable named `signal_name` (the stem of the record's path when absent),
// with "fs", "dt", "T", "n_samples" and "dtype" as root attributes and scalar root datasets.
// `output` is a destination, as for CSV. `report` is accepted for a uniform interface; one
// variable never needs another name.
std::filesystem::path write_raw_signal_to_hdf5(
    const RawSignalFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::string>& signal_name = std::nullopt, bool overwrite = true,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, std::ostream* report = nullptr);

// A MAT record, each variable through `_write_mat_value_to_h5`; `output` is the file. Fails with
// InvalidValueError "No variables to write from {path}" for a record without variables, and with
// the HDF5 error when two names of one struct have the same safe name. `report` is accepted for a
// uniform interface; MAT names are never changed beyond the safe-name rule.
std::filesystem::path write_mat_to_hdf5(
    const MatFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, bool overwrite = true, std::ostream* report = nullptr);

}  // namespace Travine
