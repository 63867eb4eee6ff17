#pragma once

#include <QMainWindow>

namespace kestrion {

// The application's main window. For now it only shows the application's name.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
};

}  // namespace kestrion
