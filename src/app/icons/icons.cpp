/*
 * Builds the program's icons from files in the icons folder, by one route for SVG and another for
 * PNG; the named functions only fix a file name and a size. The routes fail differently: an
 * unreadable SVG gives an icon that is not null but fully transparent, while an unreadable PNG
 * gives a null icon. Both create pixmaps, so the Qt GUI application object must exist before any
 * of these icons is requested.
 */
#include "app/icons/icons.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QToolBar>
#include <QToolButton>

#include "app/resources/resource_paths.h"

namespace kestrion {

QString icons_dir() { return resource_path("icons"); }

QIcon _svg_icon(const QString& name, int size) {
  QSvgRenderer renderer(QDir(icons_dir()).filePath(name));
  QIcon icon;
  // A size of 32 gives images of 32 and 64 pixels. The larger one serves high-density screens,
  // because QIcon shrinks its pixmaps but does not enlarge them.
  for (int edge : {size, 2 * size}) {
    QPixmap pixmap(edge, edge);
    // A new pixmap has undefined content, so it is cleared even when nothing gets drawn on it.
    pixmap.fill(Qt::transparent);
    if (renderer.isValid()) {
      // The painter ends with this block, before the pixmap is handed to the icon.
      QPainter painter(&pixmap);
      renderer.render(&painter, QRectF(0, 0, edge, edge));
    }
    icon.addPixmap(pixmap);
  }
  return icon;
}

QIcon _png_icon(const QString& name) {
  QPixmap source;
  if (!source.load(QDir(icons_dir()).filePath(name))) return QIcon();
  QIcon icon;
  for (int edge : {16, 24, 32, 48, 64, 128, 256}) {
    // Each size is scaled from the source, so losses do not add up. A 512 by 256 source gives 16
    // by 8 up to 256 by 128.
    icon.addPixmap(source.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  }
  return icon;
}

QIcon app_icon() { return _png_icon("icone-Kestrion.png"); }
QIcon open_file_icon() { return _svg_icon("open.svg"); }
QIcon summarize_icon() { return _svg_icon("summarize.svg"); }
QIcon clear_icon() { return _svg_icon("clear.svg"); }
QIcon help_icon() { return _svg_icon("help.svg"); }
// Passing ICON_SIZE yields images of 96 and 192 pixels; the calls without a size yield 32 and 64.
QIcon exit_icon() { return _svg_icon("exit.svg", ICON_SIZE); }
QIcon signal_mode_toggle_icon() { return _svg_icon("signal-mode-toggle.svg", ICON_SIZE); }
QIcon signal_name_toggle_icon() { return _svg_icon("signal-name-toggle.svg", ICON_SIZE); }
QIcon plot_window_mode_toggle_icon() { return _svg_icon("plot-window-mode-toggle.svg", ICON_SIZE); }
QIcon time_sample_toggle_icon() { return _svg_icon("kestrion-time_sample.svg", ICON_SIZE); }
QIcon dft_display_toggle_icon() { return _svg_icon("dft-display-toggle.svg", ICON_SIZE); }
QIcon dft_frequency_axis_selector_icon() {
  return _svg_icon("dft-frequency-axis-selector.svg", ICON_SIZE);
}
QIcon autocorrelation_autocovariance_toggle_icon() {
  return _svg_icon("kestrion-autocorrelation-autocovariance-toggle.svg", ICON_SIZE);
}
QIcon save_plot_icon() { return _svg_icon("kestrion-save-plot-camera.svg", ICON_SIZE); }
QIcon zoom_toggle_icon() { return _svg_icon("zoom-toggle-icon.svg", ICON_SIZE); }
QIcon system_configuration_icon() { return _svg_icon("system-configuration.svg"); }
QIcon app_parameters_icon() { return _svg_icon("app-parameters-window.svg"); }
QIcon app_color_configuration_icon() { return _svg_icon("app-color-configuration-window.svg"); }

QIcon toolbar_overflow_icon() { return _svg_icon("toolbar-overflow.svg"); }

// The toolbar must not be null. If it has no child button of that name, nothing changes.
void show_toolbar_overflow_arrow(QToolBar* toolbar) {
  // Qt names the button so; it exists from the toolbar's construction on.
  if (auto* button = toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"))) {
    button->setIcon(toolbar_overflow_icon());
    // The button is as narrow as the style's extension extent (about 12 pixels): no padding, and an
    // icon that fits, or the padded style sheets leave no room to draw it.
    button->setIconSize(QSize(10, 10));
    // Set on the button itself, where it overrides padding that comes from the style sheets of its
    // parents or the application.
    button->setStyleSheet(QStringLiteral("QToolButton { padding: 0px; }"));
  }
}

}  // namespace kestrion
