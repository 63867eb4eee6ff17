#include "app/config/dialog_icons.h"

#include <QFileInfo>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "app/resources/resource_paths.h"

namespace kestrion {

namespace {

// The SVG drawn into transparent squares of `size` and twice that.
QIcon svg_icon(const QString& name, int size = 32) {
  // A missing file gives transparent images without a warning from the SVG module.
  const QString path = resource_path("icons/" + name);
  QSvgRenderer renderer;
  if (QFileInfo(path).isFile()) renderer.load(path);
  QIcon icon;
  for (const int edge : {size, 2 * size}) {
    QPixmap pixmap(edge, edge);
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
      QPainter painter(&pixmap);
      renderer.render(&painter);
    }
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

QIcon app_icon() {
  const QPixmap source(resource_path("icons/icone-Kestrion.png"));
  QIcon icon;
  if (source.isNull()) return icon;
  for (const int edge : {16, 24, 32, 48, 64, 128, 256}) {
    icon.addPixmap(source.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return icon;
}

QIcon help_icon() { return svg_icon("help.svg"); }
QIcon system_configuration_icon() { return svg_icon("system-configuration.svg"); }
QIcon app_parameters_icon() { return svg_icon("app-parameters-window.svg"); }
QIcon app_color_configuration_icon() { return svg_icon("app-color-configuration-window.svg"); }

}  // namespace kestrion
