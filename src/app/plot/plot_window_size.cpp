#include "app/plot/plot_window_size.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>

namespace kestrion {
namespace {

const QScreen* screen_of(const QWidget* window) {
  const QScreen* screen = window->screen();
  return screen != nullptr ? screen : QGuiApplication::primaryScreen();
}

// The size the frame the desktop adds around the window (its title bar, its borders) takes; known
// once the window has been shown.
QSize frame_extent(const QWidget* window) {
  if (!window->isVisible()) return {0, 0};
  return window->frameGeometry().size() - window->geometry().size();
}

// Brings a shown window, frame and all, within the available area of its screen: the frame is
// known only after the first show, and layouts settling on the way may have grown the window.
void fit_on_screen(QWidget* window) {
  const QScreen* screen = screen_of(window);
  if (screen == nullptr || !window->isVisible() || window->isMaximized() ||
      window->isFullScreen()) {
    return;
  }
  const QRect available = screen->availableGeometry();
  const QSize frame = frame_extent(window);
  const QSize size = window->size().boundedTo(available.size() - frame);
  if (size != window->size()) window->resize(size);
  const QSize outer = window->size() + frame;
  QPoint corner = window->frameGeometry().topLeft();
  corner.setX(std::clamp(corner.x(), available.left(),
                         std::max(available.left(), available.right() + 1 - outer.width())));
  corner.setY(std::clamp(corner.y(), available.top(),
                         std::max(available.top(), available.bottom() + 1 - outer.height())));
  if (corner != window->frameGeometry().topLeft()) window->move(corner);
}

// Fits the window on the screen whenever it is shown, once the show has been handled.
class FitWhenShown : public QObject {
 public:
  explicit FitWhenShown(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Show) {
      QTimer::singleShot(0, this, [this] { fit_on_screen(window_); });
    }
    return false;
  }

 private:
  QWidget* window_;
};

}  // namespace

void resize_plot_window(QWidget* window, int width, int height) {
  if (const QScreen* screen = screen_of(window)) {
    // The available area is the screen minus its panels.
    const QSize available = screen->availableSize() - frame_extent(window);
    if (available.width() > 0) width = std::min(width, available.width());
    if (available.height() > 0) height = std::min(height, available.height());
  }
  window->resize(width, height);
  const char* const fitted = "kestrionFitsWhenShown";
  if (!window->property(fitted).toBool()) {
    window->setProperty(fitted, true);
    new FitWhenShown(window);
  }
}

int plot_window_width(const QWidget* window, int configured_width) {
  return window->isVisible() ? window->width() : configured_width;
}

}  // namespace kestrion
