#include "app/shell/app.h"

#include <QApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <iostream>
#include <memory>

#include "app/config/theme.h"
#include "app/shell/icons.h"
#include "app/shell/main_window.h"

namespace kestrion {

namespace {

// Qt Quick content inside widgets (the export format selector) renders in software, which works
// on every machine, with or without a GPU.
void configure_qt_quick_for_widgets() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace

int run(int argc, char** argv) {
  std::unique_ptr<QApplication> owned;
  if (QApplication::instance() != nullptr) {
    std::cout << "Using existing QApplication instance" << std::endl;
  } else {
    owned = std::make_unique<QApplication>(argc, argv);
  }
  QApplication::setApplicationName("Kestrion");
  QApplication::setApplicationDisplayName("Kestrion");
  QApplication::setOrganizationName("Kestrion");
  apply_theme(*static_cast<QApplication*>(QApplication::instance()));
  configure_qt_quick_for_widgets();

  const QIcon icon = app_icon();
  QApplication::setWindowIcon(icon);
  MainWindow window;
  window.setWindowIcon(icon);
  window.show();
  return QApplication::exec();
}

}  // namespace kestrion
