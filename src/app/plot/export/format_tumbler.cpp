/*
 * Lets the user pick the image format of a plot export, either in a QML view or by turning the
 * wheel over three stacked labels. The constructor tries the QML document first and builds the
 * labels only when that fails. Both ways write their choice into one shared PlotSaveFormat, which
 * is where other code reads it. In label mode _index is the position in SAVE_FORMATS, and each
 * refresh pushes it into that object.
 */
#include "app/plot/export/format_tumbler.h"

#include <QFileInfo>
#include <QLabel>
#include <QQmlContext>
#include <QQuickWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/plot/qt_quick_setup.h"
#include "app/resources/resource_paths.h"

namespace kestrion {

namespace {

const QString TUMBLER_STYLE =
    QStringLiteral("QWidget#plotFormatTumbler { background: #EDEDED; border: 1px solid #8A8A8A; }");
const QString CURRENT_LABEL_STYLE =
    QStringLiteral("color: #1A1A1A; font-weight: 700; font-size: 11pt;");
const QString NEIGHBOUR_LABEL_STYLE = QStringLiteral("color: #8A8A8A; font-size: 8pt;");

int wrapped(int index) {
  const int n = static_cast<int>(SAVE_FORMATS().size());
  // The inner remainder can be negative in C++, so n is added before the second one: with 3
  // formats, -1 becomes (-1 + 3) % 3 = 2, the last format.
  return ((index % n) + n) % n;
}

}  // namespace

const QStringList& SAVE_FORMATS() {
  static const QStringList formats = {QStringLiteral("SVG"), QStringLiteral("PNG"),
                                      QStringLiteral("JPG")};
  return formats;
}

QString _QML_FILE() { return resource_path(QStringLiteral("qml/format_tumbler.qml")); }

QString normalize_save_format(const QString& fmt) {
  const QString upper = fmt.toUpper();
  return upper == QLatin1String("JPEG") ? QStringLiteral("JPG") : upper;
}

PlotSaveFormat::PlotSaveFormat(QObject* parent) : QObject(parent) {}

void PlotSaveFormat::set_format(const QString& value) {
  const QString fmt = normalize_save_format(value);
  // Ignoring the current value keeps a handler that writes the format back from setting off
  // formatChanged again.
  if (!SAVE_FORMATS().contains(fmt) || fmt == _format) return;
  _format = fmt;
  emit formatChanged(_format);
}

FormatTumbler::FormatTumbler(QWidget* parent, const QString& qml_file)
    : QWidget(parent), _save_format(new PlotSaveFormat(this)) {
  // TUMBLER_STYLE selects the widget by this name; the two must stay the same.
  setObjectName(QStringLiteral("plotFormatTumbler"));
  setFixedSize(TUMBLER_WIDTH, TUMBLER_HEIGHT);
  if (!_try_qml_view(qml_file)) _build_fallback();
}

bool FormatTumbler::_try_qml_view(const QString& qml_file) {
  if (!QFileInfo(qml_file).isFile()) return false;
  configure_qt_quick_for_widgets();
  auto* view = new QQuickWidget(this);
  view->setResizeMode(QQuickWidget::SizeRootObjectToView);
  view->setClearColor(QColor(QStringLiteral("#EDEDED")));
  // Set before the source is loaded, so that the document's bindings find saveFormat on their
  // first evaluation.
  view->rootContext()->setContextProperty(QStringLiteral("saveFormat"), _save_format);
  view->setSource(QUrl::fromLocalFile(qml_file));
  if (view->status() == QQuickWidget::Error || !view->errors().isEmpty() ||
      view->rootObject() == nullptr) {
    // _view is still null here, which is what makes wheelEvent serve the labels.
    delete view;
    return false;
  }
  view->setFixedSize(TUMBLER_WIDTH, TUMBLER_HEIGHT);
  _view = view;
  return true;
}

void FormatTumbler::_build_fallback() {
  // A QWidget subclass paints its style sheet's background and border only with this attribute.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet(TUMBLER_STYLE);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  for (QLabel*& label : _labels) {
    label = new QLabel(this);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
  }
  _refresh_labels();
}

void FormatTumbler::_refresh_labels() {
  for (int row = 0; row < 3; ++row) {
    // Row 1 shows the current format and its neighbours wrap round: at index 0 the rows read JPG,
    // SVG, PNG.
    _labels[row]->setText(SAVE_FORMATS().at(wrapped(_index + row - 1)));
    _labels[row]->setStyleSheet(row == 1 ? CURRENT_LABEL_STYLE : NEIGHBOUR_LABEL_STYLE);
  }
  _save_format->set_format(SAVE_FORMATS().at(_index));
}

void FormatTumbler::wheelEvent(QWheelEvent* event) {
  if (_view != nullptr) {
    // With the QML view in place _index is unused, so the event gets only the default handling.
    QWidget::wheelEvent(event);
    return;
  }
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  // One step per event, whatever its size: away from the user goes back in the list.
  _index = wrapped(_index + (delta > 0 ? -1 : 1));
  _refresh_labels();
  event->accept();
}

}  // namespace kestrion
