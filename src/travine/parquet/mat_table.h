#pragma once
// Flattening the variables of a MAT-file into one table of equal-length columns: scalars repeat
// on every row, vectors are one column, matrices one column per matrix column. Structs, texts and
// anything else without a numeric table form are skipped. Used by the Parquet writer and by the
// folder merges into tables.

#include <iosfwd>
#include <string>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_value.h"

namespace Travine {

// The columns of one array or sequence: a zero-dimensional value gives one one-row column `name`,
// a vector one column `name`, a matrix the columns "{name}_0", "{name}_1", ... (unit dimensions
// are removed first). Fails with TypeError for non-numeric values and for more than two
// dimensions.
OrderedMap<Array> _mat_array_to_columns(const std::string& name, const Value& value);

// The table of a MAT record: array columns (all of one length) and scalar columns repeated to
// that length (one row without arrays), ordered by the variables they come from. A column whose
// name another column already took is stored as "{name}_2", "{name}_3", ..., with a note written
// to `report` when given. Fails with InvalidValueError without variables, without any storable
// variable, or when array columns differ in length. With `scalar_views` on, a scalar's column is
// its one value viewed on every row (`_repeated_column_view`), for a table that is only written.
OrderedMap<Array> _mat_to_dataframe(const MatFile& item, std::ostream* report = nullptr,
                                    bool scalar_views = false);

}  // namespace Travine
