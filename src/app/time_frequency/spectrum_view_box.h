#pragma once
// The view box of the spectrum and phase plots: unlike the time plots, whose x range the window
// owns, these pan (left or middle drag) and zoom (right drag, wheel) in x and y. The window's next
// refresh resets x and turns automatic y back on for the spectrum.

#include "app/plot/plot_view_box.h"

namespace kestrion {

class SpectrumViewBox : public PlotViewBox {
  Q_OBJECT

 public:
  explicit SpectrumViewBox(QObject* parent = nullptr);

  void mouseDragEvent(DragEvent& event, DragAxis axis) override;
  void wheel_steps(double steps, QPointF scene_pos) override;

 private:
  QCPRange start_x_;
  QCPRange start_y_;
};

}  // namespace kestrion
