#pragma once
// Single-file conversions: check the source, resolve the output, read with the source's reader,
// write with the target's writer, and print a short report to `options.out` when verbose. Each
// returns the path written.
//
// Destinations: one with the target's extension (".mat"; ".h5"/".hdf5"; ".pq"/".parquet"; any
// case) is the output file, its folder created; any other is a folder, created, receiving
// "{stem}.mat", "{stem}.h5" or "{stem}.parquet". The Parquet-to-HDF5 member always takes a folder.

#include <filesystem>
#include <string>

#include "travine/convert/conversion_options.h"

namespace Travine {

// The output file for `source` written to `destination` as `target`, creating folders.
std::filesystem::path _resolve_conversion_destination(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination,
                                                      ConversionTarget target);

std::filesystem::path convert_parquet_file_to_hdf5(const std::filesystem::path& src,
                                                   const std::filesystem::path& hdf5_directory,
                                                   const ConversionOptions& options = {});
std::filesystem::path convert_csv_file_to_mat(const std::filesystem::path& src,
                                              const std::filesystem::path& dest,
                                              const ConversionOptions& options = {});
std::filesystem::path convert_csv_file_to_hdf5(const std::filesystem::path& src,
                                               const std::filesystem::path& dest,
                                               const ConversionOptions& options = {});
std::filesystem::path convert_csv_file_to_parquet(const std::filesystem::path& src,
                                                  const std::filesystem::path& dest,
                                                  const ConversionOptions& options = {});
std::filesystem::path convert_mat_file_to_hdf5(const std::filesystem::path& src,
                                               const std::filesystem::path& dest,
                                               const ConversionOptions& options = {});
std::filesystem::path convert_mat_file_to_parquet(const std::filesystem::path& src,
                                                  const std::filesystem::path& dest,
                                                  const ConversionOptions& options = {});
std::filesystem::path convert_hdf5_file_to_parquet(const std::filesystem::path& src,
                                                   const std::filesystem::path& dest,
                                                   const ConversionOptions& options = {});
std::filesystem::path convert_raw_signal_file_to_mat(const std::filesystem::path& src,
                                                     const std::filesystem::path& dest, double fs,
                                                     const ConversionOptions& options = {});
std::filesystem::path convert_raw_signal_file_to_hdf5(const std::filesystem::path& src,
                                                      const std::filesystem::path& dest, double fs,
                                                      const ConversionOptions& options = {});
std::filesystem::path convert_raw_signal_file_to_parquet(const std::filesystem::path& src,
                                                         const std::filesystem::path& dest,
                                                         double fs,
                                                         const ConversionOptions& options = {});

}  // namespace Travine
