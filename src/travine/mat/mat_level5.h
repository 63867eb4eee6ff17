#pragma once
// Our own reader of Level 5 MAT-files (MATLAB 5 to 7, compressed or not). It keeps numeric data
// in the element type the file stores it in, which the general MAT library does not report, and
// it checks every declared size against the bytes really present before allocating.

#include <cstddef>
#include <filesystem>
#include <memory>

#include "travine/core/storage.h"
#include "travine/core/value.h"

namespace Travine {

struct ClassicMatContents {
  ValueMap variables;  // in file order
  ValueMap meta;       // "__header__", "__version__", "__globals__" (and the function workspace)
};

// True when the 128-byte header marks a Level 5 file (version 0x0100 with an endian indicator).
bool is_level5_mat(const std::byte* data, std::size_t size);

// Reads the whole file held in `file` (size bytes). Throws InvalidValueError naming the fault.
ClassicMatContents read_level5_mat(const std::shared_ptr<Storage>& file, std::size_t size);

}  // namespace Travine
