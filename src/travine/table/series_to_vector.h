#pragma once
// The rules that turn a parsed table column into a one-dimensional array, shared by the CSV and
// Parquet readers.

#include <cstdint>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/table_column.h"

namespace Travine {

// 1. time stamps -> datetime64[ns] (missing cells: not-a-time);
// 2. integers and booleans -> unchanged, or float64 with NaN when a cell is missing;
// 3. other numbers -> float64 with NaN for missing cells;
// 4. anything else -> object elements.
Array _series_to_vector(const TableColumn& column);

}  // namespace Travine
