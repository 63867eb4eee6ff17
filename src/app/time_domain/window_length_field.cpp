/*
 * Lets the user edit N freely but emits commit_requested only once commit_key sees Return or
 * Enter. Both keyPressEvent and the event filter on the inner line edit go through commit_key, and
 * a key it takes is not passed on to the base class.
 */
#include "app/time_domain/window_length_field.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalBlocker>

#include "app/plot/navigation/window_navigation.h"

namespace kestrion {

WindowLengthField::WindowLengthField(QWidget* parent) : QSpinBox(parent) {
  setRange(static_cast<int>(nav::MIN_WINDOW_LENGTH), static_cast<int>(nav::MAX_WINDOW_LENGTH));
  setKeyboardTracking(false);
  lineEdit()->installEventFilter(this);
}

void WindowLengthField::show_silently(int value) {
  const QSignalBlocker block(this);
  setValue(value);
}

bool WindowLengthField::commit_key(QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Keyboard tracking is off, so the typed text must be parsed before value() is read.
  interpretText();
  emit commit_requested(value());
  event->accept();
  return true;  // goes no further: no editingFinished, no default button
}

void WindowLengthField::keyPressEvent(QKeyEvent* event) {
  if (!commit_key(event)) QSpinBox::keyPressEvent(event);
}

bool WindowLengthField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lineEdit() && commit_key(event)) return true;
  return QSpinBox::eventFilter(watched, event);
}

}  // namespace kestrion
