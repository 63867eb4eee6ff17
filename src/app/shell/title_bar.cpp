/*
 * Stands in for the native caption of a frameless host window. The two push buttons act on the
 * host directly, while the icon goes through the host's meta-object, so the bar needs to know
 * nothing of the host's class. Dragging is spread over three mouse handlers that share
 * drag_offset_: a left press sets it, moves apply it and a release clears it.
 */
#include "app/shell/title_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include "app/icons/icons.h"

namespace kestrion {

TitleBar::TitleBar(QWidget* host) : QWidget(host), host_(host) {
  setObjectName("titleBar");
  setFixedHeight(36);
  // Paint the style sheet's background on this plain widget too.
  setAttribute(Qt::WA_StyledBackground, true);

  icon_button_ = new QToolButton(this);
  icon_button_->setObjectName("titleAppIcon");
  icon_button_->setIcon(app_icon());
  icon_button_->setIconSize(QSize(24, 24));
  icon_button_->setFixedSize(28, 28);
  icon_button_->setAutoRaise(true);
  icon_button_->setCursor(Qt::PointingHandCursor);
  icon_button_->setToolTip("About Kestrion");
  connect(icon_button_, &QToolButton::clicked, this, [this] { _show_identity(); });

  title_label_ = new QLabel("Kestrion", this);
  title_label_->setObjectName("titleLabel");
  // Expanding gives the label the spare width, which keeps the buttons at the right edge. A
  // plain-text label ignores presses, so they reach the bar and dragging by the title works.
  title_label_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  min_button_ = new QPushButton(QString::fromUtf8("\u2212"), this);
  min_button_->setObjectName("titleMinButton");
  min_button_->setFixedSize(36, 26);
  min_button_->setCursor(Qt::PointingHandCursor);
  min_button_->setToolTip("Minimize");
  connect(min_button_, &QPushButton::clicked, this, [this] { host_->showMinimized(); });

  close_button_ = new QPushButton(QString::fromUtf8("\u00d7"), this);
  close_button_->setObjectName("titleCloseButton");
  close_button_->setFixedSize(36, 26);
  close_button_->setCursor(Qt::PointingHandCursor);
  close_button_->setToolTip("Close");
  connect(close_button_, &QPushButton::clicked, this, [this] { host_->close(); });

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(8, 2, 4, 2);
  layout->setSpacing(6);
  layout->addWidget(icon_button_);
  layout->addWidget(title_label_);
  layout->addWidget(min_button_);
  layout->addWidget(close_button_);
}

void TitleBar::set_title(const QString& text) { title_label_->setText(text); }

QString TitleBar::title() const { return title_label_->text(); }

void TitleBar::_show_identity() {
  // Hosts that offer an identity window declare it as an invokable slot.
  const QMetaObject* meta = host_->metaObject();
  // The lookup needs the full signature with parentheses, the call below only the bare name.
  // Without this check, a host lacking the slot would cause a runtime warning on each click.
  if (meta->indexOfMethod("show_app_identity()") >= 0) {
    QMetaObject::invokeMethod(host_, "show_app_identity");
  }
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    // Distance from the window's corner to the cursor, kept constant while dragging. With the
    // window at (100, 50), a press at (130, 60) stores (30, 10), and moving to (200, 90) puts the
    // window at (170, 80).
    drag_offset_ = event->globalPosition().toPoint() - host_->frameGeometry().topLeft();
    event->accept();
    return;
  }
  QWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event) {
  if ((event->buttons() & Qt::LeftButton) && drag_offset_) {
    host_->move(event->globalPosition().toPoint() - *drag_offset_);
    event->accept();
    return;
  }
  QWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing any button ends the drag; the next left press starts a new one.
  drag_offset_.reset();
  QWidget::mouseReleaseEvent(event);
}

}  // namespace kestrion
