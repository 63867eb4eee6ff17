#include "app/plot/sample_series.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "app/plot/column_raster.h"
#include "app/plot/raster_target.h"
#include "app/signal_io/pixel_columns.h"

namespace kestrion {

SampleSeries::SampleSeries(QCPAxis* key_axis, QCPAxis* value_axis)
    : QCPAbstractPlottable(key_axis, value_axis) {
  setSelectable(QCP::stNone);
}

void SampleSeries::set_uniform(double first, double divisor, std::span<const double> y) {
  auto buffer = uniform_buffer(first, divisor, y.size());
  std::copy(y.begin(), y.end(), buffer.begin());
  data_changed();
}

std::span<double> SampleSeries::uniform_buffer(double first, double divisor, std::size_t n) {
  uniform_ = true;
  first_ = first;
  divisor_ = divisor;
  window_.reset();
  held_ = true;
  stems_ = false;
  x_.clear();
  y_.resize(n);
  return y_;
}

void SampleSeries::set_points(std::span<const double> x, std::span<const double> y) {
  uniform_ = false;
  window_.reset();
  held_ = true;
  stems_ = false;
  x_.assign(x.begin(), x.end());
  y_.assign(y.begin(), y.end());
  data_changed();
}

void SampleSeries::set_channel_window(double first, double divisor, ChannelWindow window,
                                      bool as_stems) {
  uniform_ = true;
  first_ = first;
  divisor_ = divisor;
  window_ = std::move(window);
  held_ = false;
  stems_ = as_stems;
  x_.clear();
  y_.clear();
  data_changed();
}

void SampleSeries::clear_data() {
  window_.reset();
  held_ = true;
  stems_ = false;
  x_.clear();
  y_.clear();
  data_changed();
}

void SampleSeries::hold_window_values() {
  if (held_) return;
  y_.resize(static_cast<std::size_t>(window_->count));
  window_->copy(y_.data());
  held_ = true;
}

void SampleSeries::data_changed() {
  x_ascending_ = uniform_ || std::is_sorted(x_.begin(), x_.end());
  reduced_for_.reset();
  y_min_ = std::numeric_limits<double>::infinity();
  y_max_ = -y_min_;
  // A dense series is reduced now, in the same pass that finds its extent: every column's
  // smallest and largest point are among the reduced points.
  const std::optional<KeyMapping> mapping = linear_mapping();
  const bool dense = mapping && static_cast<double>(sample_count()) > 2.0 * mapping->width;
  if (dense) {
    reduce(*mapping);
  } else {
    hold_window_values();
  }
  // Infinities cannot be fitted into a range; NaN (a gap) has no value.
  const auto extend = [this](double v) {
    if (!std::isfinite(v)) return;
    if (v < y_min_) y_min_ = v;
    if (v > y_max_) y_max_ = v;
  };
  if (dense) {
    for (const double v : reduction_.values) extend(v);
  } else {
    for (const double v : y_) extend(v);
  }
  // A stem reaches from the zero line.
  if (stems_ && sample_count() > 0) extend(0.0);
}

double SampleSeries::sample_x(std::size_t k) const {
  return uniform_ ? (first_ + static_cast<double>(k)) / divisor_ : x_[k];
}

double SampleSeries::x_at(std::size_t k) const { return sample_x(stems_ ? k / 2 : k); }

double SampleSeries::y_at(std::size_t k) const {
  if (stems_) {
    if (k % 2 == 0) return 0.0;
    k /= 2;
  }
  return held_ ? y_[k] : window_->value_at(static_cast<std::int64_t>(k));
}

QCPRange SampleSeries::value_extent(bool& found) const {
  found = y_min_ <= y_max_;
  return found ? QCPRange(y_min_, y_max_) : QCPRange();
}

QCPRange SampleSeries::getKeyRange(bool& found, QCP::SignDomain) const {
  const std::size_t n = sample_count();
  found = n > 0;
  if (!found) return {};
  if (uniform_ || x_ascending_) return {sample_x(0), sample_x(n - 1)};
  const auto [lo, hi] = std::minmax_element(x_.begin(), x_.end());
  return {*lo, *hi};
}

QCPRange SampleSeries::getValueRange(bool& found, QCP::SignDomain, const QCPRange&) const {
  return value_extent(found);
}

QPointF SampleSeries::slow_pixel_at(std::size_t k, double y) const {
  return {mKeyAxis->coordToPixel(sample_x(k)), mValueAxis->coordToPixel(y)};
}

namespace {

// Slope and offset of a linear axis's coordinate-to-pixel mapping, taken from the axis itself at
// both ends of its range so that reversed ranges and the axis rect's position are included.
bool linear_axis_map(const QCPAxis* axis, double& slope, double& offset) {
  if (axis == nullptr || axis->scaleType() != QCPAxis::stLinear) return false;
  const QCPRange range = axis->range();
  const double span = range.upper - range.lower;
  if (!(span > 0.0) || !std::isfinite(span)) return false;
  const double p_lo = axis->coordToPixel(range.lower);
  slope = (axis->coordToPixel(range.upper) - p_lo) / span;
  offset = p_lo - slope * range.lower;
  return std::isfinite(slope) && std::isfinite(offset);
}

}  // namespace

void SampleSeries::prepare_pixel_map() {
  PixelMap m;
  m.linear = !mKeyAxis.isNull() && !mValueAxis.isNull() &&
             mKeyAxis->orientation() == Qt::Horizontal &&
             linear_axis_map(mKeyAxis.data(), m.kx, m.bx) &&
             linear_axis_map(mValueAxis.data(), m.ky, m.by);
  if (m.linear && uniform_) {
    m.dx = m.kx / divisor_;
    m.x0 = m.kx * (first_ / divisor_) + m.bx;
  }
  pixel_map_ = m;
}

std::optional<SampleSeries::KeyMapping> SampleSeries::linear_mapping() const {
  if (!uniform_ || sample_count() < 2 || mKeyAxis.isNull() ||
      mKeyAxis->scaleType() != QCPAxis::stLinear) {
    return std::nullopt;
  }
  const double p0 = mKeyAxis->coordToPixel(sample_x(0));
  return KeyMapping{p0, mKeyAxis->coordToPixel(sample_x(1)) - p0,
                    std::max(1, mKeyAxis->axisRect()->width())};
}

SampleSeries::DrawnPoints SampleSeries::drawn_points() {
  const std::optional<KeyMapping> mapping = linear_mapping();
  const double columns = std::max(1, mKeyAxis->axisRect()->width());
  if (!mapping || static_cast<double>(sample_count()) <= 2.0 * columns) {
    // Sparse (or not uniform): every point.
    hold_window_values();
    if (identity_.size() < y_.size()) {
      const std::size_t from = identity_.size();
      identity_.resize(y_.size());
      for (std::size_t k = from; k < identity_.size(); ++k) identity_[k] = k;
    }
    return {identity_.data(), y_.data(), y_.size(), false};
  }
  if (reduced_for_ != mapping) reduce(*mapping);
  return {reduction_.indices.data(), reduction_.values.data(), reduction_.indices.size(), true};
}

void SampleSeries::reduce(const KeyMapping& m) {
  const PixelColumnMapping columns{m.p0, m.dp};
  const SampleSeries* source = reduction_source_.data();
  if (!held_ && source && source->window_ && !source->held_ && source->reduced_for_ == m &&
      source->window_->reads_as(*window_)) {
    reduction_ = source->reduction_;
  } else if (!held_) {
    window_->reduce(columns, m.width, reduction_);
  } else {
    reduce_to_pixel_columns(y_, columns, m.width, reduction_.indices);
    reduction_.values.resize(reduction_.indices.size());
    for (std::size_t i = 0; i < reduction_.indices.size(); ++i) {
      reduction_.values[i] = y_[reduction_.indices[i]];
    }
  }
  reduced_for_ = m;
}

TraceCurve::TraceCurve(QCPAxis* key_axis, QCPAxis* value_axis)
    : SampleSeries(key_axis, value_axis) {}

void TraceCurve::draw(QCPPainter* painter) {
  if (sample_count() == 0) return;
  applyDefaultAntialiasingHint(painter);
  painter->setPen(mPen);
  painter->setBrush(Qt::NoBrush);
  prepare_pixel_map();
  if (stems()) {
    draw_stems(painter);
  } else if (connection_ == Connection::Pairs) {
    draw_pairs(painter);
  } else {
    draw_row(painter);
  }
}

namespace {

// Where a painter draws a thin solid line straight into an image's pixels: a raster target and a
// solid pen of about one device pixel. Null when it does not.
struct DirectTarget {
  RasterTarget raster;
  double thickness = 1.0;
};

std::optional<DirectTarget> direct_target(QCPPainter* painter) {
  std::optional<RasterTarget> raster = raster_target(*painter);
  if (!raster) return std::nullopt;
  const QPen pen = painter->pen();
  if (pen.style() != Qt::SolidLine || pen.brush().style() != Qt::SolidPattern) return std::nullopt;
  const double width = pen.widthF() == 0.0 ? 1.0 : pen.widthF();
  const double thickness = pen.isCosmetic() ? width : width * raster->scale;
  if (thickness < 1.0 || thickness > 1.5) return std::nullopt;
  return DirectTarget{*raster, thickness};
}

}  // namespace

void TraceCurve::draw_row(QCPPainter* painter) {
  // Missing samples (NaN) break the line: each run of finite points is drawn on its own.
  const DrawnPoints points = drawn_points();
  // An antialiased line that only moves forward in x goes straight into the pixels of an image,
  // column by column; vector output and anything unusual take the painter's own path.
  // Aliased lines are cheap for the painter and drawn by it, pixel for pixel as before.
  if ((uniform_ || x_ascending_) && painter->testRenderHint(QPainter::Antialiasing)) {
    if (const std::optional<DirectTarget> target = direct_target(painter)) {
      ColumnRaster raster(*target->raster.image, target->raster.clip, painter->pen().color(),
                          target->thickness);
      const double scale = target->raster.scale;
      const QPointF offset = target->raster.offset;
      device_x_.resize(points.size);
      device_y_.resize(points.size);
      for (std::size_t i = 0; i < points.size; ++i) {
        const double y = points.value[i];
        const QPointF p = pixel_at(points.index[i], y) * scale + offset;
        device_x_[i] = p.x();
        device_y_[i] = std::isfinite(y) ? p.y() : std::numeric_limits<double>::quiet_NaN();
      }
      raster.line_through(device_x_.data(), device_y_.data(), points.size);
      return;
    }
  }
  polyline_.clear();
  polyline_.reserve(static_cast<qsizetype>(points.size));
  for (std::size_t i = 0; i < points.size; ++i) {
    const double y = points.value[i];
    if (std::isfinite(y)) {
      polyline_.append(pixel_at(points.index[i], y));
      continue;
    }
    if (polyline_.size() > 1) painter->drawPolyline(polyline_);
    polyline_.clear();
  }
  if (polyline_.size() > 1) painter->drawPolyline(polyline_);
}

void TraceCurve::draw_pairs(QCPPainter* painter) {
  // Vertical segments in one pixel column merge into one segment over their union, which covers
  // the same pixels; other segments are drawn as they are.
  lines_.clear();
  const std::size_t pairs = y_.size() / 2;
  const bool dense = static_cast<double>(pairs) > 2.0 * std::max(1, mKeyAxis->axisRect()->width());
  for (std::size_t p = 0; p < pairs; ++p) {
    const QPointF a = pixel_at(2 * p, y_[2 * p]), b = pixel_at(2 * p + 1, y_[2 * p + 1]);
    if (dense && !lines_.empty() && a.x() == b.x()) {
      QLineF& prev = lines_.back();
      if (prev.x1() == prev.x2() && std::floor(prev.x1()) == std::floor(a.x())) {
        const double top = std::min({prev.y1(), prev.y2(), a.y(), b.y()});
        const double bottom = std::max({prev.y1(), prev.y2(), a.y(), b.y()});
        prev = QLineF(prev.x1(), bottom, prev.x1(), top);
        continue;
      }
    }
    lines_.emplace_back(a, b);
  }
  draw_lines(painter);
}

void TraceCurve::draw_stems(QCPPainter* painter) {
  // Each sample a vertical segment from the zero line to its value. Those of a dense series in
  // one pixel column merge into one segment over their union, which covers the same pixels: from
  // the zero line to the column's smallest and largest sample, which its reduction holds.
  lines_.clear();
  const DrawnPoints points = drawn_points();
  for (std::size_t i = 0; i < points.size; ++i) {
    const double y = points.value[i];
    if (std::isnan(y)) continue;  // a missing sample has no stem
    const QPointF a = pixel_at(points.index[i], 0.0), b = pixel_at(points.index[i], y);
    if (points.reduced && !lines_.empty()) {
      QLineF& prev = lines_.back();
      if (std::floor(prev.x1()) == std::floor(a.x())) {
        const double top = std::min({prev.y1(), prev.y2(), b.y()});
        const double bottom = std::max({prev.y1(), prev.y2(), b.y()});
        prev = QLineF(prev.x1(), bottom, prev.x1(), top);
        continue;
      }
    }
    lines_.emplace_back(a, b);
  }
  draw_lines(painter);
}

void TraceCurve::draw_lines(QCPPainter* painter) {
  // Segments that go forward in x (stems are vertical) are drawn by the column raster too, each
  // on its own.
  const auto forward = [](const QLineF& line) { return !(line.x2() < line.x1()); };
  if (painter->testRenderHint(QPainter::Antialiasing) &&
      std::all_of(lines_.begin(), lines_.end(), forward)) {
    if (const std::optional<DirectTarget> target = direct_target(painter)) {
      const double scale = target->raster.scale;
      const QPointF offset = target->raster.offset;
      device_x_.clear();
      device_y_.clear();
      for (const QLineF& line : lines_) {
        for (const QPointF end : {line.p1() * scale + offset, line.p2() * scale + offset}) {
          device_x_.push_back(end.x());
          device_y_.push_back(end.y());
        }
        device_x_.push_back(0.0);  // the break after each segment
        device_y_.push_back(std::numeric_limits<double>::quiet_NaN());
      }
      ColumnRaster raster(*target->raster.image, target->raster.clip, painter->pen().color(),
                          target->thickness);
      raster.line_through(device_x_.data(), device_y_.data(), device_x_.size());
      return;
    }
  }
  painter->drawLines(lines_.data(), static_cast<int>(lines_.size()));
}

void TraceCurve::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
  applyDefaultAntialiasingHint(painter);
  painter->setPen(mPen);
  painter->drawLine(QLineF(rect.left(), rect.center().y(), rect.right(), rect.center().y()));
}

ScatterMarkers::ScatterMarkers(QCPAxis* key_axis, QCPAxis* value_axis)
    : SampleSeries(key_axis, value_axis) {}

void ScatterMarkers::set_size(double pixels) { size_ = pixels; }

const QPixmap& ScatterMarkers::sprite(qreal ratio) {
  // One marker rendered once and stamped at every point: much cheaper than an antialiased
  // ellipse per point.
  const QString key = QStringLiteral("%1/%2/%3/%4/%5")
                          .arg(size_)
                          .arg(ratio)
                          .arg(mBrush.color().rgba())
                          .arg(mPen.color().rgba())
                          .arg(mPen.widthF());
  if (key == sprite_key_) return sprite_;
  const double extent = size_ + 2.0 * mPen.widthF() + 2.0;
  const int side = static_cast<int>(std::ceil(extent * ratio));
  sprite_ = QPixmap(side, side);
  sprite_.setDevicePixelRatio(ratio);
  sprite_.fill(Qt::transparent);
  QPainter p(&sprite_);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(mPen);
  p.setBrush(mBrush);
  const double c = side / ratio / 2.0;
  p.drawEllipse(QPointF(c, c), size_ / 2.0, size_ / 2.0);
  sprite_key_ = key;
  return sprite_;
}

void ScatterMarkers::draw(QCPPainter* painter) {
  if (sample_count() == 0) return;
  const bool vector = painter->modes().testFlag(QCPPainter::pmVectorized);
  const QPixmap* stamp = vector ? nullptr : &sprite(painter->device()->devicePixelRatioF());
  const double half = stamp ? stamp->width() / stamp->devicePixelRatio() / 2.0 : 0.0;
  painter->setPen(mPen);
  painter->setBrush(mBrush);
  applyDefaultAntialiasingHint(painter);
  prepare_pixel_map();
  // A dense series draws the marks of its reduction: the first, smallest, largest and last
  // sample of each pixel column, so a column of many samples costs a few sprites at most.
  const DrawnPoints points = drawn_points();
  const bool dense =
      static_cast<double>(sample_count()) > 2.0 * std::max(1, mKeyAxis->axisRect()->width());
  // Points in x order meet the other points of their pixel column one after another, so only the
  // rows drawn in the current column need remembering; otherwise every pixel drawn is.
  const bool in_x_order = uniform_ || x_ascending_;
  long column = std::numeric_limits<long>::min();
  column_rows_.clear();
  drawn_.clear();
  for (std::size_t i = 0; i < points.size; ++i) {
    const QPointF at = pixel_at(points.index[i], points.value[i]);
    if (!std::isfinite(at.y())) continue;
    if (dense) {
      const long px = std::lround(at.x());
      const long py = std::lround(at.y());
      if (in_x_order) {
        if (px != column) {
          column = px;
          column_rows_.clear();
        } else if (std::find(column_rows_.begin(), column_rows_.end(), py) != column_rows_.end()) {
          continue;
        }
        column_rows_.push_back(py);
      } else {
        const auto key = static_cast<std::uint64_t>(static_cast<std::uint32_t>(px)) << 32 |
                         static_cast<std::uint32_t>(py);
        if (!drawn_.insert(key).second) continue;
      }
    }
    if (stamp) {
      painter->drawPixmap(QPointF(at.x() - half, at.y() - half), *stamp);
    } else {
      painter->drawEllipse(at, size_ / 2.0, size_ / 2.0);
    }
  }
}

}  // namespace kestrion
