#include "file_formats.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "dump_json.h"
#include "travine/travine.h"

namespace travine_cli {

namespace {

enum class FileFormat { RawSignal };

std::string lower_extension(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

FileFormat detect_format(const std::filesystem::path& path) {
  const std::string ext = lower_extension(path);
  if (ext == ".sig") return FileFormat::RawSignal;
  throw UsageError{"cannot tell the format of " + Travine::path_form(path) + " from its extension " +
                   Travine::quoted_form(ext) + "; supported: .sig"};
}

Travine::RawSignalFile read_raw(const ReadOptions& options) {
  if (!options.fs) throw UsageError{"--fs is required for .sig files"};
  return Travine::read_raw_signal_file(options.path, *options.fs, options.dtype, false);
}

}  // namespace

void print_summary(const ReadOptions& options, std::ostream& out) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  switch (detect_format(path)) {
    case FileFormat::RawSignal: Travine::print_raw_signal_summary(read_raw(options), out); return;
  }
}

void print_dump(const ReadOptions& options, std::optional<long long> limit, std::ostream& out) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  DumpWriter writer(out, limit);
  switch (detect_format(path)) {
    case FileFormat::RawSignal: {
      const Travine::RawSignalFile item = read_raw(options);
      writer.begin(item.path, "RawSignalFile");
      writer.entry("signal", Travine::Value(item.signal));
      writer.entry("fs", Travine::Value(item.fs));
      writer.entry("dt", Travine::Value(item.dt()));
      writer.entry("T", Travine::Value(item.T()));
      writer.entry("dtype_name", Travine::Value(item.dtype_name));
      writer.end();
      return;
    }
  }
}

}  // namespace travine_cli
