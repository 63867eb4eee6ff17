/*
 * Supplies the look of the plot windows: one fixed style sheet for the window, toolbar, buttons
 * and check boxes, and a colour for a trace index. The two functions share no state; the sheet is
 * the same on every call, while the trace colour is read from the configuration passed in.
 */
#include "app/plot/plot_window_style.h"

#include "app/config/app_config.h"
#include "app/plot/plot_window_constants.h"

namespace kestrion {

// Rules with a # match widgets by object name, so renaming a widget in code silently drops its
// styling; plotGainPlusButton and plotGainMinusButton are set in RangeControls. The colours are
// literals: #1a2330 and #e7eef5 repeat PLOT_BACKGROUND and PLOT_FOREGROUND and must be changed
// together with them.
QString plot_window_style_sheet() {
  return QStringLiteral(R"(
QMainWindow { background-color: #1a2330; }
QToolBar { background-color: #223044; border: none; border-bottom: 2px solid #1aa3c4; spacing: 6px; padding: 6px 8px; }
QToolBar QLabel { color: #e7eef5; font-size: 10pt; padding-left: 6px; }
QToolBar QSpinBox, QToolBar QDoubleSpinBox { min-height: 26px; min-width: 72px; font-size: 10pt; padding: 2px 6px; }
QToolButton { background-color: #31485f; color: #f2f6fa; border: 1px solid #4d6a84; border-radius: 4px; padding: 4px 10px; font-size: 10pt; font-weight: 600; }
QToolButton:hover { background-color: #3d5a75; border-color: #7eb6c9; }
QToolButton:checked { background-color: #1aa3c4; color: #062328; border-color: #48c7e0; }
QToolButton:disabled { color: #7a8a99; background-color: #2a3b4d; border-color: #3d5166; }
QToolButton#plotGainPlusButton, QToolButton#plotGainMinusButton { min-width: 24px; max-width: 28px; min-height: 13px; max-height: 15px; padding: 0px 2px; font-size: 9pt; font-weight: 700; }
QCheckBox { color: #e7eef5; font-size: 10pt; spacing: 6px; }
QCheckBox::indicator { width: 18px; height: 18px; border: 2px solid #7eb6c9; border-radius: 3px; background-color: #15202c; }
QCheckBox::indicator:checked { background-color: #1aa3c4; border-color: #48c7e0; }
QToolButton#plotExitButton, QToolButton#plotModeButton, QToolButton#plotNameButton, QToolButton#plotLayoutButton, QToolButton#plotTimeAxisButton, QToolButton#plotZoomButton, QToolButton#plotSaveButton { background: transparent; border: 1px solid transparent; padding: 2px; min-width: 52px; min-height: 52px; }
QToolButton#plotExitButton:hover, QToolButton#plotModeButton:hover, QToolButton#plotNameButton:hover, QToolButton#plotLayoutButton:hover, QToolButton#plotTimeAxisButton:hover, QToolButton#plotZoomButton:hover, QToolButton#plotSaveButton:hover { background-color: #2c4158; border-color: #4d6a84; }
QToolButton#plotModeButton:checked, QToolButton#plotNameButton:checked, QToolButton#plotLayoutButton:checked, QToolButton#plotTimeAxisButton:checked, QToolButton#plotZoomButton:checked { background-color: #1aa3c4; border-color: #48c7e0; }
QWidget#plotSaveCluster { background-color: #ffffff; border: 1px solid #c5d0da; border-radius: 8px; }
)");
}

QColor trace_color(const AppConfig& config, int k) {
  // The fallback also protects the modulo below, which would divide by zero on an empty list.
  const QStringList& colors = config.trace_colors.isEmpty() ? _TRACE_COLORS() : config.trace_colors;
  // With three colours, k = 4 gives 4 % 3 = 1, the second colour. k must not be negative, since
  // the remainder would then be negative too.
  return QColor(colors.at(k % colors.size()));
}

}  // namespace kestrion
