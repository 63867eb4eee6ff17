/*
 * Turns header cells into column names in two steps, or makes names up when there is no header.
 * parser_column_names() fills in empty cells and suffixes repeats with a dot and a number; its
 * result goes to reader_column_names(), which trims and suffixes with an underscore what trimming
 * has made equal.
 */
#include "travine/csv/csv_column_names.h"

#include "travine/core/ordered_map.h"
#include "travine/csv/csv_text.h"

namespace Travine {

std::vector<std::string> parser_column_names(std::vector<std::string> cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // Done before counting, so that filled-in names take part in it: the cells "Unnamed: 1" and ""
    // give "Unnamed: 1" and "Unnamed: 1.1".
    if (cells[i].empty()) cells[i] = "Unnamed: " + std::to_string(i);
  }
  // Occurrences per name; a flat map, as a wide header has a million names.
  OrderedMap<std::size_t> counts;
  counts.reserve(cells.size());
  const auto count_of = [&](const std::string& col) {
    const std::size_t* n = counts.find(col);
    return n == nullptr ? std::size_t{0} : *n;
  };
  for (auto& name : cells) {
    std::string col = name;
    std::size_t count = count_of(col);
    while (count > 0) {
      // Raising the count first lets the next repeat start at the next suffix: a, a, a gives a,
      // a.1, a.2. The loop ends only at a name not yet counted.
      counts.insert_or_assign(col, count + 1);
      col += "." + std::to_string(count);
      count = count_of(col);
    }
    counts.insert_or_assign(col, count + 1);
    name = std::move(col);
  }
  return cells;
}

std::vector<std::string> reader_column_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  OrderedMap<std::size_t> seen;
  seen.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name(trim_csv_text(names[i]));
    if (name.empty()) name = "col_" + std::to_string(i);
    std::size_t k = 1;
    if (std::size_t* n = seen.find(name)) {
      // Counts in place through the pointer. The names "x" and " x" both trim to "x", and the
      // second becomes "x_2".
      k = ++*n;
    } else {
      seen.insert_or_assign(name, 1);
    }
    out.push_back(k >= 2 ? name + "_" + std::to_string(k) : std::move(name));
  }
  return out;
}

std::vector<std::string> generated_column_names(std::size_t n) {
  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back("col_" + std::to_string(i));
  return out;
}

}  // namespace Travine
