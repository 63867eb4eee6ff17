/*
 * Checks input paths, makes output folders and picks store keys. File system calls use the
 * error_code forms, so a refusal surfaces as the library's own error types rather than as
 * filesystem_error.
 */
#include "travine/files/paths.h"

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

std::filesystem::path _as_path(const std::filesystem::path& path) {
  std::filesystem::path p(path_form(path));
  std::error_code ec;
  // An error while looking, such as a parent folder that may not be searched, also counts as not
  // found.
  if (!std::filesystem::exists(p, ec) || ec)
    throw FileNotFoundError("Path not found: " + path_form(p));
  return p;
}

void _make_output_folder(const std::filesystem::path& folder) {
  if (folder.empty()) return;
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  // Success is confirmed by looking at the folder itself, so a file standing there ends in the
  // same OutputError.
  if (!ec && !std::filesystem::is_directory(folder, ec))
    ec = std::make_error_code(std::errc::not_a_directory);
  if (ec) {
    throw OutputError(
        "Cannot create the folder " + path_form(folder) + ": " + system_reason(ec.value()),
        ec.value());
  }
}

std::string _store_key(const std::filesystem::path& path, const std::optional<std::string>& key) {
  return key ? *key : path.stem().string();
}

}  // namespace Travine
