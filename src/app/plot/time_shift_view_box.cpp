#include "app/plot/time_shift_view_box.h"

namespace kestrion {

TimeShiftViewBox::TimeShiftViewBox(QObject* parent) : PlotViewBox(parent) {
  set_cursor(Qt::OpenHandCursor);
}

void TimeShiftViewBox::mouseDragEvent(DragEvent& event, DragAxis axis) {
  const bool on_vertical_axis = axis == DragAxis::Left || axis == DragAxis::Right;
  if (time_window && event.button == Qt::LeftButton && !on_vertical_axis) {
    if (time_window->_zoom_armed()) {
      time_window->_drag_zoom_select(event, this);
    } else {
      time_window->_drag_time_window(event, this);
    }
    return;
  }
  PlotViewBox::mouseDragEvent(event, axis);
}

}  // namespace kestrion
