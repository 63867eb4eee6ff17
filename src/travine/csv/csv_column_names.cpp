#include "travine/csv/csv_column_names.h"

#include <unordered_map>

#include "travine/csv/csv_text.h"

namespace Travine {

std::vector<std::string> parser_column_names(std::vector<std::string> cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].empty()) cells[i] = "Unnamed: " + std::to_string(i);
  }
  std::unordered_map<std::string, std::size_t> counts;
  for (auto& name : cells) {
    std::string col = name;
    std::size_t count = counts[col];
    while (count > 0) {
      counts[col] = count + 1;
      col += "." + std::to_string(count);
      count = counts[col];
    }
    counts[col] = count + 1;
    name = std::move(col);
  }
  return cells;
}

std::vector<std::string> reader_column_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  std::unordered_map<std::string, std::size_t> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::string name(trim_csv_text(names[i]));
    if (name.empty()) name = "col_" + std::to_string(i);
    const std::size_t k = ++seen[name];
    out.push_back(k >= 2 ? name + "_" + std::to_string(k) : name);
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
