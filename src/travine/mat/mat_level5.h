#pragma once
// Our own reader of Level 5 MAT-files (MATLAB 5 to 7, compressed or not). It keeps numeric data
// in the element type the file stores it in, which the general MAT library does not report, and
// it checks every declared size against the bytes really present before allocating.

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "travine/core/value.h"
#include "travine/files/mapped_file.h"

namespace Travine {

struct ClassicMatContents {
  ValueMap variables;  // in file order
  ValueMap meta;       // "__header__", "__version__", "__globals__" (and the function workspace)
};

// True when the 128-byte header marks a Level 5 file (version 0x0100 with an endian indicator).
bool is_level5_mat(const std::byte* data, std::size_t size);

// Reads the whole file. Arrays own their storage: nothing refers to `file` afterwards. Compressed
// variables are inflated on two threads when there are several large ones; the result and the
// error (that of the first faulty variable in file order) are those of a reading in order.
// Throws InvalidValueError naming the fault.
ClassicMatContents read_level5_mat(const MappedFile& file);

// The contents for a summary: as read_level5_mat reads them, except that a large compressed
// variable holding one integer or real array is not kept. It is streamed through a small buffer
// for its text (`_format_mat_value`'s, `max_preview` elements shown), which `texts` holds under
// its name, and in `contents` an array of its shape and element type stands in for it, all of
// whose elements are one stored element. Faults are found and reported as read_level5_mat
// reports them.
struct Level5Summary {
  ClassicMatContents contents;
  std::unordered_map<std::string, std::string> texts;
};
Level5Summary read_level5_mat_for_summary(const MappedFile& file, std::int64_t max_preview);

}  // namespace Travine
