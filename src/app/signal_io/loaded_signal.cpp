#include "app/signal_io/loaded_signal.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/registry/data_vectors.h"

namespace kestrion {

const std::vector<std::string> SUPPORTED_EXTENSIONS = {".csv", ".h5",      ".hdf5",
                                                       ".mat", ".parquet", ".sig"};

const char* const OPEN_FILE_FILTER =
    "All supported (*.h5 *.hdf5 *.parquet *.mat *.csv *.sig);;HDF5 (*.h5 *.hdf5);;"
    "Apache Parquet (*.parquet);;MATLAB (*.mat);;CSV (*.csv);;Raw signal (*.sig);;"
    "All files (*.*)";

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// A format whose reader this build does not have yet.
[[noreturn]] void not_available(const std::string& what) {
  throw Travine::InvalidValueError("Reading " + what + " files is not available in this build.");
}

}  // namespace

std::string _store_key(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path), ec);
  if (ec) resolved = std::filesystem::absolute(path).lexically_normal();
  return resolved.string();
}

LoadedSignal read_signal_file(const std::filesystem::path& path, std::optional<double> fs,
                              const Travine::RawSampleType& dtype, bool register_vectors) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    throw Travine::FileNotFoundError("Signal file not found: " + Travine::path_form(path));
  }
  const std::string ext = lower(path.extension().string());
  const std::string key = _store_key(path);

  LoadedSignal loaded{path, {}, Travine::RawSignalFile{}, {}};
  if (ext == ".h5" || ext == ".hdf5") {
    not_available("HDF5");
  } else if (ext == ".parquet") {
    not_available("Parquet");
  } else if (ext == ".mat") {
    not_available("MAT");
  } else if (ext == ".csv") {
    not_available("CSV");
  } else if (ext == ".sig") {
    if (!fs) {
      throw Travine::InvalidValueError("Sampling frequency fs is required to read a raw .sig file.");
    }
    loaded.format = "sig";
    loaded.data = Travine::read_raw_signal_file(path, *fs, dtype, register_vectors, key);
  } else {
    throw Travine::InvalidValueError("Unsupported signal format " + Travine::quoted_form(ext) +
                                     ". Supported: " + joined(SUPPORTED_EXTENSIONS));
  }
  loaded.summary = summarize_loaded(loaded.data);
  return loaded;
}

std::string summarize_loaded(const SignalRecord& data) {
  std::ostringstream out;
  std::visit(
      [&out](const auto& record) {
        using R = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<R, Travine::RawSignalFile>) {
          Travine::print_raw_signal_summary(record, out);
        } else {
          Travine::print_file_summary(record, true, std::nullopt, out);
        }
      },
      data);
  std::string text = out.str();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text + "\n";
}

void clear_signal_cache(const std::optional<std::string>& key) { Travine::clear_data_vectors(key); }

}  // namespace kestrion
