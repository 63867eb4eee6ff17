#pragma once
// The path check every reader and converter runs first, the default store key, and the making of
// an output's folders.

#include <filesystem>
#include <optional>
#include <string>

namespace Travine {

// The path in its normal form. Fails with FileNotFoundError "Path not found: {p}" when nothing
// exists there (a dangling link counts as nothing).
std::filesystem::path _as_path(const std::filesystem::path& path);

// Creates `folder` with its parents for an output (nothing for an empty path). Throws OutputError
// "Cannot create the folder {folder}: {reason}" when the system refuses or a file stands there.
void _make_output_folder(const std::filesystem::path& folder);

// The store key a reader registers under: the given key, or the file's stem.
std::string _store_key(const std::filesystem::path& path, const std::optional<std::string>& key);

}  // namespace Travine
