#pragma once
// Writers of Level 5 MAT-files: a CSV table, a raw signal, and several MAT-files combined into
// one (a struct per source file). Each writes a temporary file beside the output and renames it
// into place when complete, so a failure never leaves a partial file under the output's name.
// A user's variable that would take the name of a fixed entry is stored as "{name}_2" (see
// mat_payloads.h); the note goes to `report` when one is given.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "travine/csv/csv_data_file.h"
#include "travine/mat/mat_file.h"
#include "travine/raw/raw_signal_file.h"

namespace Travine {

// A destination with the extension ".mat" (any case) is the file, and its folder is created;
// anything else is a folder, which is created and receives `default_name`.
std::filesystem::path _resolve_mat_output_path(const std::filesystem::path& destination,
                                               const std::string& default_name = "combined.mat");

// Absent `output`: the CSV file's path with the extension ".mat"; otherwise resolved as a
// destination receiving "{stem}.mat". Throws FileExistsError "Output already exists: {output}"
// when the output exists and `overwrite` is off. Returns the path written.
std::filesystem::path write_csv_to_mat(
    const CsvDataFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    bool overwrite = true, bool do_compression = true, std::ostream* report = nullptr);

// The same output rules; the signal is stored under the MAT name of `signal_name`, or of the
// file's stem, in its own sample type.
std::filesystem::path write_raw_signal_to_mat(
    const RawSignalFile& item, const std::optional<std::filesystem::path>& output = std::nullopt,
    const std::optional<std::string>& signal_name = std::nullopt, bool overwrite = true,
    bool do_compression = true, std::ostream* report = nullptr);

// `output` is resolved by _resolve_mat_output_path. Throws InvalidValueError
// "No .mat files to combine (empty list)." when `files` is empty.
std::filesystem::path write_combined_mat_file(
    const std::vector<MatFile>& files, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory = std::nullopt,
    bool overwrite = true, bool do_compression = true, std::ostream* report = nullptr);

}  // namespace Travine
