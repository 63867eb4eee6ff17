#include "app/plot/qt_quick_setup.h"

#include <QQuickWindow>
#include <QSGRendererInterface>

namespace kestrion {

void configure_qt_quick_for_widgets() {
  // Once a scene graph exists the choice is fixed and asking again only draws a warning.
  if (QQuickWindow::sceneGraphBackend() == QLatin1String("software")) return;
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace kestrion
