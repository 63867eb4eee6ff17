#pragma once
// The read and write steps the single-file and folder conversions share: one reader call per
// source format with the reading options, and one writer call per source and target.

#include <filesystem>
#include <optional>
#include <string>

#include "travine/convert/conversion_options.h"
#include "travine/csv/csv_data_file.h"
#include "travine/mat/mat_file.h"
#include "travine/raw/raw_signal_file.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

// The HDF5 and Parquet compression of the options (target default when absent; "none" is none).
std::optional<std::string> _hdf5_compression(const ConversionOptions& options);
std::optional<std::string> _parquet_compression(const ConversionOptions& options);
// Fail early, before folders are made or files read, on compression settings (and, for Parquet,
// the engine) the target refuses.
void _check_hdf5_options(const ConversionOptions& options);
void _check_target_options(ConversionTarget target, const ConversionOptions& options);

CsvDataFile _read_csv_source(const std::filesystem::path& src, const ConversionOptions& options,
                             bool register_vectors);
RawSignalFile _read_raw_source(const std::filesystem::path& src, double fs,
                               const ConversionOptions& options, bool register_vectors);

std::filesystem::path _write_csv(const CsvDataFile& item, const std::filesystem::path& output,
                                 ConversionTarget target, const ConversionOptions& options);
// The raw signal under `options.signal_name`.
std::filesystem::path _write_raw(const RawSignalFile& item, const std::filesystem::path& output,
                                 ConversionTarget target, const ConversionOptions& options);

// The report stream of the writers: `options.out` when verbose, else none.
std::ostream* _report_stream(const ConversionOptions& options);

}  // namespace Travine
