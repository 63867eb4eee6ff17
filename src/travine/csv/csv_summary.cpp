#include "travine/csv/csv_summary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <vector>

#include "travine/core/array_stats.h"
#include "travine/core/jobs_in_order.h"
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

// The lowest and highest finite value and the NaN count of n reals at p, in four independent
// lanes so that the loop runs at the memory's pace. Of equal values the first is the one kept,
// which only tells for zeros (-0 or 0), so a zero bound is taken from its first occurrence.
struct RealRange {
  bool any = false;
  double lo = 0.0;
  double hi = 0.0;
  std::int64_t n_nan = 0;
};

RealRange contiguous_range(const double* p, std::int64_t n) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  double lo[4] = {inf, inf, inf, inf};
  double hi[4] = {-inf, -inf, -inf, -inf};
  std::int64_t nan[4] = {0, 0, 0, 0};
  const auto take = [&](int j, double x) {
    const bool finite = (x - x) == 0.0;  // false for NaN and the infinities
    lo[j] = finite && x < lo[j] ? x : lo[j];
    hi[j] = finite && x > hi[j] ? x : hi[j];
    nan[j] += x != x;
  };
  std::int64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    for (int j = 0; j < 4; ++j) take(j, p[k + j]);
  }
  for (; k < n; ++k) take(0, p[k]);
  RealRange r;
  r.n_nan = nan[0] + nan[1] + nan[2] + nan[3];
  r.lo = std::min({lo[0], lo[1], lo[2], lo[3]});
  r.hi = std::max({hi[0], hi[1], hi[2], hi[3]});
  r.any = r.lo <= r.hi;
  const auto first_zero = [&] { return *std::find(p, p + n, 0.0); };
  if (r.any && r.lo == 0.0) r.lo = first_zero();
  if (r.any && r.hi == 0.0) r.hi = first_zero();
  return r;
}

RealRange general_range(const Array& a) {
  RealRange r;
  for (std::int64_t k = 0; k < a.size(); ++k) {
    const double x = a.real_at(k);
    if (std::isnan(x)) {
      ++r.n_nan;
    } else if (std::isfinite(x)) {
      if (!r.any || x < r.lo) r.lo = x;
      if (!r.any || x > r.hi) r.hi = x;
      r.any = true;
    }
  }
  return r;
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
  const RealRange r = dt.kind() == DTypeKind::Float64 && a.is_contiguous()
                          ? contiguous_range(a.data<double>(), a.size())
                          : general_range(a);
  if (!r.any) return "";
  if (dt.kind() == DTypeKind::Float32) {
    return ", min=" + number_form(static_cast<float>(r.lo)) +
           ", max=" + number_form(static_cast<float>(r.hi)) + ", nan=" + std::to_string(r.n_nan);
  }
  return ", min=" + number_form(r.lo) + ", max=" + number_form(r.hi) +
         ", nan=" + std::to_string(r.n_nan);
}

// Columns from this many cells on have their statistics worked out on two threads, before the
// lines are written: each is a pass over memory that one thread alone would make in turn.
constexpr std::int64_t LONG_COLUMN_CELLS = std::int64_t{1} << 16;

// The statistics of the shown columns of LONG_COLUMN_CELLS or more, by the column's address in
// the record; few enough to hold, since each has many cells.
template <typename Stats>
std::unordered_map<const Array*, std::string> stats_of_long_columns(
    const CsvDataFile& item, std::optional<std::size_t> max_names, const Stats& stats) {
  const std::size_t shown =
      std::min(max_names.value_or(item.variable_names.size()), item.variable_names.size());
  std::vector<const Array*> long_columns;
  for (std::size_t i = 0; i < shown; ++i) {
    const Array* a = item.variables.find(item.variable_names[i]);
    if (a != nullptr && a->size() >= LONG_COLUMN_CELLS) long_columns.push_back(a);
  }
  std::vector<std::string> texts =
      results_of_jobs_in_order(long_columns.size(), long_columns.size() > 1,
                               [&](std::size_t k) { return stats(*long_columns[k]); });
  std::unordered_map<const Array*, std::string> out;
  for (std::size_t k = 0; k < long_columns.size(); ++k)
    out.insert_or_assign(long_columns[k], std::move(texts[k]));
  return out;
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
    // The list form of the names, written out in pieces.
    text += "  header      : [";
    for (std::size_t i = 0; i < item.header->size(); ++i) {
      if (i) text += ", ";
      text += quoted_form((*item.header)[i]);
      _write_when_long(text, out);
    }
    text += "]\n";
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
  const auto stats = [&](const Array& a) {
    const bool numeric = a.dtype().is_integer() || a.dtype().is_real();
    return include_stats && numeric ? column_stats(a) : std::string();
  };
  const std::unordered_map<const Array*, std::string> long_stats =
      stats_of_long_columns(item, max_names, stats);
  _variable_lines(
      item.variable_names, item.variables, max_names,
      [&](const Array& a) {
        const auto found = long_stats.find(&a);
        return found != long_stats.end() ? found->second : stats(a);
      },
      text, out);
  out << text;
}

}  // namespace Travine
