/*
 * Paints a fixed-size check box whose third state is a flag kept beside the button's own checked
 * state. A click flips only the button's state, so a partial flag stays on until setCheckState or
 * setChecked is called.
 */
#include "app/select/visible_check_box.h"

#include <QPainter>
#include <QPainterPath>

namespace kestrion {

namespace {

constexpr int BOX_SIDE = 30;

}  // namespace

VisibleCheckBox::VisibleCheckBox(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setFixedSize(BOX_SIDE, BOX_SIDE);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_StyledBackground, true);
}

Qt::CheckState VisibleCheckBox::checkState() const {
  if (_partial) return Qt::PartiallyChecked;
  return isChecked() ? Qt::Checked : Qt::Unchecked;
}

void VisibleCheckBox::setCheckState(Qt::CheckState state) {
  // Partial is stored as flag on and button unchecked. The explicit update is needed because going
  // from unchecked to partial leaves the button's state unchanged, so the base call alone would
  // not repaint.
  _partial = state == Qt::PartiallyChecked;
  QAbstractButton::setChecked(state == Qt::Checked);
  update();
}

void VisibleCheckBox::setChecked(bool checked) {
  _partial = false;
  QAbstractButton::setChecked(checked);
  update();
}

QSize VisibleCheckBox::sizeHint() const { return {BOX_SIDE, BOX_SIDE}; }

void VisibleCheckBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);

  const Qt::CheckState state = checkState();
  const QColor& fill = state == Qt::Checked            ? _BOX_CHECKED
                       : state == Qt::PartiallyChecked ? _BOX_PARTIAL
                                                       : _BOX_EMPTY;
  painter.setPen(QPen(_BOX_BORDER, 2.4));
  painter.setBrush(fill);
  // The 2.4 wide outline reaches 1.2 beyond the square, from 1.8 to 28.2, and so fits the 30 pixel
  // widget unclipped.
  painter.drawRoundedRect(QRectF(3, 3, 24, 24), 5, 5);

  painter.setBrush(Qt::NoBrush);
  if (state == Qt::Checked) {
    painter.setPen(QPen(_BOX_MARK, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPainterPath tick(QPointF(9, 16));
    tick.lineTo(13.5, 21);
    tick.lineTo(22.5, 9.5);
    painter.drawPath(tick);
  } else if (state == Qt::PartiallyChecked) {
    painter.setPen(QPen(_BOX_MARK, 3.0, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(9, 15), QPointF(21, 15));
  }
}

}  // namespace kestrion
