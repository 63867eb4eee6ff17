#pragma once
// Level 4 MAT-files (MATLAB 4 and earlier), read through the matio library after our own check
// of every record's declared size against the file.

#include <cstddef>
#include <filesystem>

#include "travine/mat/mat_level5.h"

namespace Travine {

// Walks the records in `data` and throws InvalidValueError when one is not a well-formed Level 4
// record or declares more bytes than the file holds.
void check_level4_records(const std::byte* data, std::size_t size);

ClassicMatContents read_level4_mat(const std::filesystem::path& path, const std::byte* data,
                                   std::size_t size);

}  // namespace Travine
