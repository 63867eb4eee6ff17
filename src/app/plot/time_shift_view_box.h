#pragma once
// The view box of the time plots: a left-drag on the data area (or on the bottom or top axis)
// goes to the window, which shifts its time window or, while zoom is armed, selects a new one.
// Every other drag pans or zooms the y axis as the default box does.

#include "app/plot/plot_view_box.h"

namespace kestrion {

// What a plot window offers the view boxes of its time plots.
class TimeShiftHost {
 public:
  virtual ~TimeShiftHost() = default;
  virtual bool _zoom_armed() const { return false; }
  virtual void _drag_time_window(DragEvent& event, PlotViewBox* box) = 0;
  // Only windows that can arm zoom override this.
  virtual void _drag_zoom_select(DragEvent& event, PlotViewBox*) { event.accept(); }
};

class TimeShiftViewBox : public PlotViewBox {
  Q_OBJECT

 public:
  explicit TimeShiftViewBox(QObject* parent = nullptr);

  TimeShiftHost* time_window = nullptr;

  void mouseDragEvent(DragEvent& event, DragAxis axis) override;
};

}  // namespace kestrion
