#pragma once
// The view box of the time plots: a left-drag on the data area (or on the bottom or top axis)
// goes to the window, which shifts its time window or, while zoom is armed, selects a new one.
// Every other drag pans or zooms the y axis as the default box does.

#include <QAbstractButton>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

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

// Gives every box of `boxes` the cursor `shape`.
void set_view_box_cursors(const std::vector<TimeShiftViewBox*>& boxes, Qt::CursorShape shape);

// The drag on a time plot that shifts the time window: the start at the press is kept and every
// move shifts it by the samples the mouse has covered since (a full-width drag moves N - 1).
// A press stops a running slide and closes the hand cursor of `boxes`; the release opens it.
class TimeWindowDrag {
 public:
  // Handles one event; the start the window should take when the drag moved it.
  std::optional<std::int64_t> handle(DragEvent& event, PlotViewBox* box, std::int64_t start,
                                     std::int64_t n, std::int64_t max_len,
                                     QAbstractButton* sliding_button,
                                     const std::vector<TimeShiftViewBox*>& boxes);

 private:
  std::int64_t origin_ = 0;
};

}  // namespace kestrion
