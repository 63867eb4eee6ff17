/*
 * Turns a path into a LoadedSignal. The path must name a regular file, its lower-cased extension
 * picks the format, and the library then reads the record under the key _store_key derives. The
 * record is printed into a string for its summary and moved into the result.
 */
#include "app/signal_io/loaded_signal.h"

#include <cctype>
#include <sstream>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/registry/data_vectors.h"
#include "travine/signal_file/signal_reader.h"

namespace kestrion {

// Filled during static initialisation, so initialisers in other source files can't rely on it
// being ready.
const std::vector<std::string> SUPPORTED_EXTENSIONS = Travine::signal_file_extensions();

// Written by hand, unlike the list above: a new extension has to be added here too.
const char* const OPEN_FILE_FILTER =
    "All supported (*.h5 *.hdf5 *.parquet *.mat *.csv *.sig);;HDF5 (*.h5 *.hdf5);;"
    "Apache Parquet (*.parquet);;MATLAB (*.mat);;CSV (*.csv);;Raw signal (*.sig);;"
    "All files (*.*)";

namespace {

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

std::string _store_key(const std::filesystem::path& path) {
  std::error_code ec;
  // Made absolute first, because weakly_canonical may leave a relative path relative when no
  // leading part of it exists.
  std::filesystem::path resolved =
      std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
  // The fallback drops "." and ".." by text alone and follows no links.
  if (ec) resolved = std::filesystem::absolute(path).lexically_normal();
  return resolved.string();
}

LoadedSignal read_signal_file(const std::filesystem::path& path, std::optional<double> fs,
                              const Travine::RawSampleType& dtype, bool register_vectors) {
  std::error_code ec;
  // With `ec` a failed status query gives false instead of throwing, so directories and
  // unreachable paths end in the same error.
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw Travine::FileNotFoundError("Signal file not found: " + Travine::path_form(path));
  }
  const std::string ext = Travine::ascii_lower(path.extension().string());
  const std::optional<Travine::SignalFormat> format = Travine::signal_format_for_extension(ext);
  if (!format) {
    throw Travine::InvalidValueError("Unsupported signal format " + Travine::quoted_form(ext) +
                                     ". Supported: " + joined(SUPPORTED_EXTENSIONS));
  }
  SignalRecord data = Travine::read_signal_record(path, *format,
                                                  {.fs = fs,
                                                   .dtype = dtype,
                                                   .register_vectors = register_vectors,
                                                   .store_key = _store_key(path)});
  // Must come before the return, which moves `data` away.
  std::string summary = summarize_loaded(data);
  return LoadedSignal{path, Travine::signal_format_name(*format), std::move(data),
                      std::move(summary)};
}

SignalRecord _read_hdf5(const std::filesystem::path& path, bool register_vectors,
                        const std::string& store_key) {
  return Travine::_read_hdf5_record(path, register_vectors, store_key);
}

std::string summarize_loaded(const SignalRecord& data) {
  std::ostringstream out;
  Travine::print_signal_record_summary(data, out);
  std::string text = out.str();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text + "\n";
}

void clear_signal_cache(const std::optional<std::string>& key) { Travine::clear_data_vectors(key); }

}  // namespace kestrion
