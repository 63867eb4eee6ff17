/*
 * Builds the toolbar of the time–frequency window, and the tooltips and style sheet that go with
 * it. The builder creates the widgets from the configuration and a start state, then returns their
 * pointers in a struct by which the window reaches them. It connects no signals itself, so the
 * window must do that afterwards. The tooltip functions take the current state as arguments, so
 * the same wording serves the first build and later toggles. The style sheet finds the icon
 * buttons by the object names passed here to icon_button, so both places must change together.
 */
#include "app/time_frequency/time_frequency_toolbar.h"

#include <QActionGroup>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>

#include "app/config/app_config.h"
#include "app/icons/icons.h"
#include "app/plot/plot_window_style.h"
#include "app/plot/range_controls.h"
#include "app/plot/toolbar_flow.h"
#include "app/time_frequency/spectrum_view_names.h"
#include "dsp/signal_windows.h"

namespace kestrion {
namespace {

// Each object hangs on the one before it: the button on parent, the menu on the button, the action
// group on the menu. Deleting the button therefore removes them all. No kind is checked and the
// header text stays empty here; the caller has to fill in both.
void add_window_menu(TimeFrequencyToolbar& t, QWidget* parent) {
  t.window_button = new QToolButton(parent);
  t.window_button->setText(QObject::tr("Signal windowing"));
  t.window_button->setPopupMode(QToolButton::InstantPopup);
  t.window_button->setCursor(Qt::PointingHandCursor);
  t.window_menu = new QMenu(t.window_button);
  t.window_header = t.window_menu->addAction(QString());
  // Disabled, so it reads as a heading that can't be chosen. It also stays out of the action
  // group, whose exclusive check covers the window kinds alone.
  t.window_header->setEnabled(false);
  t.window_menu->addSeparator();
  t.window_kinds = new QActionGroup(t.window_menu);
  t.window_kinds->setExclusive(true);
  for (const dsp::WindowType& type : dsp::WINDOW_TYPES) {
    QAction* entry = t.window_menu->addAction(
        QString::fromUtf8(type.label.data(), static_cast<qsizetype>(type.label.size())));
    // The key travels with the entry, so a handler can identify the chosen kind without parsing
    // its visible label.
    entry->setData(QString::fromUtf8(type.key.data(), static_cast<qsizetype>(type.key.size())));
    entry->setCheckable(true);
    t.window_kinds->addAction(entry);
  }
  // QToolButton::setMenu does not take ownership, which is why the menu was given the button as
  // its parent above.
  t.window_button->setMenu(t.window_menu);
}

}  // namespace

namespace tf {

QString signal_name_tooltip(bool shown) {
  return shown ? QStringLiteral("Hide signal name") : QStringLiteral("Show signal name");
}

QString waveform_mode_tooltip(bool discrete) {
  return discrete ? QStringLiteral("Discrete samples (click for continuous line)")
                  : QStringLiteral("Continuous line (click for discrete samples)");
}

// An unusable axis takes precedence over show_time: (false, true) still gives the explanation.
// Otherwise the text names what a click will do, so show_time true offers the sample index.
QString time_axis_tooltip(bool usable, bool show_time) {
  if (!usable) {
    return QStringLiteral(
        "Elapsed time is unavailable because sampling frequency was not found for every "
        "selected signal");
  }
  return show_time ? QStringLiteral("Show sample index")
                   : QStringLiteral("Show elapsed time in seconds");
}

}  // namespace tf

QString window_button_tooltip(const QString& label) {
  return QStringLiteral("Signal windowing: %1. Click to choose another DFT window.").arg(label);
}

// Widgets appear in the order they are added to the flow. One of acov_button and freq_axis_button
// is created, depending on lag_view; the other keeps the struct's default.
TimeFrequencyToolbar build_time_frequency_toolbar(QMainWindow* window, const AppConfig& config,
                                                  const TimeFrequencyToolbarStart& start) {
  TimeFrequencyToolbar t;
  const PlotToolbar toolbar = new_plot_toolbar(window);
  t.bar = toolbar.bar;
  t.flow = toolbar.flow;
  ToolbarFlow* p = t.flow;

  t.n_label = new QLabel(QString::number(start.n), p);
  // With right alignment, a change from 1024 to 512 leaves the neighbouring buttons in place while
  // the text fits this width.
  t.n_label->setMinimumWidth(52);
  t.n_label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  p->add_labelled(toolbar_label(QObject::tr("Window length"), p), t.n_label);
  t.halve_button =
      text_button(QStringLiteral("◀"), QObject::tr("Halve the FFT window length"), p, false);
  t.double_button =
      text_button(QStringLiteral("▶"), QObject::tr("Double the FFT window length"), p, false);
  p->add(t.halve_button);
  p->add(t.double_button);
  p->add_separator();

  t.range = new RangeControls(config, p);
  t.range->auto_button->setToolTip(QObject::tr("Automatic vertical dynamic range (time plots)"));
  t.range->add_to(p);
  p->add_separator();

  add_stepping_controls(p, config,
                        QObject::tr("Window advance as a percent of N (default 1% of window)"), t);

  t.grid_button = text_button(QObject::tr("Grid"), QObject::tr("Toggle plot grid"), p, true);
  t.grid_button->setChecked(config.grid);
  p->add(t.grid_button);
  add_window_menu(t, p);
  p->add(t.window_button);

  p->add_spacer();

  t.name_button = icon_button(signal_name_toggle_icon(), "plotNameButton",
                              tf::signal_name_tooltip(true), p, true, true);
  p->add(t.name_button);
  if (start.lag_view) {
    t.acov_button = icon_button(autocorrelation_autocovariance_toggle_icon(), "plotAcovButton",
                                autocovariance_tooltip(false), p, true);
    p->add(t.acov_button);
  }
  t.mode_button =
      icon_button(signal_mode_toggle_icon(), "plotModeButton",
                  QObject::tr("Toggle continuous / discrete waveform"), p, true, start.discrete);
  p->add(t.mode_button);
  t.dft_button = icon_button(dft_display_toggle_icon(), "plotDftButton", start.dft_mode_tooltip, p,
                             true, start.discrete_freq);
  p->add(t.dft_button);
  // A lag view has no frequency axis to switch.
  if (!start.lag_view) {
    t.freq_axis_button = icon_button(dft_frequency_axis_selector_icon(), "plotFreqAxisButton",
                                     start.freq_axis_tooltip, p, false);
    p->add(t.freq_axis_button);
  }
  t.time_axis_button = icon_button(time_sample_toggle_icon(), "plotTimeAxisButton",
                                   tf::time_axis_tooltip(start.time_axis_usable, start.show_time),
                                   p, true, start.show_time);
  // The tooltip set above tells the user why the button is disabled.
  t.time_axis_button->setEnabled(start.time_axis_usable);
  p->add(t.time_axis_button);
  t.exit_button = icon_button(exit_icon(), "plotExitButton",
                              QObject::tr("Close plot and return to Kestrion"), p, false);
  p->add(t.exit_button);
  return t;
}

QString time_frequency_style_sheet() {
  // The time-domain rules, minus check boxes and the icon-button rules this window restates.
  QStringList rules;
  // Filtering goes line by line and looks at the start of each line, so a dropped rule must sit
  // whole on one line; a rule spread over several would leave its remainder behind.
  for (const QString& line : plot_window_style_sheet().split(QLatin1Char('\n'))) {
    if (line.startsWith(QLatin1String("QCheckBox")) ||
        line.startsWith(QLatin1String("QToolButton#plotExitButton")) ||
        line.startsWith(QLatin1String("QToolButton#plotModeButton:checked"))) {
      continue;
    }
    rules << line;
  }
  // Selectors for buttons absent from the current view simply match nothing.
  const QString icon_buttons = QStringLiteral(
      "QToolButton#plotExitButton, QToolButton#plotModeButton, QToolButton#plotNameButton, "
      "QToolButton#plotTimeAxisButton, QToolButton#plotDftButton, QToolButton#plotFreqAxisButton, "
      "QToolButton#plotAcovButton, QToolButton#plotSaveButton");
  QString hover = icon_buttons;
  // This reaches every selector followed by a comma. The last one, plotSaveButton, has none, so
  // its :hover is appended when the rule is put together below.
  hover.replace(QLatin1String("Button,"), QLatin1String("Button:hover,"));
  // Order matters, since the later of two equally specific rules wins. The checked rule follows
  // the hover rule, so a checked button keeps its checked colours under the pointer.
  rules << icon_buttons + QStringLiteral(
                              " { background: transparent; border: 1px solid transparent; "
                              "padding: 2px; min-width: 52px; min-height: 52px; }")
        << hover + QStringLiteral(":hover { background-color: #2c4158; border-color: #4d6a84; }")
        << QStringLiteral(
               "QToolButton#plotModeButton:checked, QToolButton#plotNameButton:checked, "
               "QToolButton#plotTimeAxisButton:checked, QToolButton#plotDftButton:checked, "
               "QToolButton#plotAcovButton:checked { background-color: #1aa3c4; border-color: "
               "#48c7e0; }")
        << QStringLiteral(
               "QMenu { background-color: #223044; color: #e7eef5; border: 1px solid #4d6a84; "
               "padding: 4px; }")
        << QStringLiteral("QMenu::item { padding: 4px 18px; }")
        << QStringLiteral("QMenu::item:selected { background-color: #1aa3c4; color: #062328; }")
        << QStringLiteral("QMenu::item:checked { font-weight: 700; }")
        << QStringLiteral(
               "QMenu::item:disabled { color: #9eb4c7; font-weight: 600; background: "
               "transparent; }")
        << QStringLiteral("QMenu::separator { height: 1px; background: #4d6a84; margin: 4px 8px; }")
        << QStringLiteral("QSplitter::handle { background-color: #1aa3c4; }");
  return rules.join(QLatin1Char('\n'));
}

}  // namespace kestrion
