#include "app/signal_io/window_reduction.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "app/signal_io/channel_samples.h"

namespace kestrion {

namespace {

constexpr std::size_t BLOCK_SAMPLES = 65536;  // 512 KiB of reals: stays in the cache

// The samples of a window as reals, a block at a time, read forward: only one block is ever
// converted at once (contiguous float64 samples are read in place). One per thread at a time.
class SampleBlocks {
 public:
  SampleBlocks(const Travine::Array& samples, std::int64_t start, std::size_t count)
      : samples_(samples), start_(start), count_(count) {
    if (samples.dtype().kind() == Travine::DTypeKind::Float64 && samples.is_contiguous()) {
      data_ = samples.data<double>() + start;
      end_ = count;
    }
  }

  // The samples from `at` on: p[i] is sample at + i of the window, for at + i < end().
  const double* from(std::size_t at) {
    if (at < begin_ || at >= end_) load(at);
    return data_ + (at - begin_);
  }
  std::size_t end() const { return end_; }

 private:
  void load(std::size_t at) {
    thread_local std::vector<double> buffer;
    buffer.resize(BLOCK_SAMPLES);
    begin_ = at;
    end_ = std::min(count_, at + BLOCK_SAMPLES);
    copy_samples_as_double(samples_, start_ + static_cast<std::int64_t>(at),
                           static_cast<std::int64_t>(end_ - at), buffer.data());
    data_ = buffer.data();
  }

  const Travine::Array& samples_;
  const std::int64_t start_;
  const std::size_t count_;
  const double* data_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
};

}  // namespace

void reduce_samples_to_pixel_columns(const Travine::Array& samples, std::int64_t start,
                                     std::size_t count, const PixelColumnMapping& m, int columns,
                                     ReducedCurve& out) {
  out.restart(columns);
  if (count == 0) return;
  SampleBlocks blocks(samples, start, count);
  const double* whole = blocks.from(0);
  if (blocks.end() == count) {
    // The window in one block (or read in place): reduced as the plot layer reduces values.
    reduce_to_pixel_columns(std::span<const double>(whole, count), m, columns, out.indices);
    out.values.resize(out.indices.size());
    for (std::size_t i = 0; i < out.indices.size(); ++i) {
      const double v = whole[out.indices[i]];
      out.values[i] = v;
      if (v < out.min) out.min = v;
      if (v > out.max) out.max = v;  // NaN compares false and is skipped
    }
    return;
  }
  const auto keep = [&out](std::size_t index, double value) { out.keep(index, value); };
  for_each_pixel_column(m, count, [&](std::size_t begin, std::size_t end) {
    // A column reaching past the block is taken in pieces; the first smallest and first largest
    // of the pieces, compared strictly, are those of the column.
    double first = 0.0, last = 0.0;
    std::size_t lo = begin, hi = begin;
    double lo_value = 0.0, hi_value = 0.0;
    bool found = false;
    for (std::size_t at = begin; at < end;) {
      const double* y = blocks.from(at);
      const std::size_t piece = std::min(end, blocks.end()) - at;
      if (at == begin) first = y[0];
      const auto [l, h] = column_extremes(y, 0, piece);
      if (!std::isnan(y[l])) {  // NaN there only when the whole piece is NaN
        if (!found || y[l] < lo_value) {
          lo = at + l;
          lo_value = y[l];
        }
        if (!found || y[h] > hi_value) {
          hi = at + h;
          hi_value = y[h];
        }
        found = true;
      }
      at += piece;
      if (at == end) last = y[piece - 1];
    }
    if (!found) lo_value = hi_value = first;  // every sample NaN: the first stands for both
    keep(begin, first);
    if (lo <= hi) {
      keep(lo, lo_value);
      keep(hi, hi_value);
    } else {
      keep(hi, hi_value);
      keep(lo, lo_value);
    }
    keep(end - 1, last);
  });
}

void ChannelWindow::reduce(const PixelColumnMapping& m, int columns, ReducedCurve& out) const {
  const auto n = static_cast<std::size_t>(std::max<std::int64_t>(count, 0));
  if (levels && m.dp > 0.0 && m.dp * LEVEL_SAMPLES_PER_COLUMN <= 1.0) {
    reduce_with_levels(*levels, start, n, m, columns, out);
  } else {
    reduce_samples_to_pixel_columns(samples, start, n, m, columns, out);
  }
}

void ChannelWindow::copy(double* out) const { copy_samples_as_double(samples, start, count, out); }

double ChannelWindow::value_at(std::int64_t k) const {
  if (levels) return levels->value_at(start + k);
  double v = 0.0;
  copy_samples_as_double(samples, start + k, 1, &v);
  return v;
}

bool ChannelWindow::reads_as(const ChannelWindow& other) const {
  const Travine::Array& a = samples;
  const Travine::Array& b = other.samples;
  return levels == other.levels && start == other.start && count == other.count &&
         a.storage() == b.storage() && a.dtype() == b.dtype() && a.offset() == b.offset() &&
         a.shape() == b.shape() && a.strides() == b.strides();
}

std::optional<std::pair<double, double>> ChannelWindow::finite_extent() const {
  if (count <= 0) return std::nullopt;
  if (levels) {
    const RangeStats s = levels->stats(start, start + count);
    if (s.count == 0) return std::nullopt;
    // Infinities are extremes to the levels; only then are the samples read.
    if (std::isfinite(s.min) && std::isfinite(s.max)) return std::pair{s.min, s.max};
  }
  const auto n = static_cast<std::size_t>(count);
  SampleBlocks blocks(samples, start, n);
  bool any = false;
  double lo = 0.0, hi = 0.0;
  for (std::size_t at = 0; at < n;) {
    const double* y = blocks.from(at);
    const std::size_t piece = blocks.end() - at;
    for (std::size_t i = 0; i < piece; ++i) {
      const double v = y[i];
      if (!std::isfinite(v)) continue;
      if (!any) {
        lo = hi = v;
        any = true;
      }
      lo = v < lo ? v : lo;
      hi = v > hi ? v : hi;
    }
    at += piece;
  }
  if (!any) return std::nullopt;
  return std::pair{lo, hi};
}

}  // namespace kestrion
