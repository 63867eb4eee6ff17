#pragma once
// The named values each MAT writer stores, in the order it stores them. A user's variable whose
// MAT name equals one of the writer's fixed entries, or an earlier variable's MAT name, is stored
// as "{name}_2", "{name}_3", ... (the fixed entries keep their names), with a note on `report`.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/value.h"
#include "travine/csv/csv_data_file.h"
#include "travine/mat/mat_file.h"
#include "travine/raw/raw_signal_file.h"

namespace Travine {

// One entry per column under its MAT name, then "data" (the columns as one matrix in their
// common element type; a cell matrix when any column holds text; left out when they do not
// stack), "variable_names", "mat_variable_names", "has_header", "header", "comments",
// "delimiter", "n_rows", "n_columns", "source_name", "source_path".
ValueMap _csv_to_mat_payload(const CsvDataFile& item, std::ostream* report = nullptr);

// The signal under the MAT name of `signal_name` (or of the file's stem), then "fs", "dt", "T",
// "n_samples", "dtype", "source_name", "source_path".
ValueMap _raw_signal_to_mat_payload(const RawSignalFile& item,
                                    const std::optional<std::string>& signal_name = std::nullopt,
                                    std::ostream* report = nullptr);

// One struct per file (its variables, then "source_name", "source_path", "mat_format"), named by
// the MAT name of the file's stem, then "n_files", "file_names", "source_paths" and, when given,
// "source_directory". Throws InvalidValueError "No .mat files to combine (empty list)." for no
// files.
ValueMap _combined_mat_payload(
    const std::vector<MatFile>& files,
    const std::optional<std::filesystem::path>& source_directory = std::nullopt,
    std::ostream* report = nullptr);

}  // namespace Travine
