#pragma once
// The control toolbar of the time–frequency window: its widgets, built left to right with their
// texts, ranges, tooltips and initial states, the window-kind menu, and the window's style sheet.
// The window connects the handlers.

#include <QString>
#include <cstdint>

#include "app/plot/plot_toolbar.h"

class QAction;
class QActionGroup;
class QLabel;
class QMainWindow;
class QMenu;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace kestrion {

struct AppConfig;
class RangeControls;
class ToolbarFlow;

// What the toolbar shows at opening besides the configuration.
struct TimeFrequencyToolbarStart {
  std::int64_t n = 1024;
  bool lag_view = false;  // the autocorrelation view: autocovariance switch, no frequency axis
  bool discrete = false;
  bool discrete_freq = false;
  QString dft_mode_tooltip;
  QString freq_axis_tooltip;
  bool show_time = false;
  bool time_axis_usable = false;
};

struct TimeFrequencyToolbar : SteppingControls {
  QToolBar* bar = nullptr;
  ToolbarFlow* flow = nullptr;  // the controls, in rows
  QLabel* n_label = nullptr;
  QToolButton* halve_button = nullptr;
  QToolButton* double_button = nullptr;
  RangeControls* range = nullptr;
  QToolButton* grid_button = nullptr;
  QToolButton* window_button = nullptr;
  QMenu* window_menu = nullptr;
  QAction* window_header = nullptr;      // "In use: {label}", disabled
  QActionGroup* window_kinds = nullptr;  // one checkable entry per catalogue kind, data = key
  QToolButton* name_button = nullptr;
  QToolButton* acov_button = nullptr;  // the autocorrelation view only, else null
  QToolButton* mode_button = nullptr;
  QToolButton* dft_button = nullptr;
  QToolButton* freq_axis_button = nullptr;  // not in the autocorrelation view, else null
  QToolButton* time_axis_button = nullptr;
  QToolButton* exit_button = nullptr;  // the save cluster goes in just before it
};

// Builds the toolbar into `window` (added at the top).
TimeFrequencyToolbar build_time_frequency_toolbar(QMainWindow* window, const AppConfig& config,
                                                  const TimeFrequencyToolbarStart& start);

// Tooltips that follow a toggle's state (the time-domain window has its own copies of the
// shared texts, hence the namespace).
namespace tf {
QString signal_name_tooltip(bool shown);
QString waveform_mode_tooltip(bool discrete);
QString time_axis_tooltip(bool usable, bool show_time);
}  // namespace tf
// "Signal windowing: {label}. Click to choose another DFT window."
QString window_button_tooltip(const QString& label);

// The time-domain window's style sheet without its check-box rules, with this window's icon
// buttons, and with rules for the window-kind menu and the splitter handles.
QString time_frequency_style_sheet();

}  // namespace kestrion
