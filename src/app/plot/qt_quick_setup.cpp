#include "app/plot/qt_quick_setup.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace kestrion {

void configure_qt_quick_for_widgets() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace kestrion
