#pragma once
// Constants shared by the plot windows. The working values of the first six always come from the
// live configuration; they document its defaults.

#include <QStringList>
#include <cstdint>

#include "app/config/app_config.h"

namespace kestrion {

inline constexpr std::int64_t DEFAULT_WINDOW_LENGTH = 1024;
inline constexpr std::int64_t DEFAULT_ADVANCE_PERCENT = 1;
inline constexpr std::int64_t DEFAULT_GAIN_PERCENT = 20;
inline constexpr std::int64_t DEFAULT_SLIDE_HOPS_PER_SEC = 4;
inline constexpr int WINDOW_WIDTH_IN_PIXELS = 2200;
inline constexpr int WINDOW_HEIGHT_IN_PIXELS = 640;
inline constexpr int PLOT_RIGHT_MARGIN_PX = 20;
inline constexpr double pen_width = 1.0;  // default trace pen width

// Fallback trace colours when the configured list is empty.
inline const QStringList& _TRACE_COLORS() { return DEFAULT_TRACE_COLORS(); }

// Live plot colours.
inline constexpr const char* PLOT_BACKGROUND = "#1a2330";
inline constexpr const char* PLOT_FOREGROUND = "#e7eef5";
inline constexpr const char* MARKER_OUTLINE = "#f4f8fb";

}  // namespace kestrion
