#include "app/shell/app.h"

#include <QApplication>
#include <iostream>
#include <memory>

#include "app/config/theme.h"
#include "app/plot/qt_quick_setup.h"
#include "app/icons/icons.h"
#include "app/shell/main_window.h"

namespace kestrion {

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
