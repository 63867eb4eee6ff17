/*
 * Routes left-drags on a time plot to its window and turns them into new window starts.
 * TimeShiftViewBox picks the receiver for each drag, and TimeWindowDrag keeps the start from the
 * press, so its start event must come before the moves.
 */
#include "app/plot/time_shift_view_box.h"

#include "app/plot/navigation/window_navigation.h"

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
    // Without this return the base class would handle the same drag as well.
    return;
  }
  PlotViewBox::mouseDragEvent(event, axis);
}

void set_view_box_cursors(const std::vector<TimeShiftViewBox*>& boxes, Qt::CursorShape shape) {
  for (TimeShiftViewBox* box : boxes) box->set_cursor(shape);
}

std::optional<std::int64_t> TimeWindowDrag::handle(DragEvent& event, PlotViewBox* box,
                                                   std::int64_t start, std::int64_t n,
                                                   std::int64_t max_len,
                                                   QAbstractButton* sliding_button,
                                                   const std::vector<TimeShiftViewBox*>& boxes) {
  event.accept();
  if (event.is_start) {
    // Each move is measured from this start and the press position, not from the previous move, so
    // rounding does not add up over a long drag.
    origin_ = start;
    if (sliding_button && sliding_button->isChecked()) sliding_button->setChecked(false);
    set_view_box_cursors(boxes, Qt::ClosedHandCursor);
    return std::nullopt;
  }
  // The release yields no new start; the window stays where the last move put it.
  if (event.is_finish) {
    set_view_box_cursors(boxes, Qt::OpenHandCursor);
    return std::nullopt;
  }
  const double delta = box->map_to_box(event.pos).x() - box->map_to_box(event.button_down_pos).x();
  const std::optional<std::int64_t> next =
      nav::drag_shift_start(origin_, delta, box->width(), n, max_len);
  // A move too small to change the start reports nothing, like one for which no start could be
  // computed.
  if (!next || *next == start) return std::nullopt;
  return next;
}

}  // namespace kestrion
