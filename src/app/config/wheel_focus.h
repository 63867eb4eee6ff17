#pragma once
// Value fields that the mouse wheel changes only on purpose. A spin box or combo box takes the
// wheel only while it has the keyboard focus; otherwise the wheel goes on to the widget around
// it, so rolling the wheel over a scrolling page scrolls the page instead of changing whichever
// field passes under the pointer. A click or Tab gives a field the focus (the wheel does not).

class QWidget;

namespace kestrion {

// For one spin box or combo box.
void take_wheel_only_when_focused(QWidget* field);
// For every spin box and combo box inside `root`.
void fields_take_wheel_only_when_focused(QWidget* root);

}  // namespace kestrion
