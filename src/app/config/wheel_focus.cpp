#include "app/config/wheel_focus.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QEvent>
#include <QWidget>

namespace kestrion {

namespace {

class FocusedWheelFilter : public QObject {
 public:
  explicit FocusedWheelFilter(QWidget* field) : QObject(field), field_(field) {
    field->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::Wheel || field_->hasFocus()) return false;
    // Ignored and filtered: the application hands the wheel on to the field's parent.
    event->ignore();
    return true;
  }

 private:
  QWidget* field_;
};

}  // namespace

void take_wheel_only_when_focused(QWidget* field) {
  // Spin boxes and combo boxes take the focus from the wheel by default, which would let the
  // first turn of the wheel through.
  field->setFocusPolicy(Qt::StrongFocus);
  new FocusedWheelFilter(field);
}

void fields_take_wheel_only_when_focused(QWidget* root) {
  for (auto* spin : root->findChildren<QAbstractSpinBox*>()) take_wheel_only_when_focused(spin);
  for (auto* combo : root->findChildren<QComboBox*>()) take_wheel_only_when_focused(combo);
}

}  // namespace kestrion
