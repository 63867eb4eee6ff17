/*
 * Turns a plot's drags and wheel steps into new y ranges. PlotWidget attaches the box, then sends
 * a start event, moves and a finish; the start stores the range that the moves are worked out
 * from.
 */
#include "app/plot/plot_view_box.h"

#include <cmath>

#include "app/plot/plot_widget.h"

namespace kestrion {

PlotViewBox::PlotViewBox(QObject* parent) : QObject(parent) {}

void PlotViewBox::attach(PlotWidget* plot) {
  plot_ = plot;
  // The plot now owns the box and deletes it with itself.
  setParent(plot);
  plot_->setCursor(cursor_);
}

double PlotViewBox::width() const { return plot_ ? plot_->axisRect()->width() : 0.0; }

QPointF PlotViewBox::map_to_box(QPointF scene_pos) const {
  if (!plot_) return scene_pos;
  return scene_pos - QPointF(plot_->axisRect()->topLeft());
}

QPointF PlotViewBox::map_to_data(QPointF scene_pos) const {
  if (!plot_) return scene_pos;
  return {plot_->xAxis->pixelToCoord(scene_pos.x()), plot_->yAxis->pixelToCoord(scene_pos.y())};
}

void PlotViewBox::set_cursor(const QCursor& cursor) {
  cursor_ = cursor;
  if (plot_) plot_->setCursor(cursor);
}

void PlotViewBox::mouseDragEvent(DragEvent& event, DragAxis) {
  event.accept();
  if (!plot_) return;
  QCPAxis* y = plot_->yAxis;
  if (event.is_start) {
    // Every later event is measured from the press against this range, so nothing accumulates.
    drag_start_range_ = y->range();
    return;
  }
  if (event.is_finish) return;
  // With automatic y left on, redraw would fit the range again and undo the drag.
  plot_->set_auto_y(false);
  const QCPRange r = drag_start_range_;
  const double press_y = event.button_down_pos.y();
  const double dy = event.pos.y() - press_y;
  const double height = std::max(1, plot_->axisRect()->height());
  if (event.button == Qt::RightButton) {
    const double factor = std::exp(0.01 * dy);  // drag down: zoom out
    // The data value under the press, which stays in place while both ends move by the factor; 100
    // pixels down gives about 2.72.
    const double centre = r.lower + (plot_->axisRect()->bottom() - press_y) / height * r.size();
    y->setRange(centre - (centre - r.lower) * factor, centre + (r.upper - centre) * factor);
  } else {
    // Dragging 50 pixels down in a height of 200 moves a range of 0 to 8 up by 2.
    const double shift = dy / height * r.size();
    y->setRange(r.lower + shift, r.upper + shift);
  }
  plot_->redraw();
}

void PlotViewBox::wheel_steps(double steps, QPointF scene_pos) {
  if (!plot_) return;
  plot_->set_auto_y(false);
  QCPAxis* y = plot_->yAxis;
  // One positive step shrinks the range to 85 % around the pointer.
  y->scaleRange(std::pow(0.85, steps), y->pixelToCoord(scene_pos.y()));
  plot_->redraw();
}

}  // namespace kestrion
