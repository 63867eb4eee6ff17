#pragma once
// Reading Parquet files into table records: one vector per column, with a table index that the
// writer stored in the dataframe metadata convention restored as a variable.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/parquet/codec/parquet_table.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// The whole table of a file with its stored index restored: a named index becomes the first
// column (unless a column has its name); an index of time stamps becomes the first column, named
// "timestamp" when it has no usable name (unless a "timestamp" column exists); any other index is
// dropped.
parquet::ParquetTableData _read_dataframe(const std::filesystem::path& path);

// Every column of the file as the codec reads it, from a read-only mapping of the file: only the
// pages the codec touches are read, and nothing of the file stays in memory afterwards.
parquet::ParquetTableData _read_parquet_table(const std::filesystem::path& path);

// Reads a file into a ParquetDataFile; `columns` cuts the table to those names, in that order.
// Registers the vectors under `store_key` (default: the file's stem) as its last step.
ParquetDataFile read_parquet_file(
    const std::filesystem::path& path,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    const std::optional<std::string>& store_key = std::nullopt, bool register_vectors = true);

// The variable names of a file, restored index included.
std::vector<std::string> list_parquet_variables(const std::filesystem::path& path);

// A file gives itself; a folder gives the entries matching `pattern` (shell style), directly in
// it or at any depth, sorted by path components.
std::vector<std::filesystem::path> _iter_parquet_paths(const std::filesystem::path& source,
                                                       const std::string& pattern = "*.parquet",
                                                       bool recursive = false);

// Reads every file of `_iter_parquet_paths`, each registered under its own stem.
std::vector<ParquetDataFile> load_parquet_files(
    const std::filesystem::path& source, const std::string& pattern = "*.parquet",
    bool recursive = false, const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool register_vectors = true);

}  // namespace Travine
