#pragma once
// Draws a thin line through points that advance along x (a sampled signal) straight into an
// image, one vertical span per pixel column.
//
// Within one pixel column a line that only moves forward in x covers one unbroken run of rows:
// from the lowest to the highest y it reaches there. So the points are followed column by column,
// each column's run is widened by the points in it and by where the line crosses its edges, and
// each column is filled once as the line leaves it, its end rows by the fraction of the row the
// line covers. Thousands of short, steep segments (a dense signal) cost about one span per column
// instead of one antialiased line each, and the picture is that of an antialiased one-pixel line.

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstddef>

namespace kestrion {

class ColumnRaster {
 public:
  // Lines of `thickness` device pixels in `color` (its alpha included) into `image`, limited to
  // `clip` (device pixels). The image must be Format_RGB32 or Format_ARGB32_Premultiplied.
  ColumnRaster(QImage& image, const QRect& clip, const QColor& color, double thickness);
  ColumnRaster(const ColumnRaster&) = delete;
  ColumnRaster& operator=(const ColumnRaster&) = delete;
  // The column the line is in is drawn as the raster goes.
  ~ColumnRaster() { end_line(trace_); }

  // The line goes on from the last point through `count` points in turn (device pixels); the
  // first point of a line only starts it. A point behind the last one in x ends the line there and
  // starts a new one; a point whose y is NaN breaks the line (a gap in the signal).
  void line_through(const double* x, const double* y, std::size_t count);

 private:
  // Where the line is: its last point and the column it is in (while inside the clip) with the
  // rows its run reaches so far.
  struct Trace {
    bool has_last = false;
    bool open = false;
    int column = 0;
    double last_x = 0.0;
    double last_y = 0.0;
    double run_top = 0.0;
    double run_bottom = 0.0;
  };

  // The line on to (bx, by), on a trace held by the caller.
  void advance(Trace& trace, double bx, double by);
  void end_line(Trace& trace);
  // Fills a column's run of rows (clamped to just outside the clip).
  void fill_run(int column, double top, double bottom);
  void fill_column(int column, float top, float bottom);

  uchar* bits_ = nullptr;
  qsizetype stride_ = 0;
  bool opaque_image_ = false;
  QRect clip_;
  double left_ = 0.0;   // the clip's first column
  double right_ = 0.0;  // one past its last column
  double y_floor_ = 0.0;
  double y_ceiling_ = 0.0;
  quint32 premultiplied_ = 0;
  int alpha_ = 255;
  float half_thickness_ = 0.5f;
  Trace trace_;
};

}  // namespace kestrion
