// The toolbar's handlers of the time-domain window: window length, stepping and sliding, the
// vertical range and the display switches.

#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

#include "app/config/app_config.h"
#include "app/plot/navigation/window_navigation.h"
#include "app/plot/plot_widget.h"
#include "app/plot/range_controls.h"
#include "app/plot/slide_timer.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "app/time_domain/window_length_field.h"

namespace kestrion {

// Signals report only later changes, so once the controls are wired, the halve and double buttons
// and the slide timer are set once by hand from the current length and speed. Without those two
// calls they would keep their initial state until the user first changed something.
void TimeDomainPlotWindow::_connect_toolbar() {
  const TimeDomainToolbar& t = toolbar_;
  connect(t.n_field, &WindowLengthField::commit_requested, this,
          [this](int value) { _set_committed_n(value); });
  // Text typed but never committed must not linger. When editing ends and the field differs from
  // committed_n_, the committed length is written back, so the field does not go on showing a
  // length the plots do not use.
  connect(t.n_field, &QSpinBox::editingFinished, this, [this] {
    if (toolbar_.n_field->value() != committed_n_) {
      toolbar_.n_field->show_silently(static_cast<int>(committed_n_));
    }
  });
  // Halving and doubling start from the committed length, not from what the field shows, so a
  // half-typed number has no effect on the result.
  connect(t.halve_button, &QToolButton::clicked, this,
          [this] { _set_committed_n(nav::halved(_window_length())); });
  connect(t.double_button, &QToolButton::clicked, this,
          [this] { _set_committed_n(nav::doubled(_window_length())); });
  connect(t.range, &RangeControls::auto_toggled, this, &TimeDomainPlotWindow::_on_auto_y_toggled);
  connect(t.range, &RangeControls::nudge_requested, this, &TimeDomainPlotWindow::_nudge_y_range);
  connect(t.range, &RangeControls::fields_edited, this, &TimeDomainPlotWindow::_apply_y_range);
  connect(t.sliding_button, &QToolButton::toggled, this,
          &TimeDomainPlotWindow::_on_sliding_toggled);
  connect(t.speed_field, &QSpinBox::valueChanged, this,
          &TimeDomainPlotWindow::_update_timer_interval);
  connect(t.previous_button, &QToolButton::clicked, this, &TimeDomainPlotWindow::_step_backward);
  connect(t.next_button, &QToolButton::clicked, this, &TimeDomainPlotWindow::_step_forward);
  connect(t.grid_button, &QToolButton::toggled, this, &TimeDomainPlotWindow::_on_grid_toggled);
  connect(t.name_button, &QToolButton::toggled, this,
          &TimeDomainPlotWindow::_on_signal_name_toggled);
  connect(t.layout_button, &QToolButton::toggled, this, &TimeDomainPlotWindow::_on_layout_toggled);
  connect(t.mode_button, &QToolButton::toggled, this,
          &TimeDomainPlotWindow::_on_signal_mode_toggled);
  connect(t.time_axis_button, &QToolButton::toggled, this,
          &TimeDomainPlotWindow::_on_time_axis_toggled);
  connect(t.zoom_button, &QToolButton::toggled, this, &TimeDomainPlotWindow::_on_zoom_toggled);
  connect(t.exit_button, &QToolButton::clicked, this, &TimeDomainPlotWindow::_return_to_kestrion);
  _refresh_n_buttons();
  _update_timer_interval();
}

// The grid handler is called directly because toggled fires only on a change, and a button that
// starts out checked would otherwise leave the plots without their grid setting.
void TimeDomainPlotWindow::_after_toolbar() {
  _seed_y_limits();
  _set_manual_y_enabled(!toolbar_.range->auto_range());
  _on_grid_toggled(toolbar_.grid_button->isChecked());
}

// ---- Window length ---------------------------------------------------------------------------

std::int64_t TimeDomainPlotWindow::_window_length() const {
  return nav::window_length(committed_n_);
}

// The length is clamped and stored first because the field, the buttons and the redraw all follow
// committed_n_. The field therefore shows the clamped length, which may differ from the n asked
// for.
void TimeDomainPlotWindow::_set_committed_n(std::int64_t n) {
  committed_n_ = nav::clamp_window_length(n);
  toolbar_.n_field->show_silently(static_cast<int>(committed_n_));
  _refresh_n_buttons();
  // The limit is computed from max_len_ alone, so this can only lower a start_ that lies beyond
  // it; a new length does not otherwise move the window.
  start_ = std::min(start_, _max_start());
  _apply_window();
}

void TimeDomainPlotWindow::_refresh_n_buttons() {
  const std::int64_t n = _window_length();
  toolbar_.halve_button->setEnabled(nav::can_halve(n));
  toolbar_.double_button->setEnabled(nav::can_double(n));
}

// ---- Stepping and sliding --------------------------------------------------------------------

std::int64_t TimeDomainPlotWindow::_hop_samples() const {
  return stepping_hop(toolbar_, _window_length());
}

std::int64_t TimeDomainPlotWindow::_max_start() const { return nav::max_start(max_len_); }

void TimeDomainPlotWindow::_step_forward() {
  const auto next = step_forward_start(toolbar_, start_, _window_length(), max_len_);
  // With no further start to go to, start_ and the plots stay as they are and nothing is redrawn.
  if (!next) return;
  start_ = *next;
  _apply_window();
}

void TimeDomainPlotWindow::_step_backward() {
  // Unlike the forward step there is no empty result here, so the window is applied again even if
  // start_ comes back unchanged.
  start_ = nav::step_backward(start_, _hop_samples());
  _apply_window();
}

void TimeDomainPlotWindow::_on_sliding_toggled(bool checked) {
  set_sliding(toolbar_, timer_, checked);
}

void TimeDomainPlotWindow::_update_timer_interval() { update_slide_interval(toolbar_, timer_); }

// ---- Vertical range --------------------------------------------------------------------------

void TimeDomainPlotWindow::_on_auto_y_toggled(bool checked) {
  _set_manual_y_enabled(!checked);
  if (checked) {
    for (PlotWidget* plot : plots_) plot->set_auto_y(true);
  } else {
    // Seeding must come before applying: the fields first take the extent of the window on show,
    // and that range then goes to the plots. In the other order the plots would get whatever the
    // fields held before.
    _seed_y_limits();
    _apply_y_range();
  }
  _apply_window();
}

// Each channel contributes just its two finite extremes, whatever the window length: channels
// spanning -1 to 2 and 0 to 5 hand over -1, 2, 0 and 5. A channel without a finite sample in the
// window adds nothing.
void TimeDomainPlotWindow::_seed_y_limits() {
  nav::RangeSeed seed;
  const std::int64_t n = _window_length();
  for (const ChannelSignal& signal : signals_) {
    // From the summary levels where they are built; the window is never converted whole.
    if (const auto extent = signal.window(start_, n, levels_used_).finite_extent()) {
      const double ends[] = {extent->first, extent->second};
      seed.add(ends);
    }
  }
  toolbar_.range->seed(seed);
}

void TimeDomainPlotWindow::_set_manual_y_enabled(bool enabled) {
  toolbar_.range->set_manual_enabled(enabled);
}

void TimeDomainPlotWindow::_nudge_y_range(int direction) {
  toolbar_.range->nudge(direction, plots_);
  _replot_all();
}

void TimeDomainPlotWindow::_apply_y_range() {
  toolbar_.range->apply(plots_);
  _replot_all();
}

// ---- Display switches ------------------------------------------------------------------------

void TimeDomainPlotWindow::_on_grid_toggled(bool checked) {
  const double alpha = config().grid_alpha;
  for (PlotWidget* plot : plots_) plot->set_grid(checked, alpha);
  _replot_all();
}

void TimeDomainPlotWindow::_on_signal_name_toggled(bool checked) {
  for (PlotWidget* plot : plots_) plot->set_legend_visible(checked);
  toolbar_.name_button->setToolTip(QString::fromUtf8(signal_name_tooltip(checked)));
  _replot_all();
}

void TimeDomainPlotWindow::_on_layout_toggled(bool checked) {
  overlay_ = checked;
  toolbar_.layout_button->setToolTip(QString::fromUtf8(layout_tooltip(checked)));
  _build_plot_area();
  _apply_window();
}

void TimeDomainPlotWindow::_on_signal_mode_toggled(bool checked) {
  discrete_ = checked;
  toolbar_.mode_button->setToolTip(QString::fromUtf8(waveform_mode_tooltip(checked)));
  _apply_window();
}

// The time axis is shown only when asked for and usable. If checked is true but usable is false,
// show_time_ becomes false and the button, still checked, is set back to match.
void TimeDomainPlotWindow::_on_time_axis_toggled(bool checked) {
  const bool usable = _can_use_time_axis();
  show_time_ = checked && usable;
  if (toolbar_.time_axis_button->isChecked() != show_time_) {
    // Unchecking the button would emit toggled again and run this handler a second time from
    // within itself; the blocker keeps the correction silent until the end of this block.
    const QSignalBlocker block(toolbar_.time_axis_button);
    toolbar_.time_axis_button->setChecked(show_time_);
  }
  toolbar_.time_axis_button->setToolTip(QString::fromUtf8(time_axis_tooltip(usable, show_time_)));
  _update_x_axis_labels();
  _apply_window();
}

}  // namespace kestrion
