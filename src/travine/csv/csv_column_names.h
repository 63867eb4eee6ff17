#pragma once
// The names of CSV columns.

#include <cstddef>
#include <string>
#include <vector>

namespace Travine {

// Header cells as the parser names them: an empty cell at position i is "Unnamed: {i}"; a repeated
// name gets ".1", ".2", ..., and a name so formed that is already taken is suffixed in turn
// (a, a.1, a -> a, a.1, a.1.1).
std::vector<std::string> parser_column_names(std::vector<std::string> cells);

// The reader's names from the parser's: trimmed, "col_{i}" when nothing is left, and "{name}_{k}"
// for the k-th occurrence (k >= 2) of a trimmed name.
std::vector<std::string> reader_column_names(const std::vector<std::string>& names);

// "col_0", "col_1", ... for a file without a header row.
std::vector<std::string> generated_column_names(std::size_t n);

}  // namespace Travine
