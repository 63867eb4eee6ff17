#pragma once
// The N field: a spin box whose value counts only when Return or Enter is pressed. Typing, the
// arrows and the wheel change the shown value; leaving the field without committing shows the
// committed value again (the window decides which that is).

#include <QSpinBox>

namespace kestrion {

class WindowLengthField : public QSpinBox {
  Q_OBJECT

 public:
  explicit WindowLengthField(QWidget* parent = nullptr);
  // Shows `value` without emitting change signals.
  void show_silently(int value);

 signals:
  // Return or Enter: the text was interpreted and this is the field's value.
  void commit_requested(int value);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool commit_key(QEvent* event);
};

}  // namespace kestrion
