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

// Shows the window exposed at `size`, set once it is shown: a plot window shown on a small screen
// fits itself to it, and the benchmarks measure the size they ask for whatever the screen.
inline void show_exposed_at(QWidget& w, QSize size) {
  show_exposed(w);
  QCoreApplication::processEvents();
  w.resize(size);
  QCoreApplication::processEvents();
}
