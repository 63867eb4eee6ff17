#pragma once
// Curves and markers of the plot windows as QCustomPlot plottables over plain sample vectors.
//
// A series holds y values with either explicit x values or x = (first + k) / divisor (the sample
// axis has divisor 1), so a time window of N samples needs no x vector at all. Drawing reduces a
// series of more points than pixel columns to the first, smallest, largest and last point of each
// column, in sample order, which rasterises to the same picture as the full polyline.
//
// A uniform series can also read its values from a channel window (window_reduction.h) instead
// of holding them: a dense one is then reduced straight from the channel, through its summary
// levels where they are ready, and never holds more than the points it draws; a sparse one
// converts its few samples when it needs them. Either way it draws what it would draw holding
// every value.

#include <qcustomplot.h>

#include <QPointer>

#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "app/signal_io/window_reduction.h"

namespace kestrion {

class SampleSeries : public QCPAbstractPlottable {
 public:
  SampleSeries(QCPAxis* key_axis, QCPAxis* value_axis);

  // Points at x = (first + k) / divisor, k = 0 .. y.size() - 1.
  void set_uniform(double first, double divisor, std::span<const double> y);
  // A buffer of n values to fill in place with the y values of a uniform series; `data_changed`
  // must follow once it is filled.
  std::span<double> uniform_buffer(double first, double divisor, std::size_t n);
  // Explicit points (x and y of the same length).
  void set_points(std::span<const double> x, std::span<const double> y);
  // Points at x = (first + k) / divisor with the values of the samples of `window`, read from
  // the channel when needed. With `as_stems`, the points are instead the stems of those samples
  // (as _stem_segments makes them: point 2k at (x_k, 0), point 2k + 1 at (x_k, y_k)), for a
  // curve drawn in pairs; a stem of a NaN sample is not drawn.
  void set_channel_window(double first, double divisor, ChannelWindow window,
                          bool as_stems = false);
  void clear_data();
  void data_changed();
  // Another series over the same channel windows and key axis (the markers of a stem curve): a
  // reduction it has made for the same window and pixel columns is copied rather than made again.
  void share_reduction_of(SampleSeries* source) { reduction_source_ = source; }

  std::size_t point_count() const { return stems_ ? 2 * sample_count() : sample_count(); }
  double x_at(std::size_t k) const;
  double y_at(std::size_t k) const;
  // Smallest and largest finite y (computed when the data changes); invalid when there is none.
  QCPRange value_extent(bool& found) const;
  // The series' icon in a legend entry.
  void draw_legend_icon(QCPPainter* painter, const QRectF& rect) const {
    drawLegendIcon(painter, rect);
  }

  double selectTest(const QPointF&, bool, QVariant* = nullptr) const override { return -1.0; }
  QCPRange getKeyRange(bool& found, QCP::SignDomain = QCP::sdBoth) const override;
  QCPRange getValueRange(bool& found, QCP::SignDomain = QCP::sdBoth,
                         const QCPRange& = QCPRange()) const override;

 protected:
  // Fixes the data-to-pixel mapping for one draw; pixel_at uses it.
  void prepare_pixel_map();
  // Pixel position of sample k with value y (after prepare_pixel_map).
  QPointF pixel_at(std::size_t k, double y) const {
    if (!pixel_map_.linear) return slow_pixel_at(k, y);
    const double x = uniform_ ? pixel_map_.x0 + pixel_map_.dx * static_cast<double>(k)
                              : pixel_map_.kx * x_[k] + pixel_map_.bx;
    return {x, pixel_map_.ky * y + pixel_map_.by};
  }
  // The samples to draw, ascending: every one, or for dense series the first, min, max and last
  // sample of every pixel column (ascending x assumed; explicit x that decrease disable it), with
  // their values. The reduction is kept for the key mapping it was made for: data set after the
  // x range is reduced only once.
  struct DrawnPoints {
    const std::size_t* index = nullptr;
    const double* value = nullptr;  // value[i] is the value of sample index[i]
    std::size_t size = 0;
    bool reduced = false;  // a dense series' reduction
  };
  DrawnPoints drawn_points();
  // Samples of the data (the stems of a stem series count one each).
  std::size_t sample_count() const {
    return window_ && !held_ ? static_cast<std::size_t>(window_->count) : y_.size();
  }
  bool stems() const { return stems_; }

  bool uniform_ = true;
  double first_ = 0.0;
  double divisor_ = 1.0;
  std::vector<double> x_;
  std::vector<double> y_;  // every sample's value, unless read from a window and not held
  double y_min_ = 0.0;
  double y_max_ = 0.0;
  bool x_ascending_ = true;

 private:
  // Where point k falls on the key axis: pixel p0 + dp * k for a uniform series on a linear axis.
  struct KeyMapping {
    double p0 = 0.0;
    double dp = 0.0;
    int width = 0;
    bool operator==(const KeyMapping&) const = default;
  };
  std::optional<KeyMapping> linear_mapping() const;
  QPointF slow_pixel_at(std::size_t k, double y) const;
  double sample_x(std::size_t k) const;
  // Converts the window's samples into y_ (a sparse series drawing all of them).
  void hold_window_values();
  // Both axes linear: pixel = k * coordinate + b per axis, computed once per draw instead of a
  // call into the axis per point; for uniform series the key pixel is x0 + dx * k.
  struct PixelMap {
    bool linear = false;
    double kx = 0.0, bx = 0.0, ky = 0.0, by = 0.0, x0 = 0.0, dx = 0.0;
  };
  PixelMap pixel_map_;
  void reduce(const KeyMapping& mapping);
  std::optional<ChannelWindow> window_;  // where the values come from, when not set directly
  bool held_ = true;                     // y_ holds every sample's value
  bool stems_ = false;
  ReducedCurve reduction_;
  std::optional<KeyMapping> reduced_for_;
  QPointer<SampleSeries> reduction_source_;
  std::vector<std::size_t> identity_;  // 0, 1, 2, ...: every sample drawn
};

// A line through the points: all connected in a row, or as separate two-point segments (point
// 2k to point 2k + 1), which draws stems.
class TraceCurve : public SampleSeries {
 public:
  enum class Connection { InRow, Pairs };
  TraceCurve(QCPAxis* key_axis, QCPAxis* value_axis);
  void set_connection(Connection connection) { connection_ = connection; }
  Connection connection() const { return connection_; }

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter* painter, const QRectF& rect) const override;

 private:
  void draw_row(QCPPainter* painter);
  void draw_pairs(QCPPainter* painter);
  void draw_stems(QCPPainter* painter);
  // Draws lines_ (segments that a dense series merged per pixel column where they were
  // vertical).
  void draw_lines(QCPPainter* painter);
  Connection connection_ = Connection::InRow;
  // The drawn points in device pixels, for a curve drawn straight into an image.
  std::vector<double> device_x_;
  std::vector<double> device_y_;
  QPolygonF polyline_;
  std::vector<QLineF> lines_;
};

// Circular scatter markers at the points: filled with the brush, outlined with the pen. Markers
// that would land on the same pixel are drawn once.
class ScatterMarkers : public SampleSeries {
 public:
  ScatterMarkers(QCPAxis* key_axis, QCPAxis* value_axis);
  void set_size(double pixels);
  double size() const { return size_; }

 protected:
  void draw(QCPPainter* painter) override;
  void drawLegendIcon(QCPPainter*, const QRectF&) const override {}

 private:
  const QPixmap& sprite(qreal device_pixel_ratio);
  // Pixels already drawn in this draw, when points are dense: the rows of the current column
  // (points in x order), or every pixel.
  std::vector<long> column_rows_;
  std::unordered_set<std::uint64_t> drawn_;
  double size_ = 6.0;
  QPixmap sprite_;
  QString sprite_key_;
};

}  // namespace kestrion
