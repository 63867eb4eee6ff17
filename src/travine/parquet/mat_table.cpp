/*
 * Turns the variables of a MAT record into one table whose columns all have the same length.
 * `_mat_to_dataframe` walks the variables once and sorts them into scalars, array columns and
 * skipped names; arrays go through `_mat_array_to_columns`, which fails with a TypeError for what
 * a table cannot hold. Scalars wait until the array columns have settled the row count and are
 * then repeated to it. One `DistinctNames` serves both groups, so names are claimed in variable
 * order. `ordered_by_variables` finally undoes the split into arrays and scalars.
 */
#include "travine/parquet/mat_table.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/distinct_names.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {

namespace {

template <typename T>
Array filled(std::int64_t n, T value) {
  return Array::from_vector(std::vector<T>(static_cast<std::size_t>(n), value));
}

// A plain number or boolean as a column of `n` equal cells: booleans stay booleans, integers
// become int64 (uint64 above its range), reals float64, complex numbers complex128.
Array repeated_column(const Value& plain, std::int64_t n) {
  switch (plain.kind()) {
    case Value::Kind::Bool:
      return Array::from_bool_bytes(
          std::vector<std::uint8_t>(static_cast<std::size_t>(n), plain.as_bool() ? 1 : 0),
          Shape{n});
    case Value::Kind::Int:
      return filled(n, plain.as_int());
    case Value::Kind::UInt:
      return filled(n, plain.as_uint());
    case Value::Kind::Complex:
      return filled(n, plain.as_complex());
    default:
      return filled(n, plain.to_double());
  }
}

// The plain value of a scalar variable: a typed scalar or one-element array gives its element.
Value plain_scalar(const Value& value) {
  // Element 0 must exist, so this is called only once `_mat_value_is_scalar` has accepted the
  // value.
  return value.is_array() ? value.as_array().value_at(0) : value;
}

// A cell array as one array: all booleans, all integers or all numbers give a bool, int64,
// float64 or complex128 vector; anything else a vector of general values.
Array sequence_as_array(const Sequence& cells) {
  const auto all = [&](auto test) { return std::all_of(cells.begin(), cells.end(), test); };
  const auto n = static_cast<std::int64_t>(cells.size());
  // The tests run from the narrowest type to the widest. `all_of` is true for an empty list, hence
  // `n > 0` here and below: without it an empty cell array would become a boolean vector.
  if (n > 0 && all([](const Value& v) { return v.is_bool(); })) {
    std::vector<std::uint8_t> bytes;
    for (const Value& v : cells) bytes.push_back(v.as_bool() ? 1 : 0);
    return Array::from_bool_bytes(std::move(bytes), Shape{n});
  }
  // The exact kind is tested, so one UInt cell keeps the whole list out of the int64 vector.
  if (n > 0 && all([](const Value& v) { return v.kind() == Value::Kind::Int; })) {
    std::vector<std::int64_t> ints;
    for (const Value& v : cells) ints.push_back(v.as_int());
    return Array::from_vector(std::move(ints));
  }
  // An empty cell array ends here as a float64 vector of length 0. Mixed cells widen: true, 3 and
  // 2.5 become 1.0, 3.0 and 2.5.
  if (all([](const Value& v) { return v.is_int() || v.is_real() || v.is_bool(); })) {
    std::vector<double> reals;
    for (const Value& v : cells) reals.push_back(v.to_double());
    return Array::from_vector(std::move(reals));
  }
  if (all([](const Value& v) { return v.is_number() || v.is_bool(); })) {
    std::vector<std::complex<double>> numbers;
    for (const Value& v : cells) {
      numbers.push_back(v.kind() == Value::Kind::Complex ? v.as_complex()
                                                         : std::complex<double>(v.to_double()));
    }
    return Array::from_vector(std::move(numbers));
  }
  return Array::from_values(cells);
}

// The value taken as an array: arrays as they are, cells as above, plain numbers as
// zero-dimensional arrays, texts as a text array, anything else as a general value.
Array as_array(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Array:
      return value.as_array();
    case Value::Kind::Sequence:
      return sequence_as_array(value.as_sequence());
    case Value::Kind::Text:
      return Array::from_texts({value.as_text()}).reshape(Shape{});
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Real:
    case Value::Kind::Complex:
      return repeated_column(value, 1).reshape(Shape{});
    default:
      return Array::from_values({value}).reshape(Shape{});
  }
}

struct Column {
  std::string name;
  Array data;
};

// The note for a column of a matrix stored under another name than the one it was given.
void report_renamed_column(std::ostream* report, const std::string& variable,
                           const std::string& stored, const std::string& wanted) {
  if (report == nullptr || stored == wanted) return;
  // A scalar or vector column is wanted under the variable's own name, so the note speaks of the
  // variable. Matrix columns carry a "_0", "_1" suffix and get the column note below.
  if (wanted == variable) {
    report_renamed_variable(report, variable, stored, wanted);
    return;
  }
  *report << "note: column " << quoted_form(wanted) << " of variable " << quoted_form(variable)
          << " is stored as " << quoted_form(stored) << " because the name " << quoted_form(wanted)
          << " is taken\n";
}

// The table's column order: each variable in turn places its own column, or else every column
// named "{variable}" or "{variable}_..." in collected order; columns no variable placed follow.
OrderedMap<Array> ordered_by_variables(const std::vector<Column>& collected,
                                       const std::vector<std::string>& variables) {
  OrderedMap<Array> table;
  // Placing a column twice is harmless: the first placement fixes its position, so the passes
  // below may overlap.
  const auto place = [&](const Column& c) {
    if (!table.contains(c.name)) table.insert_or_assign(c.name, c.data);
  };
  for (const std::string& variable : variables) {
    const auto own = std::find_if(collected.begin(), collected.end(),
                                  [&](const Column& c) { return c.name == variable; });
    if (own != collected.end()) {
      place(*own);
      continue;
    }
    // The prefix also matches columns of other variables. With a two-column matrix "a" and vectors
    // "b" and "a_x", in that order, "a" places "a_0", "a_1" and "a_x", and "b" comes last.
    const std::string prefix = variable + "_";
    for (const Column& c : collected) {
      if (c.name.compare(0, prefix.size(), prefix) == 0) place(c);
    }
  }
  // This pass makes sure that no collected column is lost, whatever name it was stored under.
  for (const Column& c : collected) place(c);
  return table;
}

}  // namespace

OrderedMap<Array> _mat_array_to_columns(const std::string& name, const Value& value) {
  const Array array = as_array(value);
  const DType dt = array.dtype();
  // The element type is checked before the shape, so a text matrix is reported as non-numeric and
  // not by its dimensions.
  if (dt.is_object() || dt.is_text() || dt.is_bytes()) {
    throw TypeError("Cannot store non-numeric MATLAB variable " + quoted_form(name) +
                    " (dtype=" + dt.name() + ") in Parquet.");
  }
  // MATLAB vectors are matrices with a unit dimension: 1x5 and 5x1 both become length 5, and 1x1
  // becomes zero-dimensional.
  const Array squeezed = array.squeeze();
  OrderedMap<Array> columns;
  switch (squeezed.ndim()) {
    case 0:
      columns.insert_or_assign(name, squeezed.reshape(Shape{1}));
      break;
    case 1:
      columns.insert_or_assign(name, squeezed);
      break;
    case 2:
      // A 5x3 matrix "m" gives "m_0", "m_1" and "m_2" of five rows each; a matrix without columns
      // gives an empty map.
      for (std::int64_t j = 0; j < squeezed.shape()[1]; ++j) {
        columns.insert_or_assign(name + "_" + std::to_string(j), squeezed.take(1, j));
      }
      break;
    default:
      throw TypeError("Cannot store MATLAB variable " + quoted_form(name) + " with shape " +
                      shape_form(squeezed.shape()) +
                      " in a Parquet table (use 1-D / 2-D arrays or scalars).");
  }
  return columns;
}

OrderedMap<Array> _mat_to_dataframe(const MatFile& item, std::ostream* report, bool scalar_views) {
  if (item.variables.empty())
    throw InvalidValueError("No variables to write from " + path_form(item.path));

  DistinctNames names;
  std::vector<Column> array_columns;
  std::vector<std::pair<std::string, Value>> scalars;
  std::vector<std::string> skipped;
  for (const auto& [name, value] : item.variables) {
    if (is_mat_struct(value)) {
      skipped.push_back(name);
    } else if (_mat_value_is_scalar(value)) {
      // The name is claimed now, in variable order, although the column is built only after the
      // row count is known.
      const std::string stored = names.take(name);
      report_renamed_variable(report, name, stored, name);
      scalars.emplace_back(stored, plain_scalar(value));
    } else if (value.is_array() || value.is_sequence()) {
      OrderedMap<Array> columns;
      // A variable that has no table form is skipped rather than ending the conversion. Its names
      // are taken only after this succeeds, so a skipped variable reserves none.
      try {
        columns = _mat_array_to_columns(name, value);
      } catch (const TypeError&) {
        skipped.push_back(name);
        continue;
      }
      for (const auto& [wanted, data] : columns) {
        // If a matrix "a" has already stored "a_1", a later vector "a_1" is stored as "a_1_2".
        const std::string stored = names.take(wanted);
        report_renamed_column(report, name, stored, wanted);
        array_columns.push_back({stored, data});
      }
    } else {
      skipped.push_back(name);
    }
  }
  // Skipped variables are named only in this error; when anything can be stored they are left out
  // without a note.
  if (array_columns.empty() && scalars.empty()) {
    throw InvalidValueError("No Parquet-compatible variables in " + path_form(item.path) +
                            ". Skipped: " + list_form(skipped));
  }

  // Scalars alone make one row. With arrays the maximum starts from 0, not 1, so that arrays which
  // are all empty count as equal and give a table of no rows.
  std::int64_t n_rows = 1;
  if (!array_columns.empty()) {
    n_rows = 0;
    for (const Column& c : array_columns) n_rows = std::max(n_rows, c.data.size());
    // Comparing with the longest column is enough: lengths 5, 5 and 3 give `n_rows` 5, and the
    // third column fails.
    const bool equal = std::all_of(array_columns.begin(), array_columns.end(),
                                   [&](const Column& c) { return c.data.size() == n_rows; });
    if (!equal) {
      ValueMap lengths;
      // Every length is listed under its stored name, so the message also shows the columns that
      // do agree.
      for (const Column& c : array_columns) lengths.insert_or_assign(c.name, Value(c.data.size()));
      throw InvalidValueError("MATLAB arrays have unequal lengths in " + path_form(item.path) +
                              ": " + map_form(lengths) +
                              ". Parquet requires equal-length columns.");
    }
  }

  std::vector<Column> collected = std::move(array_columns);
  for (const auto& [name, plain] : scalars) {
    // The view holds one element however many rows there are; the other form fills `n_rows` real
    // elements.
    collected.push_back({name, scalar_views
                                   ? _repeated_column_view(repeated_column(plain, 1), n_rows)
                                   : repeated_column(plain, n_rows)});
  }
  return ordered_by_variables(collected, item.variable_names());
}

}  // namespace Travine
