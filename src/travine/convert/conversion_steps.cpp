/*
 * Turns the shared conversion options into the arguments of the readers and writers for each
 * format. The compression helpers resolve defaults for both the option checks and the writes, so
 * the two see the same setting. Reading yields an item that the matching write function sends to
 * the writer of the chosen target, returning the path that writer reports.
 */
#include "travine/convert/conversion_steps.h"

#include "travine/core/ascii_case.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/mat/mat_writers.h"
#include "travine/parquet/parquet_record_writers.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

bool means_none(const std::string& text) {
  const std::string normal = ascii_lower(ascii_trim(text));
  return normal.empty() || normal == "none";
}

}  // namespace

// Absence changes meaning here: an absent option selects gzip, while an absent result means no
// compression. "None" therefore gives an empty result, and other text passes through with its case
// and spaces unchanged.
std::optional<std::string> _hdf5_compression(const ConversionOptions& options) {
  if (!options.compression) return std::string("gzip");
  if (means_none(*options.compression)) return std::nullopt;
  return options.compression;
}

std::optional<std::string> _parquet_compression(const ConversionOptions& options) {
  if (!options.compression) return std::string("snappy");
  if (means_none(*options.compression)) return std::nullopt;
  return options.compression;
}

void _check_hdf5_options(const ConversionOptions& options) {
  _check_hdf5_compression(_hdf5_compression(options), options.compression_opts);
}

// A Mat target passes without any check, since neither branch applies to it.
void _check_target_options(ConversionTarget target, const ConversionOptions& options) {
  if (target == ConversionTarget::Hdf5) _check_hdf5_options(options);
  if (target == ConversionTarget::Parquet)
    _check_parquet_write_options(_parquet_compression(options), options.engine);
}

// A null stream stands for silence, so verbose alone decides here and the progress option has no
// say.
std::ostream* _report_stream(const ConversionOptions& options) {
  return options.verbose ? options.out : nullptr;
}

// Registration follows the argument, not options.register_vectors, so a caller must pass the
// option itself if it is to count.
CsvDataFile _read_csv_source(const fs::path& src, const ConversionOptions& options,
                             bool register_vectors) {
  return read_csv_file(src, options.has_header, options.delimiter, options.columns,
                       options.encoding, std::nullopt, register_vectors);
}

// Inside the body a plain fs is this number, which hides the namespace alias of the same name.
RawSignalFile _read_raw_source(const fs::path& src, double fs, const ConversionOptions& options,
                               bool register_vectors) {
  return read_raw_signal_file(src, fs, options.dtype, register_vectors);
}

fs::path _write_csv(const CsvDataFile& item, const fs::path& output, ConversionTarget target,
                    const ConversionOptions& options) {
  std::ostream* report = _report_stream(options);
  switch (target) {
    case ConversionTarget::Mat:
      return write_csv_to_mat(item, output, options.overwrite, options.do_compression, report);
    case ConversionTarget::Hdf5:
      return write_csv_to_hdf5(item, output, _hdf5_compression(options), options.compression_opts,
                               options.overwrite, report);
    case ConversionTarget::Parquet:
      // Parquet leaves the switch for the final return, which gives the function a result on every
      // path. A new target without its own case would also end up there and be written as Parquet.
      break;
  }
  return write_csv_to_parquet(item, output, options.overwrite, options.engine,
                              _parquet_compression(options), false, report);
}

fs::path _write_raw(const RawSignalFile& item, const fs::path& output, ConversionTarget target,
                    const ConversionOptions& options) {
  std::ostream* report = _report_stream(options);
  switch (target) {
    case ConversionTarget::Mat:
      return write_raw_signal_to_mat(item, output, options.signal_name, options.overwrite,
                                     options.do_compression, report);
    case ConversionTarget::Hdf5:
      // The raw HDF5 writer takes overwrite before the compression settings, whereas the CSV one
      // takes it after them, so the two argument lists cannot be copied from each other.
      return write_raw_signal_to_hdf5(item, output, options.signal_name, options.overwrite,
                                      _hdf5_compression(options), options.compression_opts, report);
    case ConversionTarget::Parquet:
      break;
  }
  // signal_name goes on even when absent, so no fallback name is chosen at this level.
  return write_raw_signal_to_parquet(item, output, options.signal_name, options.overwrite,
                                     options.engine, _parquet_compression(options), false, report);
}

}  // namespace Travine
