#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

class QLabel;
class QPushButton;
class QToolButton;

namespace kestrion {

// The frameless main window's title bar: application icon (opens the identity window), title,
// minimise and close buttons; dragging it with the left button moves the host window.
class TitleBar : public QWidget {
  Q_OBJECT

 public:
  explicit TitleBar(QWidget* host);

  void set_title(const QString& text);
  QString title() const;

  QToolButton* icon_button() const { return icon_button_; }
  QPushButton* min_button() const { return min_button_; }
  QPushButton* close_button() const { return close_button_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _show_identity();

  QWidget* host_;
  std::optional<QPoint> drag_offset_;
  QToolButton* icon_button_;
  QLabel* title_label_;
  QPushButton* min_button_;
  QPushButton* close_button_;
};

}  // namespace kestrion
