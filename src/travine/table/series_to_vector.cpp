/*
 * Turns a parsed column and its missing marks into a one-dimensional array whose element type can
 * express a gap. The column is flattened and its marks are checked against the cell count, then
 * the element type picks the rule. Integers, booleans and reals share to_float64 for their gaps,
 * and a column already in its final form is returned without converting its cells.
 */
#include "travine/table/series_to_vector.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "travine/core/errors.h"
#include "travine/core/value.h"

namespace Travine {

namespace {

Array to_float64(const Array& values, const TableColumn& column) {
  const std::int64_t n = values.size();
  std::vector<double> out(static_cast<std::size_t>(n));
  for (std::int64_t i = 0; i < n; ++i) out[static_cast<std::size_t>(i)] = values.real_at(i);
  // Reals come here without marks too, and an empty list must not be indexed.
  if (!column.missing.empty()) {
    for (std::int64_t i = 0; i < n; ++i) {
      if (column.missing[static_cast<std::size_t>(i)]) {
        out[static_cast<std::size_t>(i)] = std::numeric_limits<double>::quiet_NaN();
      }
    }
  }
  return Array::from_vector(std::move(out));
}

// Whether every cell marked missing already holds NaN (as a parser that fills its gaps with NaN
// leaves them), so that the column is its own vector.
bool missing_cells_are_nan(const Array& values, const TableColumn& column) {
  for (std::int64_t i = 0; i < values.size(); ++i) {
    if (column.missing[static_cast<std::size_t>(i)] && !std::isnan(values.real_at(i))) return false;
  }
  return true;
}

}  // namespace

Array _series_to_vector(const TableColumn& column) {
  const Array values = column.values.ndim() == 1 ? column.values : column.values.flatten();
  // The loops below index the marks by cell number, so a list of another length must be stopped
  // here; an empty list fits any column.
  if (!column.missing.empty() &&
      static_cast<std::int64_t>(column.missing.size()) != values.size()) {
    throw InvalidValueError("column has " + std::to_string(values.size()) + " cells but " +
                            std::to_string(column.missing.size()) + " missing marks");
  }
  const DType dt = values.dtype();
  const bool missing = column.has_missing();
  if (dt.is_datetime()) {
    if (!missing) return values;
    std::vector<Datetime64> out(static_cast<std::size_t>(values.size()));
    for (std::size_t i = 0; i < out.size(); ++i) {
      out[i] = column.missing[i] ? Datetime64{Datetime64::NAT}
                                 : values.at<Datetime64>(static_cast<std::int64_t>(i));
    }
    return Array::from_vector(std::move(out));
  }
  // Integers have no NaN, so one gap turns the whole column to float64: 1, missing, 3 becomes 1.0,
  // NaN, 3.0.
  if (dt.is_integer() || dt.is_bool()) return missing ? to_float64(values, column) : values;
  if (dt.is_real()) {
    // The order matters: missing_cells_are_nan indexes the marks and may run only when some are
    // set. Narrower reals go on to be widened even without gaps.
    if (dt.kind() == DTypeKind::Float64 && (!missing || missing_cells_are_nan(values, column)))
      return values;
    return to_float64(values, column);
  }
  if (dt.is_complex()) return values;  // kept whole rather than losing the imaginary parts
  if (dt.is_object()) return values;
  // Fixed-width texts and bytes become general values.
  std::vector<Value> out;
  out.reserve(static_cast<std::size_t>(values.size()));
  for (std::int64_t i = 0; i < values.size(); ++i) out.push_back(values.value_at(i));
  return Array::from_values(std::move(out));
}

}  // namespace Travine
