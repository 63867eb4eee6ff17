#include "app/shell/main_window.h"

#include <QLabel>

namespace kestrion {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setObjectName("mainWindow");
  setWindowTitle("Kestrion");
  auto* label = new QLabel("Kestrion", this);
  label->setObjectName("placeholderLabel");
  label->setAlignment(Qt::AlignCenter);
  setCentralWidget(label);
  resize(960, 640);
}

}  // namespace kestrion
