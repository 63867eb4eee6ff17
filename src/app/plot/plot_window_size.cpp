#include "app/plot/plot_window_size.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace kestrion {

void resize_plot_window(QWidget* window, int width, int height) {
  const QScreen* screen = window->screen();
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen != nullptr) {
    // The frame the desktop adds is not known before the first show; the available area
    // (screen minus panels) is the best bound there is.
    const QSize available = screen->availableSize();
    if (available.width() > 0) width = std::min(width, available.width());
    if (available.height() > 0) height = std::min(height, available.height());
  }
  window->resize(width, height);
}

int plot_window_width(const QWidget* window, int configured_width) {
  return window->isVisible() ? window->width() : configured_width;
}

}  // namespace kestrion
