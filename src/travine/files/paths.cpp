#include "travine/files/paths.h"

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

std::filesystem::path _as_path(const std::filesystem::path& path) {
  std::filesystem::path p(path_form(path));
  std::error_code ec;
  if (!std::filesystem::exists(p, ec) || ec)
    throw FileNotFoundError("Path not found: " + path_form(p));
  return p;
}

std::string _store_key(const std::filesystem::path& path, const std::optional<std::string>& key) {
  return key ? *key : path.stem().string();
}

}  // namespace Travine
