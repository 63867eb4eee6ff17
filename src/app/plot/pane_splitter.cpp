/*
 * Reserves each pane's axis room first and then splits the remaining height equally, on each
 * resize until a handle is dragged.
 */
#include "app/plot/pane_splitter.h"

#include "app/plot/plot_widget.h"

namespace kestrion {

PaneSplitter::PaneSplitter(QWidget* parent) : QSplitter(Qt::Vertical, parent) {
  // setSizes does not emit this signal, so sharing the height out leaves the flag unset.
  connect(this, &QSplitter::splitterMoved, this, [this] { sized_by_user_ = true; });
}

void PaneSplitter::resizeEvent(QResizeEvent* event) {
  QSplitter::resizeEvent(event);
  if (!sized_by_user_) share_evenly();
}

void PaneSplitter::share_evenly() {
  const int n = count();
  if (n < 2) return;
  QList<int> sizes(n);
  int rooms = 0;
  for (int i = 0; i < n; ++i) {
    const auto* plot = qobject_cast<const PlotWidget*>(widget(i));
    sizes[i] = plot != nullptr ? plot->axes_height() : widget(i)->minimumSizeHint().height();
    rooms += sizes[i];
  }
  const int data = height() - handleWidth() * (n - 1) - rooms;
  if (data <= 0) return;
  // The remainder goes one pixel each to the first panes: 331 pixels over two panes with rooms 20
  // and 50 give 186 and 215.
  for (int i = 0; i < n; ++i) sizes[i] += data / n + (i < data % n ? 1 : 0);
  if (sizes != this->sizes()) setSizes(sizes);
}

}  // namespace kestrion
