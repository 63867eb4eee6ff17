/*
 * Pans and zooms a plot in both directions by setting its axis ranges directly. A drag stores the
 * ranges at its start, and each later move computes new ranges from them and the total pointer
 * travel. The wheel instead scales the current ranges around the pointer. Both turn automatic y
 * off before they change the y range.
 */
#include "app/time_frequency/spectrum_view_box.h"

#include <cmath>

#include "app/plot/plot_widget.h"

namespace kestrion {
namespace {

// `range` scaled by `factor` around `centre`.
QCPRange scaled(const QCPRange& range, double centre, double factor) {
  // A range of 2 to 6 with centre 4 and factor 0.5 becomes 3 to 5; the centre keeps its place on
  // screen.
  return {centre - (centre - range.lower) * factor, centre + (range.upper - centre) * factor};
}

}  // namespace

SpectrumViewBox::SpectrumViewBox(QObject* parent) : PlotViewBox(parent) {}

void SpectrumViewBox::mouseDragEvent(DragEvent& event, DragAxis axis) {
  event.accept();
  PlotWidget* p = plot();
  if (!p) return;
  if (event.is_start) {
    // Measured from the press against these ranges, so nothing accumulates.
    start_x_ = p->xAxis->range();
    start_y_ = p->yAxis->range();
    return;
  }
  if (event.is_finish) return;
  const QRect area = p->axisRect()->rect();
  // At least 1, so that a collapsed axis area cannot cause a division by zero.
  const double width = std::max(1, area.width());
  const double height = std::max(1, area.height());
  const double dx = event.pos.x() - event.button_down_pos.x();
  const double dy = event.pos.y() - event.button_down_pos.y();
  // A drag that starts on a vertical axis moves y only, on a horizontal axis x only.
  const bool move_x = axis != DragAxis::Left && axis != DragAxis::Right;
  const bool move_y = axis != DragAxis::Bottom && axis != DragAxis::Top;
  if (event.button == Qt::RightButton) {
    const QPointF press = event.button_down_pos;
    if (move_x) {
      // The data value under the press becomes the fixed point of the zoom. A move of 100 pixels
      // to the right scales by exp(-1), about 0.37.
      const double centre = start_x_.lower + (press.x() - area.left()) / width * start_x_.size();
      p->xAxis->setRange(scaled(start_x_, centre, std::exp(-0.01 * dx)));  // drag right: zoom in
    }
    if (move_y) {
      const double centre = start_y_.lower + (area.bottom() - press.y()) / height * start_y_.size();
      p->set_auto_y(false);
      p->yAxis->setRange(scaled(start_y_, centre, std::exp(0.01 * dy)));  // drag down: zoom out
    }
  } else {
    if (move_x) {
      const double shift = -dx / width * start_x_.size();
      p->xAxis->setRange(start_x_.lower + shift, start_x_.upper + shift);
    }
    if (move_y) {
      // Pixel y grows downwards, hence the sign opposite to x: 50 pixels down on a height of 200
      // with a range of 8 raises both limits by 2, and the curve follows the pointer.
      const double shift = dy / height * start_y_.size();
      p->set_auto_y(false);
      p->yAxis->setRange(start_y_.lower + shift, start_y_.upper + shift);
    }
  }
  p->redraw();
}

void SpectrumViewBox::wheel_steps(double steps, QPointF scene_pos) {
  PlotWidget* p = plot();
  if (!p) return;
  // One step forward shrinks the ranges to 85 %, one step back widens them by 1/0.85, so equal
  // steps both ways cancel out.
  const double factor = std::pow(0.85, steps);
  p->set_auto_y(false);
  p->xAxis->scaleRange(factor, p->xAxis->pixelToCoord(scene_pos.x()));
  p->yAxis->scaleRange(factor, p->yAxis->pixelToCoord(scene_pos.y()));
  p->redraw();
}

}  // namespace kestrion
