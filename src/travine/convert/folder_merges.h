#pragma once
// Folder drivers of the merges: find the sources of one format in a folder, print their header,
// closing line and (with `progress`) a line per source to `out` when `verbose` is on, and hand
// the sources to the list writers. The HDF5 and Parquet merges never
// read the output they write, even when it lies in the source folder.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "travine/convert/worker_pool.h"

namespace Travine {

// With `workers.jobs` above 1 (or a time limit), the sources are read (and counted for the lines
// per source) in worker processes and the output is written here, in source order: the lines
// printed and the file written are those of a merge on one process. A source that crashes its
// worker fails the merge with that source's error, as any other failing source does.

std::filesystem::path merge_mat_directory_to_mat(
    const std::filesystem::path& source_directory, const std::filesystem::path& destination,
    const std::string& pattern = "*.mat", bool recursive = false, bool overwrite = true,
    bool do_compression = true, bool verbose = true, std::ostream& out = std::cout,
    bool progress = true, const WorkerPoolOptions& workers = {});

std::filesystem::path merge_mat_directory_to_hdf5(
    const std::filesystem::path& source_directory, const std::filesystem::path& destination,
    const std::string& pattern = "*.mat", bool recursive = false, bool add_source_columns = true,
    bool overwrite = true, bool verbose = true,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, const std::string& layout = "table",
    std::ostream& out = std::cout, bool progress = true, const WorkerPoolOptions& workers = {});

std::filesystem::path merge_hdf5_directory_to_hdf5(
    const std::filesystem::path& source_directory, const std::filesystem::path& destination,
    const std::string& pattern = "*.h5", bool recursive = false,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool add_source_columns = true, bool overwrite = true, bool verbose = true,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, const std::string& layout = "table",
    std::ostream& out = std::cout, bool progress = true, const WorkerPoolOptions& workers = {});

std::filesystem::path merge_parquet_directory_to_parquet(
    const std::filesystem::path& source_directory, const std::filesystem::path& destination,
    const std::string& pattern = "*.parquet", bool recursive = false,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool add_source_columns = true, bool overwrite = true, bool verbose = true,
    const std::string& engine = "auto",
    const std::optional<std::string>& compression = std::string("snappy"),
    std::ostream& out = std::cout, bool index = false, bool progress = true,
    const WorkerPoolOptions& workers = {});

}  // namespace Travine
