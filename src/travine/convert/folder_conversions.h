#pragma once
// Folder conversions: every matching file of a folder converted into one destination folder
// under its stem, one progress line per file on `options.out` when verbose. A failing file stops
// the conversion, or with `skip_invalid` is counted, reported in a SKIP line and passed over.
// Each record is dropped once written, so memory stays bounded by one file and the list of
// written paths, which each member returns in processing order.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/convert/conversion_options.h"
#include "travine/hdf5/hdf5_writers.h"

namespace Travine {

using PathList = std::vector<std::filesystem::path>;

// No `skip_invalid`: any failure stops it.
PathList convert_parquet_directory_to_hdf5(const std::filesystem::path& parquet_directory,
                                           const std::filesystem::path& dest,
                                           const FolderConversionOptions& options = {});
PathList convert_csv_directory_to_mat(const std::filesystem::path& csv_directory,
                                      const std::filesystem::path& dest,
                                      const FolderConversionOptions& options = {});
PathList convert_csv_directory_to_hdf5(const std::filesystem::path& csv_directory,
                                       const std::filesystem::path& dest,
                                       const FolderConversionOptions& options = {});
PathList convert_csv_directory_to_parquet(const std::filesystem::path& csv_directory,
                                          const std::filesystem::path& dest,
                                          const FolderConversionOptions& options = {});
PathList convert_mat_directory_to_parquet(const std::filesystem::path& mat_directory,
                                          const std::filesystem::path& dest,
                                          const FolderConversionOptions& options = {});
PathList convert_hdf5_directory_to_parquet(const std::filesystem::path& hdf5_directory,
                                           const std::filesystem::path& dest,
                                           const FolderConversionOptions& options = {});
PathList convert_raw_signal_directory_to_mat(const std::filesystem::path& signal_directory,
                                             const std::filesystem::path& dest, double fs,
                                             const FolderConversionOptions& options = {});
PathList convert_raw_signal_directory_to_hdf5(const std::filesystem::path& signal_directory,
                                              const std::filesystem::path& dest, double fs,
                                              const FolderConversionOptions& options = {});
PathList convert_raw_signal_directory_to_parquet(const std::filesystem::path& signal_directory,
                                                 const std::filesystem::path& dest, double fs,
                                                 const FolderConversionOptions& options = {});

// ".ext" in lower case from "ext", ".EXT", " sig ", ...; InvalidValueError
// "Raw-signal extension must be non-empty (e.g. 'sig')." when nothing is left.
std::string _normalize_raw_extension(const std::string& extension);

// A file gives itself; a folder the regular files ending in the extension (lower or upper case,
// at any depth with `recursive`), each once, sorted by path components. NotADirectoryError
// "Not a directory: {src}" for anything else.
PathList _iter_raw_signal_paths(const std::filesystem::path& source,
                                const std::string& extension = "sig", bool recursive = false);

// Reads `path` (with `columns`, registered when `register_vectors`) and writes it as HDF5 to
// `output`, or beside the source under its stem when absent. No checks, no report.
std::filesystem::path parquet_to_hdf5(
    const std::filesystem::path& path,
    const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool register_vectors = true,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, bool overwrite = true);

// Every file `_iter_parquet_paths` finds, as "{stem}.h5" in `output_dir` (beside the source when
// absent). FileNotFoundError "No Parquet files matching {pattern:quoted} under {source}" for none.
PathList parquet_files_to_hdf5(
    const std::filesystem::path& source, const std::string& pattern = "*.parquet",
    bool recursive = false, const std::optional<std::vector<std::string>>& columns = std::nullopt,
    const std::optional<std::filesystem::path>& output_dir = std::nullopt,
    bool register_vectors = false,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, bool overwrite = true);

}  // namespace Travine
