// Dragging the time window and the one-level zoom of the time-domain window.

#include <QSignalBlocker>
#include <QStatusBar>
#include <QToolButton>

#include "app/plot/navigation/window_navigation.h"
#include "app/plot/plot_widget.h"
#include "app/plot/range_controls.h"
#include "app/plot/slide_timer.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "app/time_domain/window_length_field.h"

namespace kestrion {
namespace {

// Text for the button at rest. Arming and a committed zoom each put their own text over it, and
// unchecking the button brings it back.
const QString ZOOM_TOOLTIP = QStringLiteral("Zoom to a selected time window");

}  // namespace

void TimeDomainPlotWindow::_set_view_box_cursors(Qt::CursorShape shape) {
  set_view_box_cursors(view_boxes_, shape);
}

// The handler works out a new start from the drag and the current view. An event that yields none
// leaves start_ alone and costs no refresh.
void TimeDomainPlotWindow::_drag_time_window(DragEvent& event, PlotViewBox* box) {
  const auto next = drag_.handle(event, box, start_, _window_length(), max_len_,
                                 toolbar_.sliding_button, view_boxes_);
  if (!next) return;
  start_ = *next;
  _apply_window();
}

// One checkable button carries the whole cycle. Checking it arms a selection; unchecking it either
// cancels that selection or, after a committed zoom, puts the earlier view back, depending on what
// release() hands over.
void TimeDomainPlotWindow::_on_zoom_toggled(bool checked) {
  if (checked) {
    // The sliding state is read before the next line can uncheck that button; read later, it would
    // be lost and sliding could not resume.
    if (!zoom_.arm(toolbar_.sliding_button->isChecked())) return;
    if (zoom_.sliding_paused()) toolbar_.sliding_button->setChecked(false);
    _set_zoom_cursors(true);
    toolbar_.zoom_button->setToolTip(
        tr("Drag on the plot to select a time window; click again to cancel"));
    statusBar()->showMessage(tr("Zoom: drag left to right on the plot to select a time window"));
    return;
  }
  // Cancelling in the middle of a drag would otherwise leave the shaded regions on the plots.
  _clear_zoom_regions();
  const nav::ZoomRelease release = zoom_.release();
  _set_zoom_cursors(false);
  // A restored snapshot carries its own sliding flag, so the plain resume is needed only when
  // there is no view to go back to.
  if (release.restore) {
    _restore_zoom_view(*release.restore);
  } else if (release.resume_sliding) {
    toolbar_.sliding_button->setChecked(true);
  }
  toolbar_.zoom_button->setToolTip(ZOOM_TOOLTIP);
  _apply_window();
}

// Runs once per drag event: the start creates an empty region on each plot, later events stretch
// the regions, and the finish removes them and commits the span.
void TimeDomainPlotWindow::_drag_zoom_select(DragEvent& event, PlotViewBox* box) {
  event.accept();
  const double x = box->map_to_data(event.pos).x();
  if (event.is_start) {
    // The origin is where the button went down, since the pointer may have moved on by the time
    // the drag starts.
    zoom_origin_x_ = box->map_to_data(event.button_down_pos).x();
    _clear_zoom_regions();
    const QBrush fill(QColor(26, 163, 196, 70));
    const QPen outline(QColor(QStringLiteral("#48c7e0")), 1.5);
    for (PlotWidget* plot : plots_) {
      zoom_regions_.emplace_back(plot->add_region(zoom_origin_x_, zoom_origin_x_, fill, outline));
      plot->update();
    }
    return;
  }
  // Dragging to the left works too: an origin of 5.0 and a pointer at 2.0 give lo = 2.0 and hi =
  // 5.0.
  const double lo = std::min(zoom_origin_x_, x);
  const double hi = std::max(zoom_origin_x_, x);
  for (const QPointer<VerticalRegion>& region : zoom_regions_) {
    if (!region) continue;
    region->set_region(lo, hi);
    region->parentPlot()->update();
  }
  if (!event.is_finish) return;
  _clear_zoom_regions();
  _commit_zoom(lo, hi);
}

// Converts through the limits and start now in force, so both ends must be converted before start_
// or N changes.
std::int64_t TimeDomainPlotWindow::_x_value_to_sample(double x) const {
  const std::int64_t n = _window_length();
  const auto [left, right] = _x_limits(n);
  return nav::x_value_to_sample(x, left, right, start_, n, max_len_);
}

void TimeDomainPlotWindow::_commit_zoom(double x0, double x1) {
  const std::int64_t a = _x_value_to_sample(std::min(x0, x1));
  const std::int64_t b = _x_value_to_sample(std::max(x0, x1));
  // The vertical range and the rest of the view are recorded before anything below alters them. N
  // comes from committed_n_, because the field may be showing an edit that was not committed.
  const nav::YRange fields = toolbar_.range->fields();
  const nav::YRange base = toolbar_.range->base();
  const nav::ZoomSnapshot current{.start = start_,
                                  .n = committed_n_,
                                  .auto_y = toolbar_.range->auto_range(),
                                  .ymin = fields.lo,
                                  .ymax = fields.hi,
                                  .y_base_lo = base.lo,
                                  .y_base_hi = base.hi,
                                  .sliding = false};
  const std::optional<nav::ZoomWindow> window = zoom_.commit(a, b, current);
  // A refused span returns before N, start_ or the cross cursor is touched, so the view stays as
  // it was.
  if (!window) {
    statusBar()->showMessage(tr("Zoom: drag a wider time window (at least 2 samples)"));
    return;
  }
  _set_zoom_cursors(false);
  toolbar_.n_field->show_silently(static_cast<int>(window->n));
  committed_n_ = window->n;
  _refresh_n_buttons();
  start_ = window->start;
  toolbar_.zoom_button->setToolTip(tr("Restore the previous view"));
  _apply_window();
}

// Puts back N, start, vertical range and sliding, but does not refresh; _on_zoom_toggled calls
// _apply_window afterwards.
void TimeDomainPlotWindow::_restore_zoom_view(const nav::ZoomSnapshot& snapshot) {
  toolbar_.n_field->show_silently(static_cast<int>(snapshot.n));
  // N never drops below 2 here, whatever the snapshot holds.
  committed_n_ = std::max<std::int64_t>(2, snapshot.n);
  _refresh_n_buttons();
  start_ = snapshot.start;
  RangeControls* range = toolbar_.range;
  range->set_auto_range_silently(snapshot.auto_y);
  _set_manual_y_enabled(!snapshot.auto_y);
  if (snapshot.auto_y) {
    for (PlotWidget* plot : plots_) plot->set_auto_y(true);
  } else {
    range->set_fields_silently({snapshot.ymin, snapshot.ymax});
    range->set_base({snapshot.y_base_lo, snapshot.y_base_hi});
  }
  {
    // With the toggle signal blocked, the step buttons and the timer have to be set by hand below.
    const QSignalBlocker block(toolbar_.sliding_button);
    toolbar_.sliding_button->setChecked(snapshot.sliding);
  }
  toolbar_.previous_button->setEnabled(!snapshot.sliding);
  toolbar_.next_button->setEnabled(!snapshot.sliding);
  if (snapshot.sliding) {
    _update_timer_interval();
    timer_->start();
  } else {
    timer_->stop();
  }
}

void TimeDomainPlotWindow::_set_zoom_cursors(bool selecting) {
  _set_view_box_cursors(selecting ? Qt::CrossCursor : Qt::OpenHandCursor);
}

void TimeDomainPlotWindow::_clear_zoom_regions() {
  for (const QPointer<VerticalRegion>& region : zoom_regions_) {
    if (!region) continue;  // its plot is gone
    // The plot is fetched first, because removeItem deletes the region.
    QCustomPlot* plot = region->parentPlot();
    plot->removeItem(region.data());
    plot->update();
  }
  zoom_regions_.clear();
}

}  // namespace kestrion
