#pragma once
// Sizing a plot window: the configured size, kept within the screen it opens on so that the
// toolbar's save and exit buttons and the status line stay reachable on small screens.

class QWidget;

namespace kestrion {

// Resizes `window` to `width` × `height`, each reduced to the available area of the window's
// screen (the primary screen before the window is shown) when that is smaller. Whenever the
// window is shown, it is brought within that area again, the desktop's frame included.
void resize_plot_window(QWidget* window, int width, int height);

// The width a resize keeps: the window's current width when visible, else `configured_width`.
int plot_window_width(const QWidget* window, int configured_width);

}  // namespace kestrion
