/*
 * Builds the time-domain window's toolbar and supplies the tooltips that change with its toggles.
 * The builder creates the controls inside one flow container, sets them from the configuration and
 * the window's starting state, and returns pointers to them. It connects no handlers to them; the
 * plot window does that afterwards, so setting the first states here triggers none of its redraws.
 */
#include "app/time_domain/time_domain_toolbar.h"

#include <QLabel>
#include <QMainWindow>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include "app/config/app_config.h"
#include "app/icons/icons.h"
#include "app/plot/range_controls.h"
#include "app/plot/toolbar_flow.h"
#include "app/time_domain/window_length_field.h"

namespace kestrion {
// Names what the next click will do, not the present layout: an overlay offers to stack.
const char* layout_tooltip(bool overlay) {
  return overlay ? "Stack signals in separate panes" : "Overlay all signals in one plot";
}
const char* signal_name_tooltip(bool shown) {
  return shown ? "Hide signal name" : "Show signal name";
}
// Unlike the other toggles' texts, this one gives the present mode first and the click's effect in
// brackets.
const char* waveform_mode_tooltip(bool discrete) {
  return discrete ? "Discrete samples (click for continuous line)"
                  : "Continuous line (click for discrete samples)";
}
// When the axis is unusable, show_time is ignored and the text explains why the button is
// disabled.
const char* time_axis_tooltip(bool usable, bool show_time) {
  if (!usable) {
    return "Elapsed time is unavailable because sampling frequency was not found for every "
           "selected signal";
  }
  return show_time ? "Show sample index" : "Show elapsed time in seconds";
}

// The controls are created with the flow as parent, which owns them; the returned struct only
// points to them and is valid as long as the toolbar.
TimeDomainToolbar build_time_domain_toolbar(QMainWindow* window, const AppConfig& config,
                                            const TimeDomainToolbarStart& start) {
  TimeDomainToolbar t;
  const PlotToolbar toolbar = new_plot_toolbar(window);
  t.bar = toolbar.bar;
  t.flow = toolbar.flow;
  ToolbarFlow* p = t.flow;

  t.n_field = new WindowLengthField(p);
  // Shows the starting length without reporting it as an edit, since the window has already
  // committed it.
  t.n_field->show_silently(static_cast<int>(start.n));
  t.n_field->setToolTip(QObject::tr("Window length in samples (x-axis). Press Enter to apply."));
  p->add_labelled(toolbar_label(QObject::tr("numder of samples"), p), t.n_field);
  t.halve_button = text_button(QStringLiteral("◀"), QObject::tr("Halve the time window length"), p);
  t.double_button =
      text_button(QStringLiteral("▶"), QObject::tr("Double the time window length"), p);
  p->add(t.halve_button);
  p->add(t.double_button);
  p->add_separator();

  t.range = new RangeControls(config, p);
  t.range->add_to(p);
  p->add_separator();

  add_stepping_controls(
      p, config,
      QObject::tr("Static-window advance as a percent of number of samples (default 1% of window)"),
      t);

  t.grid_button = text_button(QObject::tr("Grid"), QObject::tr("Toggle plot grid"), p, true);
  // Only the button is set here; the first panes are already built by now.
  t.grid_button->setChecked(config.grid);
  p->add(t.grid_button);

  p->add_spacer();

  t.name_button = icon_button(signal_name_toggle_icon(), "plotNameButton",
                              QString::fromUtf8(signal_name_tooltip(true)), p, true);
  // Starts checked to match the panes, which are created with their legends visible.
  t.name_button->setChecked(true);
  const bool several = start.channel_count > 1;
  t.layout_button = icon_button(plot_window_mode_toggle_icon(), "plotLayoutButton",
                                QString::fromUtf8(layout_tooltip(start.overlay_asked)), p, true);
  t.layout_button->setEnabled(several);
  // A single signal has nothing to stack, so the button is disabled and unchecked even if the
  // configuration asks for overlay. With two or more signals it shows what was asked.
  t.layout_button->setChecked(start.overlay_asked && several);
  t.mode_button = icon_button(signal_mode_toggle_icon(), "plotModeButton",
                              QObject::tr("Toggle continuous / discrete waveform"), p, true);
  t.mode_button->setChecked(start.discrete);
  t.time_axis_button = icon_button(
      time_sample_toggle_icon(), "plotTimeAxisButton",
      QString::fromUtf8(time_axis_tooltip(start.time_axis_usable, start.show_time)), p, true);
  // The window passes show_time as true only when the axis is usable, so a disabled button is
  // never checked.
  t.time_axis_button->setChecked(start.show_time);
  t.time_axis_button->setEnabled(start.time_axis_usable);
  t.zoom_button = icon_button(zoom_toggle_icon(), "plotZoomButton",
                              QObject::tr("Zoom to a selected time window"), p, true);
  t.exit_button = icon_button(exit_icon(), "plotExitButton",
                              QObject::tr("Close plot and return to Kestrion"), p, false);
  // This is the order on the toolbar. The exit button has to be in the flow by the time the window
  // inserts the save controls in front of it.
  for (QToolButton* b : {t.name_button, t.layout_button, t.mode_button, t.time_axis_button,
                         t.zoom_button, t.exit_button}) {
    p->add(b);
  }
  return t;
}

}  // namespace kestrion
