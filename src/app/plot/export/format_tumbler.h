#pragma once
// The image format chosen for a plot export: the value object that QML reads and writes, and the
// small tumbler widget of the save cluster that shows it, as a QML view when the document loads
// or as three stacked labels otherwise.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>

class QLabel;
class QQuickWidget;
class QWheelEvent;

namespace kestrion {

// The offered formats, in tumbler order.
const QStringList& SAVE_FORMATS();
// The QML tumbler document under the resources folder.
QString _QML_FILE();

// Upper case, with "JPEG" read as "JPG". The result may still be outside SAVE_FORMATS.
QString normalize_save_format(const QString& fmt);

// The chosen format, published to the QML view as the context property "saveFormat".
class PlotSaveFormat : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString format READ format WRITE set_format NOTIFY formatChanged)

 public:
  explicit PlotSaveFormat(QObject* parent = nullptr);

  QString format() const { return _format; }
  // Stores the normalised value and emits formatChanged; values outside SAVE_FORMATS and the
  // current value are ignored.
  void set_format(const QString& value);

 signals:
  void formatChanged(const QString& format);

 private:
  QString _format = QStringLiteral("PNG");
};

inline constexpr int TUMBLER_WIDTH = 56;
inline constexpr int TUMBLER_HEIGHT = 64;

class FormatTumbler : public QWidget {
  Q_OBJECT

 public:
  // `qml_file` is the tumbler document; when it is missing or fails to load, the labels are used.
  explicit FormatTumbler(QWidget* parent = nullptr, const QString& qml_file = _QML_FILE());

  QString current_format() const { return _save_format->format(); }
  PlotSaveFormat* save_format() const { return _save_format; }
  // The QML view, or nullptr when the fallback labels are shown.
  QQuickWidget* qml_view() const { return _view; }
  // The fallback's labels from top to bottom; nullptrs while the QML view is in use.
  const std::array<QLabel*, 3>& labels() const { return _labels; }

 protected:
  void wheelEvent(QWheelEvent* event) override;

 private:
  bool _try_qml_view(const QString& qml_file);
  void _build_fallback();
  void _refresh_labels();

  PlotSaveFormat* _save_format;
  QQuickWidget* _view = nullptr;
  std::array<QLabel*, 3> _labels{};
  int _index = 1;  // "PNG"
};

}  // namespace kestrion
