#pragma once
// The time–frequency window: each chosen waveform's analysis frame of N samples beside its DFT
// magnitude, magnitude and phase, periodogram, or autocorrelation/autocovariance, the frame
// tapered by the chosen window kind.
//
// The window's code is split by concern: construction, plot area, axes and the refresh in
// time_frequency_magnitude_window.cpp; the toolbar's handlers in time_frequency_controls.cpp.
// The spectra come from the Qt-free dsp::FramePipeline, the window arithmetic from the navigation
// unit shared with the time-domain window.

#include <QMainWindow>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/plot/channel_signal.h"
#include "app/plot/time_shift_view_box.h"
#include "app/signal_io/plot_channel.h"
#include "app/time_frequency/time_frequency_toolbar.h"
#include "dsp/frame_spectrum.h"

class QAction;

namespace kestrion {

class FormatTumbler;

struct AppConfig;
class PlotWidget;
class ScatterMarkers;
class SlideTimer;
class TraceCurve;

inline constexpr std::size_t MAX_TIME_FREQUENCY_CHANNELS = 8;

class TimeFrequencyMagnitudeWindow : public QMainWindow, public TimeShiftHost {
  Q_OBJECT

 public:
  // Throws Travine::InvalidValueError without channels; keeps the first 8. The parent is the
  // main window, which supplies the live configuration. At most one view flag takes effect:
  // autocorrelation, then periodogram, then phase.
  TimeFrequencyMagnitudeWindow(std::vector<PlotChannel> channels, QWidget* parent = nullptr,
                               bool show_phase = false, bool show_periodogram = false,
                               bool show_autocorrelation = false);
  ~TimeFrequencyMagnitudeWindow() override;

  // The refresh: every channel's frame, spectrum, axes ranges and the status line.
  void _apply_window();

  // Axes.
  std::optional<double> _channel_fs(int index) const;
  bool _can_use_time_axis() const;
  std::vector<double> _x_values(std::int64_t start, std::int64_t count,
                                std::optional<double> fs) const;
  std::pair<double, double> _x_limits(std::int64_t n) const;
  std::vector<double> _freq_axis(int index) const;
  std::vector<double> _lag_values(std::int64_t count, std::optional<double> fs) const;
  QString _x_axis_label() const;
  QString _freq_axis_label(int index) const;
  QString _lag_axis_label() const;
  QString _secondary_axis_label(int index) const;
  QString _spectrum_left_label() const;
  static std::int64_t _clamp_fft_length(std::int64_t n);
  std::int64_t _fft_table_length() const;

  // Toolbar operations.
  std::int64_t _window_length() const { return n_; }
  std::int64_t _hop_samples() const;
  std::int64_t _max_start() const;
  void _halve_n();
  void _double_n();
  void _refresh_n_buttons();
  void _rebuild_fft_table();
  void _on_auto_y_toggled(bool checked);
  void _seed_y_limits();
  void _set_manual_y_enabled(bool enabled);
  void _nudge_y_range(int direction);
  void _apply_y_range();
  void _on_sliding_toggled(bool checked);
  void _update_timer_interval();
  void _step_forward();
  void _step_backward();
  void _slide_forward();
  void _drag_time_window(DragEvent& event, PlotViewBox* box) override;
  void _on_grid_toggled(bool checked);
  void _on_window_menu_about_to_show();
  void _on_signal_window_chosen(QAction* action);
  void _refresh_window_button();
  void _on_signal_name_toggled(bool checked);
  void _on_autocovariance_toggled(bool checked);
  void _on_signal_mode_toggled(bool checked);
  void _on_dft_mode_toggled(bool checked);
  void _cycle_freq_axis();
  void _on_time_axis_toggled(bool checked);
  void _save_plot();
  void _return_to_kestrion();

  // Names of the view.
  void _refresh_title();
  QString _view_title() const;
  QString _dft_spectrum_name() const;
  QString _dft_mode_tooltip() const;
  QString _freq_axis_tooltip() const;
  QString _export_kind() const;
  std::vector<PlotWidget*> _export_plots() const;

  // The view as it stands.
  const std::vector<PlotChannel>& channels() const { return channels_; }
  bool show_phase() const { return show_phase_; }
  bool show_periodogram() const { return show_periodogram_; }
  bool show_autocorrelation() const { return show_autocorrelation_; }
  bool use_autocovariance() const { return use_autocovariance_; }
  dsp::SpectrumView spectrum_view() const;
  std::int64_t start() const { return start_; }
  std::int64_t longest_length() const { return max_len_; }
  bool discrete() const { return discrete_; }
  bool discrete_freq() const { return discrete_freq_; }
  int freq_axis_mode() const { return freq_axis_mode_; }
  bool show_time() const { return show_time_; }
  const std::string& window_kind() const { return pipeline_.window_kind(); }
  const dsp::FramePipeline& pipeline() const { return pipeline_; }
  const std::vector<PlotWidget*>& time_plots() const { return time_plots_; }
  const std::vector<PlotWidget*>& mag_plots() const { return mag_plots_; }
  const std::vector<PlotWidget*>& phase_plots() const { return phase_plots_; }
  const std::vector<TimeShiftViewBox*>& view_boxes() const { return view_boxes_; }
  const std::vector<TraceCurve*>& time_curves() const { return time_curves_; }
  const std::vector<ScatterMarkers*>& time_markers() const { return time_markers_; }
  const std::vector<TraceCurve*>& mag_curves() const { return mag_curves_; }
  const std::vector<ScatterMarkers*>& mag_markers() const { return mag_markers_; }
  const std::vector<TraceCurve*>& phase_curves() const { return phase_curves_; }
  const std::vector<ScatterMarkers*>& phase_markers() const { return phase_markers_; }
  const TimeFrequencyToolbar& toolbar() const { return toolbar_; }
  FormatTumbler* format_tumbler() const { return tumbler_; }
  SlideTimer* slide_timer() const { return timer_; }
  // The status line the last refresh wrote.
  QString status_line() const;

  // Sets start directly (tests, the benchmark); the next refresh clamps it.
  void set_start(std::int64_t start) { start_ = start; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  // Hovering an entry of the window-kind menu sends an empty status tip, which would wipe the
  // status line until the next refresh; the window shows no status tips.
  bool event(QEvent* event) override;

 private:
  AppConfig config() const;
  void _build_plot_area();
  void _add_channel_plots(int k);
  PlotWidget* _new_plot(PlotViewBox* box, const QString& left, const QString& bottom);
  std::pair<TraceCurve*, ScatterMarkers*> _add_trace(PlotWidget* plot, int k);
  void _apply_plot_window_size();
  void _connect_toolbar();
  void _after_toolbar();
  void _raise_main_window();
  void _update_bottom_labels();
  void _draw_time_trace(int k, std::span<const double> frame, std::optional<double> fs);
  void _draw_freq_trace(TraceCurve* curve, ScatterMarkers* markers, std::span<const double> y,
                        double divisor);
  // Draws channel k's frame and its spectrum (computed by _compute_spectra).
  void _draw_channel(int k, std::span<const double> frame);
  // Every channel's frame at the current start (empty past a channel's end) and its spectrum.
  std::vector<std::span<const double>> _compute_spectra();
  void _clear_channel(int k);
  // x of spectrum point k is k / divisor: the frequency axis or the lag axis of a channel.
  double _spectrum_divisor(int index) const;
  // The axis value of spectrum point k of a channel, as _freq_axis and _lag_values give it.
  double _spectrum_x(int index, std::int64_t k) const;
  QString _status_text() const;
  void _replot_all();

  std::vector<PlotChannel> channels_;
  bool show_autocorrelation_ = false;
  bool show_periodogram_ = false;
  bool show_phase_ = false;
  std::vector<ChannelSignal> signals_;
  std::int64_t max_len_ = 0;
  std::int64_t start_ = 0;
  std::int64_t n_ = 1024;
  bool discrete_ = false;
  bool discrete_freq_ = false;
  int freq_axis_mode_ = 0;
  bool show_time_ = false;
  bool use_autocovariance_ = false;
  bool antialias_ = true;
  TimeWindowDrag drag_;

  // The FFT table, the window cache and the work buffers.
  dsp::FramePipeline pipeline_;
  // Per channel, reused by every refresh.
  std::vector<dsp::FrameSpectrum> spectra_;
  // Per channel, the converted samples of its frame when they cannot be read in place.
  std::vector<std::vector<double>> frame_scratch_;
  // The stems of the trace being drawn discrete.
  std::vector<double> stem_x_;
  std::vector<double> stem_y_;
  // Set by the last refresh: channels whose frame was too short for the window kind.
  int rectangular_frames_ = 0;

  std::vector<PlotWidget*> time_plots_;
  std::vector<PlotWidget*> mag_plots_;
  std::vector<PlotWidget*> phase_plots_;
  std::vector<TimeShiftViewBox*> view_boxes_;
  std::vector<PlotWidget*> legends_;  // every plot, in creation order; each has one legend
  std::vector<TraceCurve*> time_curves_;
  std::vector<ScatterMarkers*> time_markers_;
  std::vector<TraceCurve*> mag_curves_;
  std::vector<ScatterMarkers*> mag_markers_;
  std::vector<TraceCurve*> phase_curves_;
  std::vector<ScatterMarkers*> phase_markers_;

  SlideTimer* timer_ = nullptr;
  TimeFrequencyToolbar toolbar_;
  FormatTumbler* tumbler_ = nullptr;  // the save cluster's format selector
};

}  // namespace kestrion
