#pragma once
// Writing loaded records as Parquet files: each record becomes one flat table of equal-length
// columns, written whole to a temporary file beside the output and renamed into place.
//
// Output path: absent gives the record's path with the extension ".parquet"; a path ending in
// ".pq" or ".parquet" (any case) is the file, its folder created; any other path is a folder,
// created, that receives "{stem}.parquet" with the record's stem. An existing output fails with
// FileExistsError when `overwrite` is off. `engine` is "auto" (or "travine", the codec of this
// library); `compression` as for `_write_parquet_table` (absent: uncompressed); `index` stores
// the row counter as the table's index. Notes about renamed columns go to `report` when given.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/csv/csv_data_file.h"
#include "travine/mat/mat_file.h"
#include "travine/parquet/mat_table.h"
#include "travine/raw/raw_signal_file.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// The columns of a CSV record in `variable_names` order.
OrderedMap<Array> _csv_to_dataframe(const CsvDataFile& item);

// Four columns of n_samples rows: the signal (named `signal_name` or the file's stem, in its
// sample type), then "fs", "dt" and "T" repeated as float64 (each one value viewed on every row,
// `_repeated_column_view`). A signal named like one of the three is stored as "{name}_2" and the
// change noted on `report`.
OrderedMap<Array> _raw_signal_to_dataframe(
    const RawSignalFile& item, const std::optional<std::string>& signal_name = std::nullopt,
    std::ostream* report = nullptr);

// The variables of a table record in `variable_names` order, each flattened to one dimension.
// Fails with InvalidValueError when their lengths differ.
OrderedMap<Array> _datafile_to_dataframe(const ParquetDataFile& item);

// Each writer returns the path written. The CSV and HDF5 writers fail with InvalidValueError
// "No variables to write from {path}" on a record without variables.
std::filesystem::path write_csv_to_parquet(
    const CsvDataFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    bool overwrite = true, const std::string& engine = "auto",
    const std::optional<std::string>& compression = std::string("snappy"), bool index = false,
    std::ostream* report = nullptr);

std::filesystem::path write_raw_signal_to_parquet(
    const RawSignalFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::string>& signal_name = std::nullopt, bool overwrite = true,
    const std::string& engine = "auto",
    const std::optional<std::string>& compression = std::string("snappy"), bool index = false,
    std::ostream* report = nullptr);

// For the table record that the HDF5 variables-layout reader returns.
std::filesystem::path write_hdf5_to_parquet(
    const ParquetDataFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    bool overwrite = true, const std::string& engine = "auto",
    const std::optional<std::string>& compression = std::string("snappy"), bool index = false,
    std::ostream* report = nullptr);

// The table of `_mat_to_dataframe`.
std::filesystem::path write_mat_to_parquet(
    const MatFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    bool overwrite = true, const std::string& engine = "auto",
    const std::optional<std::string>& compression = std::string("snappy"), bool index = false,
    std::ostream* report = nullptr);

}  // namespace Travine
