#pragma once
// Tables of several sources stacked into one: the source columns put in front of each table, and
// the row-wise union of the tables with the column types widened for missing cells.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"

namespace Travine {

// `table` with "source_name" (the file name) and "source_path" (the path) in front, both repeated
// on every row. A table that already has a column of that name gets "_merge_source_name" or
// "_merge_source_path" instead.
OrderedMap<Array> _with_source_columns(const OrderedMap<Array>& table,
                                       const std::filesystem::path& source);

// All rows of the first table, then all of the second, ... The columns are the union in order of
// first appearance; a source without a column leaves its rows missing there. A column with
// missing cells widens: integers to float64 with NaN, booleans to general values, time stamps
// keep the missing time stamp, reals and complex numbers take NaN, texts become general values
// with a real NaN. Columns whose types have no common type (time stamps and numbers) are kept
// whole as general values.
OrderedMap<Array> _stack_tables(const std::vector<OrderedMap<Array>>& tables);

// The table of source `index` (at `path`) of a stacked merge. A merge that read its sources
// beforehand (in worker processes) hands them to the writer through one of these; the writer
// asks for them in source order, where it would have read them, so their errors come at the same
// point.
using SourceTables =
    std::function<OrderedMap<Array>(std::size_t index, const std::filesystem::path& path)>;

}  // namespace Travine
