#pragma once
// The plot widget of the plot windows: QCustomPlot with a replaceable view box for the mouse,
// a closed frame of four axes, a grid with opacity, a legend in the top-left corner, sample
// curves and markers, vertical region items, x-linking and automatic or fixed y ranging.

#include <qcustomplot.h>

#include <memory>
#include <vector>

#include "app/plot/plot_view_box.h"

class QPaintEvent;

namespace kestrion {

class TraceCurve;
class ScatterMarkers;
class PlotGrid;
class PlotAxes;

// A highlighted span of x over the whole height of the plot (the zoom selection).
class VerticalRegion : public QCPItemRect {
 public:
  VerticalRegion(QCustomPlot* plot, QCPLayer* layer);
  void set_region(double lo, double hi);
  QCPRange region() const;
};

class PlotWidget : public QCustomPlot {
  Q_OBJECT

 public:
  // Takes ownership of `view_box`; without one a default PlotViewBox is used.
  explicit PlotWidget(QWidget* parent = nullptr, PlotViewBox* view_box = nullptr);
  ~PlotWidget() override;

  PlotViewBox* view_box() const { return view_box_; }
  void set_view_box(PlotViewBox* view_box);

  // Axis labels: left, bottom, top, right.
  QCPAxis* axis(QCPAxis::AxisType side) const;
  void set_axis_label(QCPAxis::AxisType side, const QString& text);
  QString axis_label(QCPAxis::AxisType side) const;
  // Curves and markers drawn antialiased or not (the plottables' own default is on, so "off"
  // must be said explicitly).
  void set_antialiased(bool on);
  // Line and text colour of all four axes.
  void set_axes_color(const QColor& color);
  void set_background_color(const QColor& color);

  // Grid on x and y, drawn with the given opacity (0 .. 1).
  void set_grid(bool visible, double alpha);
  bool grid_visible() const;

  // The legend, inside the top-left corner of the data area, on a partly transparent fill of the
  // plot's background so that its names stay readable over the traces.
  void set_legend_visible(bool visible);
  bool legend_visible() const;
  void set_legend_text_color(const QColor& color);

  TraceCurve* add_curve(const QPen& pen, const QString& legend_text);
  ScatterMarkers* add_markers(double size, const QBrush& brush, const QPen& pen);
  VerticalRegion* add_region(double lo, double hi, const QBrush& brush, const QPen& pen);

  // This plot's x range follows `master`'s.
  void link_x_to(PlotWidget* master);

  void set_x_range(double lo, double hi);
  // A y range, optionally enlarged by 2 % of its span on each side; turns automatic y off.
  void set_y_range(double lo, double hi, bool padding);
  // Automatic y ranging: every redraw fits the y range to the shown data.
  void set_auto_y(bool on);
  bool auto_y() const { return auto_y_; }

  // Fits y when automatic and schedules one repaint of the widget. Every repaint lays the plot
  // out and draws it afresh; the toolkit's replot() and its layer buffers are not needed.
  void redraw();
  // Fits y when automatic and repaints now.
  void redraw_now();
  // Paints the plot into any paint device (an image, an SVG generator) at the given size.
  void paint_into(QPaintDevice* device, const QSize& size);

  // Bottom tick labels that give way to the data when the plot is short (a pane of a stack whose
  // x values the bottom pane labels).
  void set_bottom_tick_labels_optional(bool optional);
  bool bottom_tick_labels_shown() const;
  // Whether the left axis title is drawn here; its room is kept either way. Off while one title
  // stands for a whole column of plots too short for their own (see PlotColumn).
  void set_left_title_drawn(bool drawn);
  bool left_title_drawn() const { return left_title_drawn_; }

  // The height the axes take above and below the data area in a short plot.
  int axes_height() const;
  // As short as its axes allow with a few pixels of data area: a window of many stacked plots
  // must fit the screen. The toolkit's own hint asks for 50 pixels of data area and more.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void draw(QCPPainter* painter) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void fit_y();
  // The room the axis takes outside the data area, as the toolkit lays it out.
  int axis_room(const QCPAxis* axis, bool with_tick_labels) const;
  DragAxis axis_at(QPointF pos) const;
  void send_drag(QPointF pos, bool start, bool finish);

  PlotViewBox* view_box_ = nullptr;
  PlotGrid* grid_ = nullptr;
  PlotAxes* plot_axes_ = nullptr;
  QCPLayer* axes_layer_ = nullptr;
  bool auto_y_ = true;
  bool bottom_tick_labels_optional_ = false;
  bool left_title_drawn_ = true;
  // The widget size of the last layout, and the repaints asked for since the data area changed.
  QSize laid_out_size_;
  int relayouts_ = 0;
  QCPLayer* regions_layer_ = nullptr;
  // The drag in progress.
  Qt::MouseButton drag_button_ = Qt::NoButton;
  QPointF press_pos_;
  DragAxis drag_axis_ = DragAxis::None;
  bool dragging_ = false;
};

// Keeps the left and right margins of plots stacked in one column equal, so that their axes line
// up: the widest margin any of them has needed becomes every plot's minimum. Margins only grow,
// so the axes stay put while the window slides.
void align_side_margins(const std::vector<PlotWidget*>& column);

}  // namespace kestrion
