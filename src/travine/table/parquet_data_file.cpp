/*
 * Provides the table record's lookups and its printed summary. print_file_summary writes the
 * heading into a string, then passes _variable_lines a callback that words each column's
 * statistics. Both append to that same string, which _write_when_long empties into the stream as
 * it grows, so whoever owns the string must write out the rest at the end.
 */
#include "travine/table/parquet_data_file.h"

#include "travine/core/array_stats.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

std::int64_t ParquetDataFile::n_samples() const {
  // The first column speaks for the whole table; the lengths are not compared here.
  return variables.empty() ? 0 : variables.front().second.size();
}

Array ParquetDataFile::get(const std::string& name) const {
  if (const Array* a = variables.find(name)) return *a;
  throw MissingKeyError("Variable " + quoted_form(name) +
                        " not found. Available: " + list_form(variable_names));
}

void _write_when_long(std::string& text, std::ostream& out) {
  if (text.size() < (std::size_t{64} << 10)) return;
  out << text;
  text.clear();
}

void _variable_lines(const std::vector<std::string>& names, const OrderedMap<Array>& variables,
                     std::optional<std::size_t> max_names,
                     const std::function<std::string(const Array&)>& stats, std::string& text,
                     std::ostream& out) {
  const std::size_t total = names.size();
  // With 5 names and a limit of 2, two lines are printed and the last line says 3 more; a limit of
  // 0 prints only that last line.
  const std::size_t shown = max_names ? std::min(*max_names, total) : total;
  for (std::size_t i = 0; i < shown; ++i) {
    const Array* a = variables.find(names[i]);
    if (a == nullptr) continue;  // a name without a loaded column has nothing to show
    text += "    - ";
    text += names[i];
    text += ": shape=";
    text += shape_form(a->shape());
    text += ", dtype=";
    text += a->dtype().name();
    text += stats(*a);
    text += '\n';
    _write_when_long(text, out);
  }
  if (shown < total) text += "    ... (" + std::to_string(total - shown) + " more)\n";
}

void print_file_summary(const ParquetDataFile& item, bool include_stats,
                        std::optional<std::size_t> max_names, std::ostream& out) {
  std::string text = "File: " + path_form(item.path) + "\n";
  text += "  samples   : " + std::to_string(item.n_samples()) + "\n";
  text += "  variables : " + std::to_string(item.n_variables()) + "\n";
  text += "  names     :\n";
  _variable_lines(
      item.variable_names, item.variables, max_names,
      [&](const Array& a) {
        const DType dt = a.dtype();
        if (!include_stats || !(dt.is_integer() || dt.is_real())) return std::string();
        const ArrayRange r = array_range(a);
        // Without a finite value there is no minimum or maximum to print, so an empty or all-NaN
        // column gets no statistics.
        if (r.finite_count == 0) return std::string();
        return ", min=" + r.min + ", max=" + r.max + ", nan=" + std::to_string(r.nan_count);
      },
      text, out);
  // Writes what has gathered since the last piece; a short summary is written entirely here.
  out << text;
}

}  // namespace Travine
