#pragma once
// The time-domain plot window: the chosen waveforms, one time window of N samples at a time,
// stacked in panes or overlaid, drawn as lines or stems against the sample index or elapsed time.
//
// The window's code is split by concern: construction, plot area and drawing in
// time_domain_plot_window.cpp; the toolbar's handlers in time_domain_controls.cpp; dragging and
// the zoom in time_domain_zoom.cpp. The arithmetic lives in the Qt-free navigation unit.

#include <QMainWindow>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/plot/channel_signal.h"
#include "app/plot/navigation/zoom_state.h"
#include "app/plot/time_shift_view_box.h"
#include "app/signal_io/plot_channel.h"
#include "app/time_domain/time_domain_toolbar.h"

class QTimer;

namespace kestrion {

class FormatTumbler;
class LevelBuild;

struct AppConfig;
class PlotWidget;
class ScatterMarkers;
class SlideTimer;
class TraceCurve;
class VerticalRegion;

class TimeDomainPlotWindow : public QMainWindow, public TimeShiftHost {
  Q_OBJECT

 public:
  // Throws Travine::InvalidValueError without channels. The parent is the main window, which
  // supplies the live configuration.
  TimeDomainPlotWindow(std::vector<PlotChannel> channels, QWidget* parent = nullptr);
  ~TimeDomainPlotWindow() override;

  // Drawing.
  void _apply_window();
  void _build_plot_area();
  std::pair<double, double> _x_limits(std::int64_t n) const;
  std::vector<double> _x_values(std::int64_t start, std::int64_t count,
                                std::optional<double> fs) const;
  std::optional<double> _channel_fs(int index) const;
  bool _can_use_time_axis() const;
  bool _uses_overlay() const;
  void _update_x_axis_labels();
  void _refresh_title();
  void _save_plot();
  void _return_to_kestrion();

  // Toolbar operations.
  std::int64_t _window_length() const;
  void _set_committed_n(std::int64_t n);
  void _refresh_n_buttons();
  std::int64_t _hop_samples() const;
  std::int64_t _max_start() const;
  void _step_forward();
  void _step_backward();
  void _on_sliding_toggled(bool checked);
  void _update_timer_interval();
  void _on_auto_y_toggled(bool checked);
  void _seed_y_limits();
  void _set_manual_y_enabled(bool enabled);
  void _nudge_y_range(int direction);
  void _apply_y_range();
  void _on_grid_toggled(bool checked);
  void _on_signal_name_toggled(bool checked);
  void _on_layout_toggled(bool checked);
  void _on_signal_mode_toggled(bool checked);
  void _on_time_axis_toggled(bool checked);

  // Dragging and zoom.
  bool _zoom_armed() const override { return zoom_.armed(); }
  void _drag_time_window(DragEvent& event, PlotViewBox* box) override;
  void _drag_zoom_select(DragEvent& event, PlotViewBox* box) override;
  void _on_zoom_toggled(bool checked);
  std::int64_t _x_value_to_sample(double x) const;
  void _commit_zoom(double x0, double x1);
  void _restore_zoom_view(const nav::ZoomSnapshot& snapshot);
  void _set_zoom_cursors(bool selecting);
  void _clear_zoom_regions();

  // The view as it stands.
  const std::vector<PlotChannel>& channels() const { return channels_; }
  std::int64_t start() const { return start_; }
  std::int64_t longest_length() const { return max_len_; }
  bool discrete() const { return discrete_; }
  bool show_time() const { return show_time_; }
  bool zoomed() const { return zoom_.zoomed(); }
  const std::vector<PlotWidget*>& plots() const { return plots_; }
  const std::vector<TimeShiftViewBox*>& view_boxes() const { return view_boxes_; }
  const std::vector<TraceCurve*>& curves() const { return curves_; }
  const std::vector<ScatterMarkers*>& markers() const { return markers_; }
  const TimeDomainToolbar& toolbar() const { return toolbar_; }
  FormatTumbler* format_tumbler() const { return tumbler_; }
  SlideTimer* slide_timer() const { return timer_; }
  // The status line the last redraw wrote.
  QString status_line() const;
  std::size_t zoom_region_count() const { return zoom_regions_.size(); }

  // Sets start directly (tests, the benchmark); the next redraw clamps it.
  void set_start(std::int64_t start) { start_ = start; }
  // Whether long channels are drawn from their summary levels once those are built (on unless
  // turned off, for comparing with drawing from the samples).
  void set_summary_levels_used(bool used) { levels_used_ = used; }
  // Whether a channel's summary levels are still being built.
  bool summary_levels_pending() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  AppConfig config() const;
  PlotWidget* _new_plot_widget(bool shows_x_label);
  void _add_trace(PlotWidget* plot, int k);
  void _apply_plot_window_size();
  void _connect_toolbar();
  void _after_toolbar();
  void _raise_main_window();
  void _set_view_box_cursors(Qt::CursorShape shape);
  QString _status_text() const;
  // The status line's part for summary levels still being built (empty when none is).
  QString _level_progress_part(const QString& sep) const;
  // Starts the builds of the long channels' summary levels and follows their progress.
  void _summarise_channels();
  // Rewrites the status line with the builds' progress, unless it shows another message.
  void _refresh_level_progress();
  void _draw_channel(int k, std::int64_t n);
  void _replot_all();

  std::vector<PlotChannel> channels_;
  std::vector<ChannelSignal> signals_;
  bool levels_used_ = true;
  // The completion callbacks registered with the level builds, removed on closing.
  std::vector<std::pair<std::shared_ptr<LevelBuild>, int>> level_callbacks_;
  QTimer* level_progress_timer_ = nullptr;
  QString shown_status_;  // the status line the last redraw wrote
  std::int64_t max_len_ = 0;
  std::int64_t start_ = 0;
  std::int64_t committed_n_ = 2;
  bool discrete_ = false;
  bool overlay_ = false;
  bool show_time_ = false;
  bool antialias_ = true;

  nav::ZoomState zoom_;
  std::vector<QPointer<VerticalRegion>> zoom_regions_;
  double zoom_origin_x_ = 0.0;
  TimeWindowDrag drag_;

  std::vector<PlotWidget*> plots_;
  std::vector<TimeShiftViewBox*> view_boxes_;
  std::vector<TraceCurve*> curves_;
  std::vector<ScatterMarkers*> markers_;

  SlideTimer* timer_ = nullptr;
  TimeDomainToolbar toolbar_;
  FormatTumbler* tumbler_ = nullptr;  // the save cluster's format selector
  bool toolbar_built_ = false;
};

}  // namespace kestrion
