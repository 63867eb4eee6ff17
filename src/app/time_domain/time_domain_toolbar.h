#pragma once
// The control toolbar of the time-domain window: its widgets, built left to right with their
// texts, ranges, tooltips and initial states. The window connects the handlers.

#include <cstdint>

#include "app/plot/plot_toolbar.h"

class QMainWindow;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace kestrion {

struct AppConfig;
class RangeControls;
class ToolbarFlow;
class WindowLengthField;

// What the toolbar shows at opening besides the configuration.
struct TimeDomainToolbarStart {
  std::int64_t n = 1024;
  int channel_count = 1;
  bool discrete = false;
  bool overlay_asked = false;
  bool show_time = false;
  bool time_axis_usable = false;
};

struct TimeDomainToolbar : SteppingControls {
  QToolBar* bar = nullptr;
  ToolbarFlow* flow = nullptr;  // the controls, in rows
  WindowLengthField* n_field = nullptr;
  QToolButton* halve_button = nullptr;
  QToolButton* double_button = nullptr;
  RangeControls* range = nullptr;
  QToolButton* grid_button = nullptr;
  QToolButton* name_button = nullptr;
  QToolButton* layout_button = nullptr;
  QToolButton* mode_button = nullptr;
  QToolButton* time_axis_button = nullptr;
  QToolButton* zoom_button = nullptr;
  QToolButton* exit_button = nullptr;  // the save cluster goes in just before it
};

// Builds the toolbar into `window` (added at the top).
TimeDomainToolbar build_time_domain_toolbar(QMainWindow* window, const AppConfig& config,
                                            const TimeDomainToolbarStart& start);

// Tooltips that follow a toggle's state.
const char* layout_tooltip(bool overlay);
const char* signal_name_tooltip(bool shown);
const char* waveform_mode_tooltip(bool discrete);
const char* time_axis_tooltip(bool usable, bool show_time);

}  // namespace kestrion
