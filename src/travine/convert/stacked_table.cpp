/*
 * Puts the tables of several sources on top of each other. A table can first be given two leading
 * columns that say where its rows came from. The stacking walks the union of the column names: for
 * each name it gathers one part per source, picks one element type for all of them and copies the
 * cells into a new array in source order. Parts and row counts are both indexed by source, so a
 * source without the column still takes up its rows.
 */
#include "travine/convert/stacked_table.h"

#include <cmath>
#include <complex>
#include <limits>
#include <optional>
#include <type_traits>

#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/table/column_stack.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// The first column stands for the whole table, so the other columns must have the same length; a
// table without columns has 0 rows.
std::int64_t table_rows(const OrderedMap<Array>& table) {
  return table.empty() ? 0 : table.front().second.size();
}

Array repeated_text(const std::string& text, std::int64_t rows) {
  return Array::from_values(std::vector<Value>(static_cast<std::size_t>(rows), Value(text)));
}

std::string free_source_column(const OrderedMap<Array>& table, const std::string& name) {
  return table.contains(name) ? "_merge_" + name : name;
}

// The element type of a stacked column: the common type of its parts, widened when some rows
// have no value.
DType stacked_dtype(const std::vector<DType>& parts, bool has_missing) {
  // Folds common_dtype over the parts; once a pair has no common type, `common` stays empty and
  // the column becomes Object. `parts` must not be empty, which holds because _stack_tables only
  // collects names that some table has.
  std::optional<DType> common = parts.front();
  for (DType t : parts) {
    if (common) common = common_dtype(*common, t);
  }
  DType out = common.value_or(DType(DTypeKind::Object));
  // Done before the test for gaps, so a text column is Object with or without them and a missing
  // cell can hold a NaN value.
  if (out.is_text() || out.is_bytes()) out = DType(DTypeKind::Object);
  if (!has_missing) return out;
  if (out.is_integer()) return DType(DTypeKind::Float64);
  if (out.is_bool()) return DType(DTypeKind::Object);
  return out;
}

template <typename U>
U missing_cell() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  if constexpr (std::is_same_v<U, Value>) {
    return Value(nan);
  } else if constexpr (std::is_same_v<U, Datetime64>) {
    return Datetime64{Datetime64::NAT};
  } else if constexpr (std::is_same_v<U, Float16>) {
    return Float16::from_float(std::numeric_limits<float>::quiet_NaN());
  } else if constexpr (std::is_same_v<U, std::complex<float>> ||
                       std::is_same_v<U, std::complex<double>>) {
    return U(static_cast<typename U::value_type>(nan), static_cast<typename U::value_type>(nan));
  } else {
    return static_cast<U>(nan);  // reals only: integer and boolean columns with gaps are widened
  }
}

// One column of the stacked table from its parts (absent where a source lacks it).
Array stack_column(const std::vector<std::optional<Array>>& parts,
                   const std::vector<std::int64_t>& rows, DType dtype) {
  std::int64_t total = 0;
  for (std::int64_t n : rows) total += n;
  Array out(dtype, Shape{total});
  visit_dtype(dtype, [&](auto tag) {
    using U = typename decltype(tag)::type;
    if constexpr (!std::is_same_v<U, std::monostate>) {
      U* cells = out.mutable_data<U>();
      std::int64_t at = 0;
      for (std::size_t s = 0; s < parts.size(); ++s) {
        if (!parts[s]) {
          // An integer or boolean target gets here only when the absent source has 0 rows, since
          // stacked_dtype widens those types for a real gap; there is nothing to fill then.
          if constexpr (!std::is_integral_v<U>) {
            for (std::int64_t r = 0; r < rows[s]; ++r) cells[at + r] = missing_cell<U>();
          }
        } else {
          std::optional<Array> converted = convert_column(*parts[s], dtype);
          if (converted) {
            for (std::int64_t r = 0; r < rows[s]; ++r) cells[at + r] = converted->template at<U>(r);
          } else {
            // No common type with the others: the values themselves.
            if constexpr (std::is_same_v<U, Value>) {
              for (std::int64_t r = 0; r < rows[s]; ++r) cells[at + r] = parts[s]->value_at(r);
            }
          }
        }
        // Moves on for absent parts too: with rows {2, 3} the second source starts at cell 2
        // whether or not the first has the column.
        at += rows[s];
      }
    }
  });
  return out;
}

}  // namespace

OrderedMap<Array> _with_source_columns(const OrderedMap<Array>& table, const fs::path& source) {
  const std::int64_t rows = table_rows(table);
  OrderedMap<Array> out;
  out.insert_or_assign(free_source_column(table, "source_name"),
                       repeated_text(source.filename().string(), rows));
  out.insert_or_assign(free_source_column(table, "source_path"),
                       repeated_text(path_form(source), rows));
  for (const auto& [name, column] : table) out.insert_or_assign(name, column);
  return out;
}

OrderedMap<Array> _stack_tables(const std::vector<OrderedMap<Array>>& tables) {
  std::vector<std::string> names;
  // `seen` answers whether a name is known, while `names` keeps the order of first appearance.
  OrderedMap<bool> seen;
  std::vector<std::int64_t> rows;
  for (const auto& table : tables) {
    rows.push_back(table_rows(table));
    for (const auto& [name, column] : table) {
      if (!seen.contains(name)) {
        seen.insert_or_assign(name, true);
        names.push_back(name);
      }
    }
  }
  OrderedMap<Array> out;
  for (const std::string& name : names) {
    std::vector<std::optional<Array>> parts;
    std::vector<DType> dtypes;
    bool has_missing = false;
    for (std::size_t s = 0; s < tables.size(); ++s) {
      const Array* column = tables[s].find(name);
      if (column) {
        // stack_column reads its parts by a single row index, so a column of another rank is laid
        // out flat first.
        parts.emplace_back(column->ndim() == 1 ? *column : column->flatten());
        dtypes.push_back(column->dtype());
      } else {
        parts.emplace_back(std::nullopt);
        // A source without rows leaves no gap: an int64 column missing only from an empty table
        // stays int64, while one missing row makes it float64.
        has_missing = has_missing || rows[s] > 0;
      }
    }
    out.insert_or_assign(name, stack_column(parts, rows, stacked_dtype(dtypes, has_missing)));
  }
  return out;
}

}  // namespace Travine
