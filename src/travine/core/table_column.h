#pragma once
// A column as a table parser (CSV, Parquet) hands it over, before the rules of
// `_series_to_vector` make it a one-dimensional array.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "travine/core/array.h"

namespace Travine {

// Its values in the parser's element type (time stamps already as datetime64[ns] in UTC; text and
// mixed columns as object arrays holding the parser's own missing value in missing cells) and one
// missing mark per cell (empty: none).
struct TableColumn {
  Array values;
  std::vector<std::uint8_t> missing;

  bool has_missing() const {
    return std::any_of(missing.begin(), missing.end(), [](std::uint8_t m) { return m != 0; });
  }
};

}  // namespace Travine
