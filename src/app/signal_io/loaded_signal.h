#pragma once
// Reading one chosen file into the main window's file buffer: the reader is picked by extension,
// the file's vectors are registered under its absolute path, and the library's printed summary is
// captured as text. No widgets here.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "travine/raw/raw_signal_file.h"
#include "travine/signal_file/signal_record.h"

namespace kestrion {

// The library record a reader returned.
using SignalRecord = Travine::SignalRecord;

// One open file of the file buffer.
struct LoadedSignal {
  std::filesystem::path path;  // as passed to read_signal_file, not resolved
  std::string format;          // "hdf5", "parquet", "mat", "csv" or "sig"
  SignalRecord data;
  std::string summary;  // ends with exactly one line feed
};

// ".csv", ".h5", ".hdf5", ".mat", ".parquet", ".sig", sorted.
extern const std::vector<std::string> SUPPORTED_EXTENSIONS;
// The Open dialog's filter.
extern const char* const OPEN_FILE_FILTER;

// The registry key of a file: its absolute path with links resolved.
std::string _store_key(const std::filesystem::path& path);

// Reads one signal file by its extension (compared lower-cased). `fs` and `dtype` are for raw
// files only. Reader errors pass through unchanged.
LoadedSignal read_signal_file(const std::filesystem::path& path,
                              std::optional<double> fs = std::nullopt,
                              const Travine::RawSampleType& dtype = "int16",
                              bool register_vectors = true);

// An HDF5 file in the library's variables layout as a table; any other HDF5 file (or one whose
// table has no variables, or that the table reader cannot read) through the generic reader.
SignalRecord _read_hdf5(const std::filesystem::path& path, bool register_vectors,
                        const std::string& store_key);

// The record's printed summary, trailing white space removed and one line feed appended.
std::string summarize_loaded(const SignalRecord& data);

// Empties the library's registry, or removes one entry.
void clear_signal_cache(const std::optional<std::string>& key = std::nullopt);

}  // namespace kestrion
