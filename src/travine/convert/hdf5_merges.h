#pragma once
// Several MAT-files or HDF5 files written as one HDF5 file, in one of two layouts: "table" stacks
// every source's rows into one table of the variables layout, with columns naming each row's
// source; "nested" keeps each source whole in a group of its own below "files". The file is built
// under a temporary name beside the output and renamed into place when complete.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "travine/convert/stacked_table.h"
#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/mat/mat_file.h"

namespace Travine {

// "table" or "nested" from `layout` trimmed and lower-cased; InvalidValueError
// "layout must be 'table' or 'nested', got {layout:quoted}" otherwise.
std::string _normalize_merge_layout(const std::string& layout);

// The columns `_mat_array_to_columns` gives for the record's variables that are neither structs
// nor scalars; variables it refuses are left out.
std::vector<std::string> _mat_array_column_names(const MatFile& file);

// With exactly one array column of `file` in `table`: "signal_variable" (that column's name on
// every row) in front, unless the table has one, and the column renamed "signal". Otherwise the
// table unchanged.
OrderedMap<Array> _prepare_mat_frame_for_merge(const OrderedMap<Array>& table, const MatFile& file);

// The table a "table" merge takes from one HDF5 source: FileNotFoundError "HDF5 file not found:
// {path}" for anything but a regular file; read (honouring `columns`) and flattened, its errors
// naming the source.
OrderedMap<Array> _hdf5_merge_source_table(const std::filesystem::path& path,
                                           const std::optional<std::vector<std::string>>& columns);

// What the "nested" layout does with one HDF5 source (its root attributes and top-level objects
// copied), done into a file in memory and dropped: run in a worker process before the merge, it
// finds a source that crashes the HDF5 library while copied before the output is begun. Errors
// as the nested merge raises them.
void _try_nested_copy(const std::filesystem::path& path);

// `report` receives the notes of columns stored under another name.
std::filesystem::path write_mat_files_to_hdf5(
    const std::vector<MatFile>& files, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory = std::nullopt,
    bool add_source_columns = true,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, bool overwrite = true,
    const std::string& layout = "table", std::ostream* report = nullptr);

std::filesystem::path write_hdf5_files_to_hdf5(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory = std::nullopt,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool add_source_columns = true, bool overwrite = true,
    const std::optional<std::string>& compression = std::string("gzip"),
    std::optional<int> compression_opts = 4, const std::string& layout = "table",
    std::ostream* report = nullptr, const SourceTables& tables = {});

// The layouts' writers; `output` is the final file name.
std::filesystem::path _write_mat_files_table_combined(
    const std::vector<MatFile>& files, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory, bool add_source_columns,
    const std::optional<std::string>& compression, std::optional<int> compression_opts,
    bool overwrite, std::ostream* report = nullptr);
std::filesystem::path _write_mat_files_nested(
    const std::vector<MatFile>& files, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory,
    const std::optional<std::string>& compression, std::optional<int> compression_opts,
    bool overwrite);
std::filesystem::path _write_hdf5_tables_combined(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory,
    const std::optional<std::vector<std::string>>& columns, bool add_source_columns,
    const std::optional<std::string>& compression, std::optional<int> compression_opts,
    bool overwrite, std::ostream* report = nullptr, const SourceTables& tables = {});
std::filesystem::path _write_hdf5_files_nested(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory, bool overwrite);

}  // namespace Travine
