#include "file_formats.h"

#include <algorithm>
#include <cctype>
#include <ostream>

#include "travine/travine.h"
#include "travine/core/ascii_case.h"

namespace travine_cli {

namespace {

const FormatHandler& handler_for(const ReadOptions& options, const std::filesystem::path& path) {
  const auto& handlers = format_handlers();
  if (options.format) {
    for (const auto& h : handlers) {
      if (h.name == *options.format) return h;
    }
  }
  const std::string ext = Travine::ascii_lower(path.extension().string());
  for (const auto& h : handlers) {
    if (std::find(h.extensions.begin(), h.extensions.end(), ext) != h.extensions.end()) return h;
  }
  std::string known;
  for (const auto& h : handlers) {
    for (const auto& e : h.extensions) known += (known.empty() ? "" : ", ") + e;
  }
  throw UsageError{"cannot tell the format of " + Travine::path_form(path) + " from its extension " +
                   Travine::quoted_form(ext) + " (known: " + known + "); pass --format"};
}

}  // namespace

const std::vector<FormatHandler>& format_handlers() {
  static const std::vector<FormatHandler> handlers = {
      raw_signal_format(), csv_format(), hdf5_format(), parquet_format(), mat_format()};
  return handlers;
}

void add_read_options(CLI::App* cmd, ReadOptions& options) {
  cmd->add_option("path", options.path, "The file to read")->required();
  std::vector<std::string> names;
  for (const auto& h : format_handlers()) names.push_back(h.name);
  cmd->add_option("--format", options.format, "Read the file as this format, whatever its extension")
      ->check(CLI::IsMember(names));
  for (const auto& h : format_handlers()) h.add_options(cmd, options);
}

void print_summary(const ReadOptions& options, std::ostream& out) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  handler_for(options, path).summary(options, out);
}

void print_dump(const ReadOptions& options, std::optional<long long> limit, std::ostream& out) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  const FormatHandler& handler = handler_for(options, path);
  DumpWriter writer(out, limit);
  handler.dump(options, writer);
}

Travine::VectorMap read_vectors(const ReadOptions& options) {
  const std::filesystem::path path = Travine::_as_path(options.path);
  const FormatHandler& handler = handler_for(options, path);
  if (!handler.vectors) throw UsageError{"reading vectors of " + handler.name + " files is not supported yet"};
  return handler.vectors(options);
}

}  // namespace travine_cli
