#include "app/signal_io/loaded_signal.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "travine/core/errors.h"
#include "travine/csv/csv_summary.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/parquet/parquet_reader.h"
#include "travine/core/text_forms.h"
#include "travine/registry/data_vectors.h"
#include "travine/core/ascii_case.h"

namespace kestrion {

const std::vector<std::string> SUPPORTED_EXTENSIONS = {".csv", ".h5",      ".hdf5",
                                                       ".mat", ".parquet", ".sig"};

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
  const std::string ext = Travine::ascii_lower(path.extension().string());
  const std::string key = _store_key(path);

  LoadedSignal loaded{path, {}, Travine::RawSignalFile{}, {}};
  if (ext == ".h5" || ext == ".hdf5") {
    loaded.format = "hdf5";
    loaded.data = _read_hdf5(path, register_vectors, key);
  } else if (ext == ".parquet") {
    loaded.format = "parquet";
    loaded.data = Travine::read_parquet_file(path, std::nullopt, key, register_vectors);
  } else if (ext == ".mat") {
    loaded.format = "mat";
    loaded.data = Travine::read_mat_file(path, register_vectors, key);
  } else if (ext == ".csv") {
    loaded.format = "csv";
    loaded.data = Travine::read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8",
                                         key, register_vectors);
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

SignalRecord _read_hdf5(const std::filesystem::path& path, bool register_vectors,
                        const std::string& store_key) {
  try {
    Travine::ParquetDataFile table =
        Travine::read_hdf5_file(path, std::nullopt, store_key, register_vectors);
    if (!table.variable_names.empty()) return table;
  } catch (const Travine::TravineError&) {
    // Not in the variables layout: the generic reader takes any layout.
  }
  return Travine::read_hdf5_quantities(path, std::nullopt, register_vectors, store_key);
}

std::string summarize_loaded(const SignalRecord& data) {
  std::ostringstream out;
  std::visit(
      [&out](const auto& record) {
        using R = std::decay_t<decltype(record)>;
        if constexpr (std::is_same_v<R, Travine::RawSignalFile>) {
          Travine::print_raw_signal_summary(record, out);
        } else if constexpr (std::is_same_v<R, Travine::MatFile>) {
          Travine::print_mat_summary(record, true, 8, out);
        } else if constexpr (std::is_same_v<R, Travine::CsvDataFile>) {
          Travine::print_csv_summary(record, true, std::nullopt, 160, out);
        } else if constexpr (std::is_same_v<R, Travine::Hdf5Contents>) {
          Travine::print_hdf5_quantities(record, std::nullopt, true, out);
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
