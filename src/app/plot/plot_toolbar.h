#pragma once
// What both plot windows' toolbars are built from: the bar itself, its small widgets, and the
// sliding and stepping controls with what they do to a window's start sample.

#include <QIcon>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;
class QMainWindow;
class QSpinBox;
class QToolBar;
class QToolButton;
class QWidget;

namespace kestrion {

struct AppConfig;
class SlideTimer;
class ToolbarFlow;

// A plot window's toolbar and the rows its controls are laid out in.
struct PlotToolbar {
  QToolBar* bar = nullptr;
  ToolbarFlow* flow = nullptr;
};

// A fixed toolbar along the top of `window`, with the plot windows' icon size; its controls go
// into the flow, which wraps them onto further rows when the window is too narrow for one.
PlotToolbar new_plot_toolbar(QMainWindow* window);
QLabel* toolbar_label(const QString& text, QWidget* parent);
QToolButton* text_button(const QString& text, const QString& tip, QWidget* parent,
                         bool checkable = false);
// An icon button with an object name for the style sheet and a pointing-hand cursor.
QToolButton* icon_button(const QIcon& icon, const char* name, const QString& tip, QWidget* parent,
                         bool checkable, bool checked = false);
QSpinBox* int_field(int lo, int hi, std::int64_t value, const QString& suffix, const QString& tip,
                    QWidget* parent);
// The sliding and stepping controls of a plot window's toolbar.
struct SteppingControls {
  QToolButton* sliding_button = nullptr;
  QSpinBox* speed_field = nullptr;
  QSpinBox* advance_field = nullptr;
  QToolButton* previous_button = nullptr;
  QToolButton* next_button = nullptr;
};

// Adds "Sliding", "Speed", "Advance" (its field tipped `advance_tip`) and the previous and next
// buttons, each group closed by a separator.
void add_stepping_controls(ToolbarFlow* flow, const AppConfig& config, const QString& advance_tip,
                           SteppingControls& controls);

// The advance field's percent of `n` in samples (1 % before the field exists).
std::int64_t stepping_hop(const SteppingControls& controls, std::int64_t n);
// The start one hop on; none at the end of the data, where a running slide stops itself.
std::optional<std::int64_t> step_forward_start(const SteppingControls& controls, std::int64_t start,
                                               std::int64_t n, std::int64_t max_len);
// Sliding on: the step buttons disabled and `timer` running at the speed field's pace.
void set_sliding(const SteppingControls& controls, SlideTimer* timer, bool on);
void update_slide_interval(const SteppingControls& controls, SlideTimer* timer);

}  // namespace kestrion
