#pragma once
// Every icon of the program, each built anew from one file of the icons folder at every call
// (nothing is cached). SVG icons hold two images, at the render size and at twice that size.

#include <QIcon>
#include <QString>

class QToolBar;

namespace kestrion {

inline constexpr int ICON_SIZE = 96;          // plot-window and exit icons
inline constexpr int TOOLBAR_ICON_SIZE = 48;  // display size in plot-window toolbars
inline constexpr int DEFAULT_SVG_ICON_SIZE = 32;

// The icons folder.
QString icons_dir();
// An SVG of the icons folder rendered at `size` and 2 * `size`; transparent images when the file
// is missing or unreadable.
QIcon _svg_icon(const QString& name, int size = DEFAULT_SVG_ICON_SIZE);
// A PNG of the icons folder scaled to fit 16 .. 256 pixel squares; an empty icon when missing.
QIcon _png_icon(const QString& name);

QIcon app_icon();
QIcon open_file_icon();
QIcon summarize_icon();
QIcon clear_icon();
QIcon help_icon();
QIcon exit_icon();
QIcon signal_mode_toggle_icon();
QIcon signal_name_toggle_icon();
QIcon plot_window_mode_toggle_icon();
QIcon time_sample_toggle_icon();
QIcon dft_display_toggle_icon();
QIcon dft_frequency_axis_selector_icon();
QIcon autocorrelation_autocovariance_toggle_icon();
QIcon save_plot_icon();
QIcon zoom_toggle_icon();
QIcon system_configuration_icon();
QIcon app_parameters_icon();
QIcon app_color_configuration_icon();
QIcon toolbar_overflow_icon();

// Gives the toolbar's overflow button (shown when the items do not fit) the overflow icon: the
// style's own arrow is dark and vanishes on the dark toolbars.
void show_toolbar_overflow_arrow(QToolBar* toolbar);

}  // namespace kestrion
