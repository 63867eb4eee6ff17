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

namespace kestrion {

class ColumnRaster {
 public:
  // Lines of `thickness` device pixels in `color` (its alpha included) into `image`, limited to
  // `clip` (device pixels). The image must be Format_RGB32 or Format_ARGB32_Premultiplied.
  ColumnRaster(QImage& image, const QRect& clip, const QColor& color, double thickness);
  ColumnRaster(const ColumnRaster&) = delete;
  ColumnRaster& operator=(const ColumnRaster&) = delete;
  ~ColumnRaster() { break_line(); }

  static bool supports(const QImage& image);

  // The line goes on from the last point to (x, y) (device pixels); the first point only starts
  // it. A point behind the last one in x ends the line there and starts a new one.
  void line_to(double x, double y);
  // The next point starts a new line (a gap in the signal): the two sides of a gap are not
  // joined. The column the line is in is drawn now.
  void break_line();

 private:
  // Starts the run of the column at x (inside the clip) with y.
  void open_column(double x, double y);
  // Fills the open column's run and closes it.
  void close_column();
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
  bool has_last_ = false;
  double last_x_ = 0.0;
  double last_y_ = 0.0;
  // The column the line is in, while inside the clip, and the rows its run reaches so far.
  bool open_ = false;
  int column_ = 0;
  double run_top_ = 0.0;
  double run_bottom_ = 0.0;
};

}  // namespace kestrion
