/*
 * Overlays the window with a see-through child that paints just an outline. An event filter on the
 * window keeps this child at the window's size and above its siblings.
 */
#include "app/shell/window_border.h"

#include <QEvent>
#include <QPainter>

#include "app/config/theme.h"

namespace kestrion {

WindowBorder::WindowBorder(QWidget* window) : QWidget(window) {
  setObjectName(QStringLiteral("windowBorder"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(window->rect());
  window->installEventFilter(this);
  raise();
}

bool WindowBorder::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget()) {
    if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Children added later (a rebuilt toolbar, the header) would cover the border.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::Show) raise();
  }
  // False lets the window handle the event as usual.
  return false;
}

void WindowBorder::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QColor(color_of(current_colors(), QStringLiteral("border"))));
  painter.setBrush(Qt::NoBrush);
  // A 1-pixel pen draws one pixel beyond the given width and height, so a 100x50 widget needs
  // 99x49.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace kestrion
