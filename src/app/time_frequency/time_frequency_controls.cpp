// The toolbar's handlers of the time–frequency window: analysis length, stepping, sliding and
// dragging the frame, the vertical range of the time plots, the window kind and the display
// switches.

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "app/config/app_config.h"
#include "app/plot/navigation/vertical_range.h"
#include "app/plot/navigation/window_navigation.h"
#include "app/plot/plot_widget.h"
#include "app/plot/range_controls.h"
#include "app/plot/slide_timer.h"
#include "app/time_frequency/spectrum_view_names.h"
#include "app/time_frequency/time_frequency_magnitude_window.h"

namespace kestrion {

// Runs after the toolbar has been built with its initial states, so setting those does not reach
// the handlers. What the handlers would have brought up to date is done by the three calls at the
// end.
void TimeFrequencyMagnitudeWindow::_connect_toolbar() {
  using W = TimeFrequencyMagnitudeWindow;
  const TimeFrequencyToolbar& t = toolbar_;
  connect(t.halve_button, &QToolButton::clicked, this, &W::_halve_n);
  connect(t.double_button, &QToolButton::clicked, this, &W::_double_n);
  connect(t.range, &RangeControls::auto_toggled, this, &W::_on_auto_y_toggled);
  connect(t.range, &RangeControls::nudge_requested, this, &W::_nudge_y_range);
  connect(t.range, &RangeControls::fields_edited, this, &W::_apply_y_range);
  connect(t.sliding_button, &QToolButton::toggled, this, &W::_on_sliding_toggled);
  connect(t.speed_field, &QSpinBox::valueChanged, this, &W::_update_timer_interval);
  connect(t.previous_button, &QToolButton::clicked, this, &W::_step_backward);
  connect(t.next_button, &QToolButton::clicked, this, &W::_step_forward);
  connect(t.grid_button, &QToolButton::toggled, this, &W::_on_grid_toggled);
  connect(t.window_menu, &QMenu::aboutToShow, this, &W::_on_window_menu_about_to_show);
  connect(t.window_kinds, &QActionGroup::triggered, this, &W::_on_signal_window_chosen);
  connect(t.name_button, &QToolButton::toggled, this, &W::_on_signal_name_toggled);
  // This button and the frequency-axis button can be null, so each is tested before it is
  // connected.
  if (t.acov_button)
    connect(t.acov_button, &QToolButton::toggled, this, &W::_on_autocovariance_toggled);
  connect(t.mode_button, &QToolButton::toggled, this, &W::_on_signal_mode_toggled);
  connect(t.dft_button, &QToolButton::toggled, this, &W::_on_dft_mode_toggled);
  if (t.freq_axis_button)
    connect(t.freq_axis_button, &QToolButton::clicked, this, &W::_cycle_freq_axis);
  connect(t.time_axis_button, &QToolButton::toggled, this, &W::_on_time_axis_toggled);
  connect(t.exit_button, &QToolButton::clicked, this, &W::_return_to_kestrion);
  _refresh_n_buttons();
  _refresh_window_button();
  _update_timer_interval();
}

// Gives the range controls and the grid their first state. The grid handler is called directly
// because the button's initial state raised no signal, while the plots were created with the grid
// on.
void TimeFrequencyMagnitudeWindow::_after_toolbar() {
  _seed_y_limits();
  _set_manual_y_enabled(!toolbar_.range->auto_range());
  _on_grid_toggled(toolbar_.grid_button->isChecked());
}

// ---- Analysis length -------------------------------------------------------------------------

void TimeFrequencyMagnitudeWindow::_halve_n() {
  // At the shortest length there is nothing to halve, and returning here spares a full
  // recomputation.
  if (n_ <= dsp::MIN_FFT_LENGTH) return;
  n_ = _clamp_fft_length(n_ / 2);
  _rebuild_fft_table();
}

void TimeFrequencyMagnitudeWindow::_double_n() {
  if (n_ >= dsp::MAX_FFT_LENGTH) return;
  n_ = _clamp_fft_length(n_ * 2);
  _rebuild_fft_table();
}

// Common end of halving and doubling. The pipeline must know the new length before _apply_window
// computes spectra with it, and the label and buttons follow n_.
void TimeFrequencyMagnitudeWindow::_rebuild_fft_table() {
  // The taper follows by itself: the cache rebuilds it when the frame length changes.
  pipeline_.set_length(n_);
  toolbar_.n_label->setText(QString::number(n_));
  _refresh_n_buttons();
  start_ = std::min(start_, _max_start());
  _apply_window();
}

void TimeFrequencyMagnitudeWindow::_refresh_n_buttons() {
  toolbar_.halve_button->setEnabled(n_ > dsp::MIN_FFT_LENGTH);
  toolbar_.double_button->setEnabled(n_ < dsp::MAX_FFT_LENGTH);
}

// ---- Stepping, sliding and dragging ----------------------------------------------------------

std::int64_t TimeFrequencyMagnitudeWindow::_hop_samples() const {
  // Stepping back and the status text both take the hop from here, so the figure shown is the one
  // that is used.
  return stepping_hop(toolbar_, n_);
}

std::int64_t TimeFrequencyMagnitudeWindow::_max_start() const { return nav::max_start(max_len_); }

void TimeFrequencyMagnitudeWindow::_step_forward() {
  const auto next = step_forward_start(toolbar_, start_, n_, max_len_);
  // With no further start to go to, the frame stays put and nothing is recomputed.
  if (!next) return;
  start_ = *next;
  _apply_window();
}

void TimeFrequencyMagnitudeWindow::_step_backward() {
  start_ = nav::step_backward(start_, _hop_samples());
  _apply_window();
}

// The timer's timeouts arrive here, so sliding moves the frame exactly as the next button does.
void TimeFrequencyMagnitudeWindow::_slide_forward() { _step_forward(); }

void TimeFrequencyMagnitudeWindow::_on_sliding_toggled(bool checked) {
  set_sliding(toolbar_, timer_, checked);
}

// Called when the speed field changes and once at the start, when no change signal has been sent
// yet.
void TimeFrequencyMagnitudeWindow::_update_timer_interval() {
  update_slide_interval(toolbar_, timer_);
}

// As with stepping, only a drag event that produces a new start leads to a refresh.
void TimeFrequencyMagnitudeWindow::_drag_time_window(DragEvent& event, PlotViewBox* box) {
  const auto next =
      drag_.handle(event, box, start_, n_, max_len_, toolbar_.sliding_button, view_boxes_);
  if (!next) return;
  start_ = *next;
  _apply_window();
}

// ---- Vertical range of the time plots --------------------------------------------------------

void TimeFrequencyMagnitudeWindow::_on_auto_y_toggled(bool checked) {
  // Manual controls are usable exactly when automatic range is off.
  _set_manual_y_enabled(!checked);
  if (checked) {
    for (PlotWidget* plot : time_plots_) plot->set_auto_y(true);
  } else {
    // Leaving automatic mode first fills the limits from the frame on show and then applies them;
    // in the other order the plots would take the fields' earlier values.
    _seed_y_limits();
    _apply_y_range();
  }
  _apply_window();
}

// Collects the current frame of every signal into one seed, so the limits come from all channels
// together and not from the first alone.
void TimeFrequencyMagnitudeWindow::_seed_y_limits() {
  nav::RangeSeed seed;
  for (std::size_t i = 0; i < signals_.size(); ++i) {
    // _compute_spectra slices into the same buffers, so a frame obtained from one must not be
    // relied on after the other has run.
    seed.add(signals_[i].slice(start_, n_, frame_scratch_[i]));
  }
  toolbar_.range->seed(seed);
}

void TimeFrequencyMagnitudeWindow::_set_manual_y_enabled(bool enabled) {
  toolbar_.range->set_manual_enabled(enabled);
}

void TimeFrequencyMagnitudeWindow::_nudge_y_range(int direction) {
  toolbar_.range->nudge(direction, time_plots_);
  // A redraw is enough here: the limits changed, but the samples and spectra did not.
  _replot_all();
}

void TimeFrequencyMagnitudeWindow::_apply_y_range() {
  toolbar_.range->apply(time_plots_);
  _replot_all();
}

// ---- Window kind -----------------------------------------------------------------------------

void TimeFrequencyMagnitudeWindow::_refresh_window_button() {
  const QString label = QString::fromUtf8(dsp::window_label(window_kind()));
  toolbar_.window_header->setText(QStringLiteral("In use: %1").arg(label));
  toolbar_.window_button->setToolTip(window_button_tooltip(label));
  const QString key = QString::fromStdString(window_kind());
  for (QAction* entry : toolbar_.window_kinds->actions()) {
    // setChecked does not emit the group's triggered signal, so this does not come back through
    // _on_signal_window_chosen.
    if (entry->data().toString() == key) entry->setChecked(true);
  }
}

// Brings the check mark up to date before the menu opens, then makes that entry the active one, so
// that keyboard movement starts from the kind in use.
void TimeFrequencyMagnitudeWindow::_on_window_menu_about_to_show() {
  _refresh_window_button();
  if (QAction* in_use = toolbar_.window_kinds->checkedAction()) {
    toolbar_.window_menu->setActiveAction(in_use);
  }
}

void TimeFrequencyMagnitudeWindow::_on_signal_window_chosen(QAction* action) {
  QString key = action ? action->data().toString() : QString();
  // A missing action and one without a key both select the default kind.
  if (key.isEmpty()) key = QString::fromUtf8(dsp::DEFAULT_WINDOW_KIND);
  if (!pipeline_.set_window_kind(key.toStdString())) return;  // the kind in use
  _refresh_window_button();
  _apply_window();
}

// ---- Display switches ------------------------------------------------------------------------

void TimeFrequencyMagnitudeWindow::_on_grid_toggled(bool checked) {
  // The grid strength is read from the configuration at each toggle and not kept in the window.
  const double alpha = config().grid_alpha;
  // legends_ holds every plot of the window, since _new_plot adds each one it makes.
  for (PlotWidget* plot : legends_) plot->set_grid(checked, alpha);
  _replot_all();
}

void TimeFrequencyMagnitudeWindow::_on_signal_name_toggled(bool checked) {
  for (PlotWidget* plot : legends_) plot->set_legend_visible(checked);
  toolbar_.name_button->setToolTip(tf::signal_name_tooltip(checked));
  _replot_all();
}

void TimeFrequencyMagnitudeWindow::_on_autocovariance_toggled(bool checked) {
  if (!show_autocorrelation_) return;
  use_autocovariance_ = checked;
  // The view is switched first, because the axis label, the tooltip and the title below are all
  // derived from the pipeline's view.
  pipeline_.set_view(checked ? dsp::SpectrumView::autocovariance
                             : dsp::SpectrumView::autocorrelation);
  toolbar_.acov_button->setToolTip(autocovariance_tooltip(checked));
  for (PlotWidget* plot : mag_plots_) plot->set_axis_label(QCPAxis::atLeft, _spectrum_left_label());
  toolbar_.dft_button->setToolTip(_dft_mode_tooltip());
  _refresh_title();
  _apply_window();
}

void TimeFrequencyMagnitudeWindow::_on_signal_mode_toggled(bool checked) {
  discrete_ = checked;
  toolbar_.mode_button->setToolTip(tf::waveform_mode_tooltip(checked));
  _apply_window();
}

void TimeFrequencyMagnitudeWindow::_on_dft_mode_toggled(bool checked) {
  // Stored before the tooltip is built, as that text reads the flag.
  discrete_freq_ = checked;
  toolbar_.dft_button->setToolTip(_dft_mode_tooltip());
  _apply_window();
}

void TimeFrequencyMagnitudeWindow::_cycle_freq_axis() {
  // The lag views have no frequency axis to cycle.
  if (show_autocorrelation_) return;
  freq_axis_mode_ = next_freq_axis_mode(freq_axis_mode_);
  toolbar_.freq_axis_button->setToolTip(_freq_axis_tooltip());
  _update_bottom_labels();
  _apply_window();
}

void TimeFrequencyMagnitudeWindow::_on_time_axis_toggled(bool checked) {
  // Time in seconds needs a sample rate for every channel. If one lacks it, a click that checks
  // the button gives show_time_ = false, and the button is unchecked again below.
  const bool usable = _can_use_time_axis();
  show_time_ = checked && usable;
  if (toolbar_.time_axis_button->isChecked() != show_time_) {
    // Without the blocker, unchecking the button would run this handler a second time from within
    // itself.
    const QSignalBlocker block(toolbar_.time_axis_button);
    toolbar_.time_axis_button->setChecked(show_time_);
  }
  toolbar_.time_axis_button->setToolTip(tf::time_axis_tooltip(usable, show_time_));
  _update_bottom_labels();
  _apply_window();
}

}  // namespace kestrion
