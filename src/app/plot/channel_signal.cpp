/*
 * Gives plots a channel's samples as doubles, and turns samples into the line coordinates of a
 * stem plot. ChannelSignal decides once, at construction, whether the array can be read in place;
 * slice and copy_slice then use that pointer or convert just the requested range. Requests are
 * clipped by slice_size, so the reading methods share one rule for ranges outside the data.
 * Windows carry summary levels only if summarise() has obtained a build beforehand.
 */
#include "app/plot/channel_signal.h"

#include <algorithm>

#include "app/signal_io/channel_samples.h"
#include "app/signal_io/level_builds.h"
#include "travine/core/errors.h"

namespace kestrion {

std::vector<double> _as_float_vector(const Travine::Array& array) {
  return samples_as_double(array);
}

namespace {

// The stems of the first n samples of y at x_at(k).
template <class XAt>
void fill_stems(std::size_t n, XAt x_at, std::span<const double> y, std::vector<double>& xs,
                std::vector<double>& ys) {
  // Each sample becomes two points, a foot at zero and a tip at its value. Samples 3 and 5 at x 0
  // and 1 give xs 0, 0, 1, 1 and ys 0, 3, 0, 5.
  xs.resize(2 * n);
  ys.resize(2 * n);
  for (std::size_t k = 0; k < n; ++k) {
    xs[2 * k] = xs[2 * k + 1] = x_at(k);
    ys[2 * k] = 0.0;
    ys[2 * k + 1] = y[k];
  }
}

}  // namespace

std::pair<std::vector<double>, std::vector<double>> _stem_segments(std::span<const double> x,
                                                                   std::span<const double> y) {
  std::vector<double> xs, ys;
  fill_stems(
      std::min(x.size(), y.size()), [x](std::size_t k) { return x[k]; }, y, xs, ys);
  return {std::move(xs), std::move(ys)};
}

void _stem_segments(double first, double divisor, std::span<const double> y,
                    std::vector<double>& xs, std::vector<double>& ys) {
  const auto x_at = [first, divisor](std::size_t k) {
    // With first 100 and divisor 50 the stems stand at 2.0, 2.02 and so on; a divisor of 1 leaves
    // plain sample indices. The divisor must not be zero.
    return (first + static_cast<double>(k)) / divisor;
  };
  fill_stems(y.size(), x_at, y, xs, ys);
}

ChannelSignal::ChannelSignal(Travine::Array array) : array_(std::move(array)) {
  // The same refusal as converting everything up front would give.
  const Travine::DType dtype = array_.dtype();
  if (!dtype.is_numeric() && !dtype.is_bool()) {
    throw Travine::TypeError("cannot plot samples of " + dtype.name());
  }
  // Reading in place needs elements that are already doubles and adjacent in memory; other arrays
  // are converted on demand.
  if (array_.dtype().kind() == Travine::DTypeKind::Float64 && array_.is_contiguous()) {
    direct_ = array_.data<double>();
  }
}

std::int64_t ChannelSignal::slice_size(std::int64_t start, std::int64_t count) const {
  // Of 100 samples, start 90 with count 20 gives 10, and start 100 gives 0. Subtracting from the
  // size avoids the overflow that start + count could cause with a huge count.
  if (start < 0 || start >= size() || count <= 0) return 0;
  return std::min(count, size() - start);
}

// The result points either into the array or into scratch, so it must be used before scratch
// changes. Callers read the returned span, as scratch stays untouched when the array is read in
// place.
std::span<const double> ChannelSignal::slice(std::int64_t start, std::int64_t count,
                                             std::vector<double>& scratch) const {
  const std::int64_t n = slice_size(start, count);
  if (n == 0) return {};
  if (direct_) return {direct_ + start, static_cast<std::size_t>(n)};
  scratch.resize(static_cast<std::size_t>(n));
  copy_samples_as_double(array_, start, n, scratch.data());
  return scratch;
}

// The buffer needs room for slice_size(start, count) values; entries beyond the clipped length are
// not written.
void ChannelSignal::copy_slice(std::int64_t start, std::int64_t count, double* out) const {
  const std::int64_t n = slice_size(start, count);
  if (n == 0) return;
  if (direct_) {
    std::copy(direct_ + start, direct_ + start + n, out);
  } else {
    copy_samples_as_double(array_, start, n, out);
  }
}

void ChannelSignal::summarise() {
  // Repeated calls keep the build already obtained, and signals shorter than SUMMARISED_LENGTH get
  // none.
  if (build_ || size() < SUMMARISED_LENGTH) return;
  build_ = shared_summary_levels(array_);
}

ChannelWindow ChannelSignal::window(std::int64_t start, std::int64_t count,
                                    bool with_levels) const {
  ChannelWindow w;
  w.samples = array_;
  w.count = slice_size(start, count);
  // An empty window starts at 0, so an out-of-range start is not passed on.
  w.start = w.count > 0 ? start : 0;
  if (with_levels && build_) w.levels = build_->levels();
  return w;
}

}  // namespace kestrion
