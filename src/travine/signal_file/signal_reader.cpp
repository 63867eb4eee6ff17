#include "travine/signal_file/signal_reader.h"

#include "travine/core/errors.h"
#include "travine/core/memory.h"
#include "travine/hdf5/hdf5_paths_internal.h"
#include "travine/hdf5/hdf5_quantities_internal.h"
#include "travine/hdf5/hdf5_table_internal.h"
#include "travine/parquet/parquet_reader.h"

namespace Travine {

namespace {

SignalRecord read_record(const std::filesystem::path& path, SignalFormat format,
                         const SignalReadOptions& options) {
  switch (format) {
    case SignalFormat::hdf5:
      return _read_hdf5_record(path, options.register_vectors, options.store_key);
    case SignalFormat::parquet:
      return read_parquet_file(path, std::nullopt, options.store_key, options.register_vectors);
    case SignalFormat::mat:
      return read_mat_file(path, options.register_vectors, options.store_key);
    case SignalFormat::csv:
      return read_csv_file(path, options.has_header, options.delimiter, std::nullopt,
                           options.encoding, options.store_key, options.register_vectors,
                           options.decimal);
    case SignalFormat::sig:
      if (!options.fs)
        throw InvalidValueError("Sampling frequency fs is required to read a raw .sig file.");
      return read_raw_signal_file(path, *options.fs, options.dtype, options.register_vectors,
                                  options.store_key);
  }
  throw InvalidValueError("Unknown signal format");
}

}  // namespace

SignalRecord read_signal_record(const std::filesystem::path& path, SignalFormat format,
                                const SignalReadOptions& options) {
  return reading_within_memory(path, [&] { return read_record(path, format, options); });
}

void print_signal_file_summary(const std::filesystem::path& path, SignalFormat format,
                               const SignalReadOptions& options, std::ostream& out) {
  if (format == SignalFormat::mat) {
    // The summary is made whole before it is written, so a failed read writes nothing.
    return reading_within_memory(path, [&] { print_mat_summary(MatSource(path), true, 8, out); });
  }
  SignalReadOptions unregistered = options;
  unregistered.register_vectors = false;
  print_signal_record_summary(read_signal_record(path, format, unregistered), out);
}

SignalRecord _read_hdf5_record(const std::filesystem::path& path, bool register_vectors,
                               const std::optional<std::string>& store_key) {
  h5::ErrorSilencer quiet;
  std::filesystem::path p;
  // One open for both: opening an HDF5 file sets up its metadata cache, a good share of a small
  // read's time.
  const h5::File file = _open_hdf5_path(path, &p);
  try {
    ParquetDataFile table = _read_hdf5_table_of(file, p, std::nullopt, store_key, register_vectors);
    if (!table.variable_names.empty()) return table;
  } catch (const TravineError&) {
    // Not in the variables layout: the generic reader takes any layout and reports its own errors.
  }
  return _read_hdf5_quantities_of(file, p, std::nullopt, register_vectors, store_key);
}

}  // namespace Travine
