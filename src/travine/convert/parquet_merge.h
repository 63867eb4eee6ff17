#pragma once
// Several Parquet files stacked into one Parquet file, with columns naming each row's source.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/convert/stacked_table.h"

namespace Travine {

// The table the merge takes from one source: FileNotFoundError "Parquet file not found: {path}"
// for anything but a regular file; read whole (index restored) and cut to `columns`
// (MissingKeyError "Requested columns not in {file}: {missing}. Available: {names}"), its errors
// naming the source.
OrderedMap<Array> _parquet_merge_source_table(
    const std::filesystem::path& path, const std::optional<std::vector<std::string>>& columns);

// Reads each source whole (index restored), cuts it to `columns` when given, stacks the tables
// (see _stack_tables) and writes the result beside the output before renaming it into place.
// The output gets ".parquet" unless it ends in ".pq" or ".parquet".
std::filesystem::path write_parquet_files_to_parquet(
    const std::vector<std::filesystem::path>& paths, const std::filesystem::path& output,
    const std::optional<std::vector<std::string>>& columns = std::nullopt,
    bool add_source_columns = true, bool overwrite = true, const std::string& engine = "auto",
    const std::optional<std::string>& compression = std::string("snappy"), bool index = false,
    const SourceTables& tables = {});

}  // namespace Travine
