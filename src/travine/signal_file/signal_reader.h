#pragma once
// One entry to the readers: a signal file of a known format read into its record.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "travine/raw/raw_signal_file.h"
#include "travine/signal_file/signal_format.h"
#include "travine/signal_file/signal_record.h"

namespace Travine {

// What the readers need beyond the path; each format reads only its own fields.
struct SignalReadOptions {
  std::optional<double> fs{};              // raw files: required
  RawSampleType dtype = "int16";           // raw files
  std::optional<bool> has_header{};        // CSV files: absent detects the header
  std::optional<std::string> delimiter{};  // CSV files: absent or "auto" detects the delimiter
  std::string encoding = "utf-8";          // CSV files
  std::string decimal = ".";               // CSV files: "," reads decimal-comma numbers
  bool register_vectors = true;
  std::optional<std::string> store_key{};  // absent: the file's stem
};

// Reads the file with the reader of `format`: every column or variable, CSV text in `encoding`,
// HDF5 through `_read_hdf5_record`. A raw file without `fs` fails with invalid-value before
// anything is read; reader errors pass through unchanged.
SignalRecord read_signal_record(const std::filesystem::path& path, SignalFormat format,
                                const SignalReadOptions& options = {});

// What print_signal_record_summary prints of the record read_signal_record reads, with the same
// errors, made with no more than the summary needs: a MAT-file's large compressed arrays are
// streamed for their extremes and previews rather than held. Nothing is registered.
void print_signal_file_summary(const std::filesystem::path& path, SignalFormat format,
                               const SignalReadOptions& options, std::ostream& out);

// An HDF5 file in the variables layout as a table; any other HDF5 file (or one whose table has no
// variables, or that the table reader cannot read) through the generic reader with all datasets
// loaded. Both readers register under the same key, so the entry holds what the returned record's
// reader registered.
SignalRecord _read_hdf5_record(const std::filesystem::path& path, bool register_vectors,
                               const std::optional<std::string>& store_key);

}  // namespace Travine
