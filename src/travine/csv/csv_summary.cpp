#include "travine/csv/csv_summary.h"

#include <cmath>

#include "travine/core/array_stats.h"
#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {

namespace {

// The first `limit` - 3 characters and "..." when the text has more than `limit` characters.
std::string cut_comment(const std::string& text, std::size_t limit) {
  if (utf8_length(text) <= limit) return text;
  const std::size_t keep = limit > 3 ? limit - 3 : 0;
  std::size_t pos = 0;
  for (std::size_t k = 0; k < keep && pos < text.size(); ++k) decode_utf8(text, pos);
  return text.substr(0, pos) + "...";
}

// ", min=.., max=.., nan=.." over the finite values of a real column or all values of an integer
// column; empty when there is no such value.
std::string column_stats(const Array& a) {
  const DType dt = a.dtype();
  if (dt.is_integer()) {
    const ArrayRange r = array_range(a);
    if (r.count == 0) return "";
    return ", min=" + r.min + ", max=" + r.max + ", nan=0";
  }
  std::int64_t n_nan = 0;
  bool any = false;
  double lo = 0.0;
  double hi = 0.0;
  const bool plain = dt.kind() == DTypeKind::Float64 && a.is_contiguous();
  const double* values = plain ? a.data<double>() : nullptr;
  for (std::int64_t k = 0; k < a.size(); ++k) {
    const double x = plain ? values[k] : a.real_at(k);
    if (std::isnan(x)) {
      ++n_nan;
    } else if (std::isfinite(x)) {
      if (!any || x < lo) lo = x;
      if (!any || x > hi) hi = x;
      any = true;
    }
  }
  if (!any) return "";
  if (dt.kind() == DTypeKind::Float32) {
    return ", min=" + number_form(static_cast<float>(lo)) +
           ", max=" + number_form(static_cast<float>(hi)) + ", nan=" + std::to_string(n_nan);
  }
  return ", min=" + number_form(lo) + ", max=" + number_form(hi) + ", nan=" + std::to_string(n_nan);
}

}  // namespace

void print_csv_summary(const CsvDataFile& item, bool include_stats,
                       std::optional<std::size_t> max_names, std::size_t max_comment_chars,
                       std::ostream& out) {
  std::string text = "File: " + path_form(item.path) + "\n";
  text += "  samples     : " + std::to_string(item.n_samples()) + "\n";
  text += "  variables   : " + std::to_string(item.n_variables()) + "\n";
  text += "  delimiter   : " + quoted_form(item.delimiter) + "\n";
  text += "  has_header  : " + number_form(item.has_header) + "\n";
  if (item.has_header && item.header) {
    text += "  header      : " + list_form(*item.header) + "\n";
  } else {
    text += "  header      : (none - using generated column names)\n";
  }
  if (item.comments.empty()) {
    text += "  comments    : (none)\n";
  } else {
    text += "  comments    : " + std::to_string(item.comments.size()) + " leading line(s)\n";
    for (std::size_t i = 0; i < item.comments.size(); ++i) {
      text += "    [" + std::to_string(i + 1) + "] " +
              cut_comment(item.comments[i], max_comment_chars) + "\n";
    }
  }
  text += "  names       :\n";
  text += _variable_lines(item.variable_names, item.variables, max_names, [&](const Array& a) {
    const bool numeric = a.dtype().is_integer() || a.dtype().is_real();
    return include_stats && numeric ? column_stats(a) : std::string();
  });
  out << text;
}

}  // namespace Travine
