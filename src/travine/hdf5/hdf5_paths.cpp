/*
 * Opens a single HDF5 file for reading, and lists the files a source path stands for. Both
 * functions pass the path through _as_path first and then ask whether it is a directory. In the
 * listing, a source that is not a directory is handed back without a check that it exists.
 */
#include "travine/hdf5/hdf5_paths.h"

#include <fnmatch.h>

#include <set>

#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/hdf5/hdf5_paths_internal.h"

namespace Travine {

h5::File _open_hdf5_path(const std::filesystem::path& path, std::filesystem::path* checked) {
  const std::filesystem::path p = _as_path(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) {
    throw IsADirectoryError("Expected an HDF5 file, got a directory: " + path_form(p));
  }
  // Set before opening, so the caller has the path even when the open throws.
  if (checked != nullptr) *checked = p;
  return h5::open_file_read_only(p);
}

std::vector<std::filesystem::path> _iter_hdf5_paths(const std::filesystem::path& source,
                                                    const std::string& pattern, bool recursive) {
  const std::filesystem::path p = _as_path(source);
  std::error_code ec;
  if (!std::filesystem::is_directory(p, ec)) return {p};
  std::vector<std::string> patterns = {pattern};
  if (pattern == "*.h5") patterns.emplace_back("*.hdf5");
  const auto matches = [&](const std::filesystem::path& file) {
    const std::string name = file.filename().string();
    for (const auto& pat : patterns) {
      // Only the file name is matched, with case respected: "RUN.H5" does not match "*.h5".
      if (fnmatch(pat.c_str(), name.c_str(), 0) == 0) return true;
    }
    return false;
  };
  std::set<std::filesystem::path> found;  // path order compares component by component
  const auto consider = [&](const std::filesystem::directory_entry& entry) {
    std::error_code e;
    // An entry whose type cannot be read counts as not regular and is passed over.
    if (entry.is_regular_file(e) && matches(entry.path())) found.insert(entry.path());
  };
  if (recursive) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             p, std::filesystem::directory_options::skip_permission_denied, ec)) {
      consider(entry);
    }
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(p, ec)) consider(entry);
  }
  return {found.begin(), found.end()};
}

}  // namespace Travine
