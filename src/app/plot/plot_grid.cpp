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
  // A solid aliased line of one pixel is a one-pixel rectangle centred on it (its ends rounded
  // to whole pixels, as the painter rounds them, and reaching half a pixel past them, as a
  // square cap does), blended into the image directly.
  std::optional<RasterTarget> target;
  if (!painter->antialiasing() && pen_.style() == Qt::SolidLine &&
      pen_.brush().style() == Qt::SolidPattern && pen_.widthF() <= 1.0) {
    target = raster_target(*painter);
  }
  const QColor color = pen_.color();
  if (!target) painter->setPen(pen_);
  if (has_ticks(x_axis_)) {
    for (const double tick : x_axis_->tickVector()) {
      const double x = x_axis_->coordToPixel(tick);
      if (target) {
        const QRectF line(qRound(x) - 0.5, area.top() - 0.5, 1.0, area.height());
        blend_rect(*target, target->device_rect(line), color);
      } else {
        painter->drawLine(QLineF(x, area.bottom(), x, area.top()));
      }
    }
  }
  if (has_ticks(y_axis_)) {
    for (const double tick : y_axis_->tickVector()) {
      const double y = y_axis_->coordToPixel(tick);
      if (target) {
        const QRectF line(area.left() - 0.5, qRound(y) - 0.5, area.width(), 1.0);
        blend_rect(*target, target->device_rect(line), color);
      } else {
        painter->drawLine(QLineF(area.left(), y, area.right(), y));
      }
    }
  }
}

}  // namespace kestrion
