/*
 * Walks all descendants, as findChildren recurses by default, and drops their connections to the
 * window.
 */
#include "app/plot/window_teardown.h"

#include <QObject>

namespace kestrion {

void disconnect_children_from(QObject* window) {
  for (QObject* child : window->findChildren<QObject*>()) {
    QObject::disconnect(child, nullptr, window, nullptr);
  }
}

}  // namespace kestrion
