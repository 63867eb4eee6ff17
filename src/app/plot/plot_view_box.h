#pragma once
// The mouse behaviour of a plot's data area, replaceable per plot widget. The default box pans
// (left or middle button) and zooms (right button, wheel) the y axis only: the plot windows set
// the x range themselves.

#include <qcustomplot.h>
#include <QCursor>
#include <QObject>
#include <QPointF>

namespace kestrion {

class PlotWidget;

// One step of a mouse drag, in widget ("scene") coordinates.
struct DragEvent {
  Qt::MouseButton button = Qt::NoButton;
  bool is_start = false;   // the first event of the drag
  bool is_finish = false;  // the last event (button released)
  QPointF button_down_pos;
  QPointF pos;
  bool accepted = false;
  void accept() { accepted = true; }
};

// Where a drag began: on the data area or on one of the four axes around it.
enum class DragAxis { None, Left, Right, Bottom, Top };

class PlotViewBox : public QObject {
  Q_OBJECT

 public:
  explicit PlotViewBox(QObject* parent = nullptr);

  PlotWidget* plot() const { return plot_; }
  // Width of the data area in pixels.
  double width() const;
  // A widget position in pixels relative to the data area's top-left corner.
  QPointF map_to_box(QPointF scene_pos) const;
  // A widget position in data coordinates of the bottom and left axes.
  QPointF map_to_data(QPointF scene_pos) const;

  void set_cursor(const QCursor& cursor);
  Qt::CursorShape cursor_shape() const { return cursor_.shape(); }

  virtual void mouseDragEvent(DragEvent& event, DragAxis axis);
  virtual void wheel_steps(double steps, QPointF scene_pos);

 private:
  friend class PlotWidget;
  void attach(PlotWidget* plot);
  PlotWidget* plot_ = nullptr;
  QCursor cursor_{Qt::ArrowCursor};
  QCPRange drag_start_range_;
};

}  // namespace kestrion
