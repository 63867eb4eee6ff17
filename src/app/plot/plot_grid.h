#pragma once
// The grid of a plot: lines across the data area at the ticks of the bottom and left axes.
//
// Where the painter draws into an image, each line is a one-pixel rectangle blended straight into
// its pixels (see raster_target.h): the painter's own translucent lines and thin fills cost a
// hundred times the pixels they touch. Vector output and antialiased drawing get real lines.

#include <qcustomplot.h>

namespace kestrion {

class PlotGrid : public QCPLayerable {
 public:
  // On the plot's "grid" layer, over the axis rect of `x_axis` and `y_axis`.
  PlotGrid(QCustomPlot* plot, QCPAxis* x_axis, QCPAxis* y_axis);

  QPen pen() const { return pen_; }
  void setPen(const QPen& pen) { pen_ = pen; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;

 private:
  // The tick positions are those the axis worked out for this draw; an axis without ticks and
  // tick labels does not work them out, and then has no grid lines.
  static bool has_ticks(const QCPAxis* axis) { return axis->ticks() || axis->tickLabels(); }

  QCPAxis* x_axis_;
  QCPAxis* y_axis_;
  QPen pen_;
};

}  // namespace kestrion
