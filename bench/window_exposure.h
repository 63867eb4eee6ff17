#pragma once
// Showing a window in the offscreen benchmarks of the plot windows.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

// Shows the window and waits until the platform has exposed it: until then a repaint paints
// nothing, and a redraw would be timed without the paint into the window.
inline void show_exposed(QWidget& w) {
  w.show();
  QElapsedTimer waited;
  waited.start();
  while (!(w.windowHandle() && w.windowHandle()->isExposed()) && waited.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}
