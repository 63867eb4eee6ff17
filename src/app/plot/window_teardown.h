#pragma once
// Taking a plot window apart safely.
//
// A window's children are deleted by its QWidget base, after the window's own members are gone.
// Deleting a focused field moves the focus, and a field that loses it finishes its edit: its
// signals (editingFinished, valueChanged) would still reach the window's handlers, now on a
// half-destroyed object.

class QObject;

namespace kestrion {

// Cuts every connection from a child of `window` (at any depth) to `window` itself, lambdas
// connected with the window as their context included. For the window's destructor.
void disconnect_children_from(QObject* window);

}  // namespace kestrion
