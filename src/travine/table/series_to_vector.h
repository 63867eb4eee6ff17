#pragma once
// The rules that turn a parsed table column into a one-dimensional array, shared by the CSV and
// Parquet readers.

#include <cstdint>
#include <vector>

#include "travine/core/array.h"

namespace Travine {

// A column as a table parser hands it over: its values in the parser's element type (time
// stamps already as datetime64[ns] in UTC; text and mixed columns as object arrays holding the
// parser's own missing value in missing cells) and one missing mark per cell (empty: none).
struct TableColumn {
  Array values;
  std::vector<std::uint8_t> missing;

  bool has_missing() const;
};

// 1. time stamps -> datetime64[ns] (missing cells: not-a-time);
// 2. integers and booleans -> unchanged, or float64 with NaN when a cell is missing;
// 3. other numbers -> float64 with NaN for missing cells;
// 4. anything else -> object elements.
Array _series_to_vector(const TableColumn& column);

}  // namespace Travine
