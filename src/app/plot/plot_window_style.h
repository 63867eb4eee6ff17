#pragma once
// The style sheet the plot windows lay over the application's, and the trace colours they use.

#include <QColor>
#include <QString>

namespace kestrion {

struct AppConfig;

QString plot_window_style_sheet();

// Trace k's colour: the configured list cycled, or the default list when it is empty.
QColor trace_color(const AppConfig& config, int k);

}  // namespace kestrion
