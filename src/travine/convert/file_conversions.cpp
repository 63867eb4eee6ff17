/*
 * Turns one source file into one output file and returns the path the writer gave back. A
 * conversion checks the source path first, then the options, and only then makes folders, so a
 * refused call creates none. Reading and writing run as one step inside `_naming_source`, which
 * hands back both the record and the written path for the verbose report. `csv_to`, `mat_to` and
 * `raw_to` hold these steps with the target as a parameter, which the public members bind; the
 * conversions from Parquet and HDF5 spell out the same steps themselves.
 */
#include "travine/convert/file_conversions.h"

#include <initializer_list>
#include <ostream>
#include <utility>

#include "travine/convert/conversion_steps.h"
#include "travine/convert/source_errors.h"
#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/mat/mat_file.h"
#include "travine/parquet/parquet_reader.h"
#include "travine/parquet/parquet_record_writers.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// The path's extension is lowered before the comparison but the list is not, so its entries must
// be lower case and carry the dot: "RUN.MAT" matches ".mat". A path without an extension matches
// no such entry.
bool has_extension(const fs::path& path, std::initializer_list<const char*> extensions) {
  const std::string ext = ascii_lower(path.extension().string());
  for (const char* e : extensions) {
    if (ext == e) return true;
  }
  return false;
}

// The source in normal form; FileNotFoundError `message`{src} when it is not a regular file.
fs::path checked_source(const fs::path& src, const char* message) {
  const fs::path path = _as_path(src);
  // `is_regular_file` follows symbolic links, so a link to a file passes, while a folder or a
  // missing path raises the error.
  if (!fs::is_regular_file(path)) throw FileNotFoundError(message + path_form(path));
  return path;
}

// `message` is the start of the error text and the path is appended to it. The CSV and raw members
// do not call this, so their sources may have any extension.
void require_extension(const fs::path& path, std::initializer_list<const char*> extensions,
                       const char* message) {
  if (!has_extension(path, extensions)) throw InvalidValueError(message + path_form(path));
}

const char* destination_label(ConversionTarget target) {
  switch (target) {
    case ConversionTarget::Mat:
      return "Destination MATLAB file   : ";
    case ConversionTarget::Hdf5:
      return "Destination HDF5 file     : ";
    case ConversionTarget::Parquet:
      // Parquet leaves the switch for the return below, so the function ends in a return on each
      // path, and without a `default` a compiler can warn about a target that has no case.
      break;
  }
  return "Destination Parquet file  : ";
}

// The options are checked before the destination is resolved because resolving already creates
// folders.
fs::path csv_to(const fs::path& src, const fs::path& dest, ConversionTarget target,
                const ConversionOptions& o) {
  const fs::path path = checked_source(src, "CSV file not found: ");
  _check_target_options(target, o);
  const fs::path output = _resolve_conversion_destination(path, dest, target);
  // The lambda returns the record along with the path because the report below still needs its
  // counts and header. The write must come before the pair is built, since building it moves
  // `read` away.
  const auto [item, written] = _naming_source(path, [&] {
    CsvDataFile read = _read_csv_source(path, o, o.register_vectors);
    fs::path out = _write_csv(read, output, target, o);
    return std::pair(std::move(read), std::move(out));
  });
  if (o.verbose) {
    // `o.out` is dereferenced without a test, so it must point to a stream whenever `verbose` is
    // set.
    std::ostream& out = *o.out;
    out << "Source CSV file           : " << path_form(path) << "\n"
        << destination_label(target) << path_form(written) << "\n"
        << "  variables : " << item.n_variables() << "\n"
        << "  samples   : " << item.n_samples() << "\n"
        << "  has_header: " << number_form(item.has_header) << "\n";
    if (item.has_header && item.header) out << "  header    : " << list_form(*item.header) << "\n";
    if (!item.comments.empty())
      out << "  comments  : " << item.comments.size() << " leading line(s)\n";
  }
  return written;
}

// Anything other than Hdf5 takes the Parquet branch here, so a new target for .mat sources needs
// its own branch in both the write and the report label.
fs::path mat_to(const fs::path& src, const fs::path& dest, ConversionTarget target,
                const ConversionOptions& o) {
  const fs::path path = checked_source(src, "MATLAB .mat file not found: ");
  require_extension(path, {".mat"}, "Expected a .mat file, got: ");
  _check_target_options(target, o);
  const fs::path output = _resolve_conversion_destination(path, dest, target);
  const auto [item, written] = _naming_source(path, [&] {
    MatFile read = read_mat_file(path, o.register_vectors);
    fs::path out = target == ConversionTarget::Hdf5
                       ? write_mat_to_hdf5(read, output, _hdf5_compression(o), o.compression_opts,
                                           o.overwrite, _report_stream(o))
                       : write_mat_to_parquet(read, output, o.overwrite, o.engine,
                                              _parquet_compression(o), false, _report_stream(o));
    return std::pair(std::move(read), std::move(out));
  });
  if (o.verbose) {
    *o.out << "Source MATLAB file        : " << path_form(path) << "\n"
           << (target == ConversionTarget::Hdf5 ? "Destination HDF5          : "
                                                : "Destination Parquet file  : ")
           << path_form(written) << "\n"
           << "  format    : " << item.format << "\n"
           << "  variables : " << item.n_variables() << "\n"
           << "  names     : " << list_form(item.variable_names()) << "\n";
  }
  return written;
}

// The parameter `fs` hides the namespace alias as a plain name, yet `fs::path` still works in the
// body, because a name before `::` is looked up only among namespaces and types.
fs::path raw_to(const fs::path& src, const fs::path& dest, double fs, ConversionTarget target,
                const ConversionOptions& o) {
  const fs::path path = checked_source(src, "Raw signal file not found: ");
  _check_target_options(target, o);
  const fs::path output = _resolve_conversion_destination(path, dest, target);
  const auto [item, written] = _naming_source(path, [&] {
    RawSignalFile read = _read_raw_source(path, fs, o, o.register_vectors);
    fs::path out = _write_raw(read, output, target, o);
    return std::pair(std::move(read), std::move(out));
  });
  if (o.verbose) {
    *o.out << "Source raw signal file    : " << path_form(path) << "\n"
           << destination_label(target) << path_form(written) << "\n"
           << "  dtype     : " << item.dtype_name << "\n"
           << "  samples   : " << item.n_samples() << "\n"
           << "  fs        : " << number_form(item.fs) << " Hz\n"
           << "  dt        : " << number_form(item.dt()) << " s\n"
           << "  T         : " << number_form(item.T()) << " s\n";
  }
  return written;
}

}  // namespace

// The extension alone decides between file and folder; what exists on disk is not looked at. For
// an Hdf5 target and source "a.csv", "out/b.H5" is the output file itself, while "out/b.mat" is
// not an HDF5 name and becomes a folder, giving "out/b.mat/a.h5".
fs::path _resolve_conversion_destination(const fs::path& source, const fs::path& destination,
                                         ConversionTarget target) {
  const bool is_file = target == ConversionTarget::Mat ? has_extension(destination, {".mat"})
                       : target == ConversionTarget::Hdf5
                           ? has_extension(destination, {".h5", ".hdf5"})
                           : has_extension(destination, {".pq", ".parquet"});
  if (is_file) {
    _make_output_folder(destination.parent_path());
    return destination;
  }
  _make_output_folder(destination);
  const char* ext = target == ConversionTarget::Mat    ? ".mat"
                    : target == ConversionTarget::Hdf5 ? ".h5"
                                                       : ".parquet";
  // `stem` drops the last extension only, so "run.1.csv" becomes "run.1.h5".
  return destination / (source.stem().string() + ext);
}

// This member does not use `_resolve_conversion_destination`: a destination "out.h5" is made as a
// folder and receives "out.h5/a.h5" for source "a.parquet".
fs::path convert_parquet_file_to_hdf5(const fs::path& src, const fs::path& hdf5_directory,
                                      const ConversionOptions& o) {
  const fs::path path = checked_source(src, "Parquet file not found: ");
  require_extension(path, {".pq", ".parquet"}, "Expected a Parquet file, got: ");
  _check_hdf5_options(o);
  _make_output_folder(hdf5_directory);
  const auto [item, written] = _naming_source(path, [&] {
    ParquetDataFile read = read_parquet_file(path, o.columns, std::nullopt, o.register_vectors);
    fs::path out = write_parquet_to_hdf5(read, hdf5_directory / (path.stem().string() + ".h5"),
                                         _hdf5_compression(o), o.compression_opts, o.overwrite,
                                         _report_stream(o));
    return std::pair(std::move(read), std::move(out));
  });
  if (o.verbose) {
    *o.out << "Source Parquet file       : " << path_form(path) << "\n"
           << "Destination HDF5 directory: " << path_form(hdf5_directory) << "\n"
           << "Saved HDF5                : " << path_form(written) << "\n"
           << "  variables : " << item.n_variables() << "\n"
           << "  samples   : " << item.n_samples() << "\n";
  }
  return written;
}

// The CSV members differ in the target alone, so a change to the steps belongs in `csv_to`.
fs::path convert_csv_file_to_mat(const fs::path& src, const fs::path& dest,
                                 const ConversionOptions& o) {
  return csv_to(src, dest, ConversionTarget::Mat, o);
}
fs::path convert_csv_file_to_hdf5(const fs::path& src, const fs::path& dest,
                                  const ConversionOptions& o) {
  return csv_to(src, dest, ConversionTarget::Hdf5, o);
}
fs::path convert_csv_file_to_parquet(const fs::path& src, const fs::path& dest,
                                     const ConversionOptions& o) {
  return csv_to(src, dest, ConversionTarget::Parquet, o);
}
fs::path convert_mat_file_to_hdf5(const fs::path& src, const fs::path& dest,
                                  const ConversionOptions& o) {
  return mat_to(src, dest, ConversionTarget::Hdf5, o);
}
fs::path convert_mat_file_to_parquet(const fs::path& src, const fs::path& dest,
                                     const ConversionOptions& o) {
  return mat_to(src, dest, ConversionTarget::Parquet, o);
}

fs::path convert_hdf5_file_to_parquet(const fs::path& src, const fs::path& dest,
                                      const ConversionOptions& o) {
  const fs::path path = checked_source(src, "HDF5 file not found: ");
  require_extension(path, {".h5", ".hdf5"}, "Expected an HDF5 file (.h5/.hdf5), got: ");
  _check_target_options(ConversionTarget::Parquet, o);
  const fs::path output = _resolve_conversion_destination(path, dest, ConversionTarget::Parquet);
  // The HDF5 reader yields a `ParquetDataFile`, the record type the Parquet reader uses too, so
  // both report through the same counts.
  const auto [item, written] = _naming_source(path, [&] {
    ParquetDataFile read = read_hdf5_file(path, o.columns, std::nullopt, o.register_vectors);
    fs::path out = write_hdf5_to_parquet(read, output, o.overwrite, o.engine,
                                         _parquet_compression(o), false, _report_stream(o));
    return std::pair(std::move(read), std::move(out));
  });
  if (o.verbose) {
    *o.out << "Source HDF5 file          : " << path_form(path) << "\n"
           << "Destination Parquet file  : " << path_form(written) << "\n"
           << "  variables : " << item.n_variables() << "\n"
           << "  samples   : " << item.n_samples() << "\n"
           << "  names     : " << list_form(item.variable_names) << "\n";
  }
  return written;
}

// `fs` goes through `raw_to` to the reader unchanged; no range check is made on the way.
fs::path convert_raw_signal_file_to_mat(const fs::path& src, const fs::path& dest, double fs,
                                        const ConversionOptions& o) {
  return raw_to(src, dest, fs, ConversionTarget::Mat, o);
}
fs::path convert_raw_signal_file_to_hdf5(const fs::path& src, const fs::path& dest, double fs,
                                         const ConversionOptions& o) {
  return raw_to(src, dest, fs, ConversionTarget::Hdf5, o);
}
fs::path convert_raw_signal_file_to_parquet(const fs::path& src, const fs::path& dest, double fs,
                                            const ConversionOptions& o) {
  return raw_to(src, dest, fs, ConversionTarget::Parquet, o);
}

}  // namespace Travine
