/*
 * Draws one line across the data area for each tick of two axes, choosing once per draw between
 * blending into the painter's image and the painter's own lines. The tick vectors are read as the
 * axes last worked them out, so the layout must come first.
 */
#include "app/plot/plot_grid.h"

#include <optional>

#include "app/plot/raster_target.h"

namespace kestrion {

PlotGrid::PlotGrid(QCustomPlot* plot, QCPAxis* x_axis, QCPAxis* y_axis)
    : QCPLayerable(plot, QStringLiteral("grid"), x_axis->axisRect()),
      x_axis_(x_axis),
      y_axis_(y_axis),
      pen_(QColor(200, 200, 200), 0, Qt::DotLine) {
  setAntialiased(false);
}

void PlotGrid::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  applyAntialiasingHint(painter, mAntialiased, QCP::aeGrid);
}

void PlotGrid::draw(QCPPainter* painter) {
  if (pen_.style() == Qt::NoPen) return;
  const QRect area = x_axis_->axisRect()->rect();
  // A solid aliased line of one pixel is blended into the image directly.
  std::optional<RasterTarget> target;
  // The target stays empty if a condition fails, and then the painter needs the whole pen;
  // blending takes only its colour.
  if (!painter->antialiasing() && one_pixel_pen(pen_)) target = raster_target(*painter);
  if (!target) painter->setPen(pen_);
  const auto line = [&](QPointF a, QPointF b) {
    if (target) {
      blend_line(*target, a, b, pen_.color());
    } else {
      painter->drawLine(QLineF(a, b));
    }
  };
  if (has_ticks(x_axis_)) {
    for (const double tick : x_axis_->tickVector()) {
      const double x = x_axis_->coordToPixel(tick);
      line(QPointF(x, area.bottom()), QPointF(x, area.top()));
    }
  }
  if (has_ticks(y_axis_)) {
    for (const double tick : y_axis_->tickVector()) {
      const double y = y_axis_->coordToPixel(tick);
      line(QPointF(area.left(), y), QPointF(area.right(), y));
    }
  }
}

}  // namespace kestrion
