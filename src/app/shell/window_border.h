#pragma once
// The 1-pixel border of the frameless main window. The window's children cover its edges, so the
// border is drawn by a child of its own kept above them; it takes no mouse input, so the edge
// resizing underneath still works.

#include <QWidget>

namespace kestrion {

class WindowBorder : public QWidget {
 public:
  // Covers `window` and follows its size.
  explicit WindowBorder(QWidget* window);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kestrion
