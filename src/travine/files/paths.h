#pragma once
// The path check every reader and converter runs first, and the default store key.

#include <filesystem>
#include <optional>
#include <string>

namespace Travine {

// The path in its normal form. Fails with FileNotFoundError "Path not found: {p}" when nothing
// exists there (a dangling link counts as nothing).
std::filesystem::path _as_path(const std::filesystem::path& path);

// The store key a reader registers under: the given key, or the file's stem.
std::string _store_key(const std::filesystem::path& path, const std::optional<std::string>& key);

}  // namespace Travine
