#include "travine/table/parquet_data_file.h"

#include "travine/core/array_stats.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"

namespace Travine {

std::int64_t ParquetDataFile::n_samples() const {
  return variables.empty() ? 0 : variables.front().second.size();
}

Array ParquetDataFile::get(const std::string& name) const {
  if (const Array* a = variables.find(name)) return *a;
  throw MissingKeyError("Variable " + quoted_form(name) + " not found. Available: " +
                        list_form(variable_names));
}

void print_file_summary(const ParquetDataFile& item, bool include_stats,
                        std::optional<std::size_t> max_names, std::ostream& out) {
  std::string text = "File: " + path_form(item.path) + "\n";
  text += "  samples   : " + std::to_string(item.n_samples()) + "\n";
  text += "  variables : " + std::to_string(item.n_variables()) + "\n";
  text += "  names     :\n";
  const std::size_t total = item.variable_names.size();
  const std::size_t shown = max_names ? std::min(*max_names, total) : total;
  for (std::size_t i = 0; i < shown; ++i) {
    const std::string& name = item.variable_names[i];
    const Array* a = item.variables.find(name);
    if (a == nullptr) continue;  // a name without a loaded column has nothing to show
    text += "    - " + name + ": shape=" + shape_form(a->shape()) + ", dtype=" + a->dtype().name();
    const DType dt = a->dtype();
    if (include_stats && (dt.is_integer() || dt.is_real())) {
      const ArrayRange r = array_range(*a);
      if (r.finite_count > 0) {
        text += ", min=" + r.min + ", max=" + r.max + ", nan=" + std::to_string(r.nan_count);
      }
    }
    text += "\n";
  }
  if (shown < total) text += "    ... (" + std::to_string(total - shown) + " more)\n";
  out << text;
}

}  // namespace Travine
