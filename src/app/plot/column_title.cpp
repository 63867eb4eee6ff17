#include "app/plot/column_title.h"

#include <QPainter>
#include <algorithm>

#include "app/plot/plot_widget.h"

namespace kestrion {
namespace {

// Room around the text for glyphs reaching past their line.
constexpr int TEXT_MARGIN = 2;

}  // namespace

ColumnTitle::ColumnTitle(const std::vector<PlotWidget*>& column, QWidget* host) : QWidget(host) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  hide();
  for (PlotWidget* plot : column) {
    plots_.emplace_back(plot);
    connect(plot, &QCustomPlot::afterLayout, this, &ColumnTitle::follow_plots);
  }
}

void ColumnTitle::follow_plots() {
  std::vector<PlotWidget*> alive;
  for (const QPointer<PlotWidget>& plot : plots_) {
    if (plot) alive.push_back(plot.data());
  }
  if (alive.size() < 2 || parentWidget() == nullptr) return;
  const QCPAxis* first_axis = alive.front()->yAxis;
  const QString title = first_axis->label();
  // One title stands for several only when they are the same; it is wanted as soon as one pane
  // cannot hold its own.
  bool same = !title.isEmpty();
  bool too_short = false;
  const int length = QFontMetrics(first_axis->labelFont()).horizontalAdvance(title);
  for (const PlotWidget* plot : alive) {
    same = same && plot->yAxis->label() == title;
    too_short = too_short || plot->axisRect()->height() < length;
  }
  const bool shared = same && too_short;
  if (shared != shared_) {
    shared_ = shared;
    for (PlotWidget* plot : alive) plot->set_left_title_drawn(!shared);
    setVisible(shared);
    if (shared) raise();
  }
  if (!shared) return;
  // The room of the panes' titles: at the left edge of the (common) margin, from the top of the
  // first data area to the bottom of the last.
  QWidget* host = parentWidget();
  const int line = QFontMetrics(first_axis->labelFont()).height();
  const QPoint top = alive.front()->mapTo(host, alive.front()->axisRect()->topLeft());
  const QPoint bottom = alive.back()->mapTo(host, alive.back()->axisRect()->bottomLeft());
  const int left = alive.front()->mapTo(host, QPoint(0, 0)).x() + first_axis->padding();
  const QRect area(left - TEXT_MARGIN, top.y(), line + 2 * TEXT_MARGIN, bottom.y() - top.y() + 1);
  // Repainting a pane repaints what lies over it, this title included: only a move needs one.
  if (geometry() != area) setGeometry(area);
}

void ColumnTitle::paintEvent(QPaintEvent* /*event*/) {
  const PlotWidget* first = nullptr;
  for (const QPointer<PlotWidget>& plot : plots_) {
    if (plot) {
      first = plot.data();
      break;
    }
  }
  if (first == nullptr) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setFont(first->yAxis->labelFont());
  painter.setPen(first->yAxis->labelColor());
  // Read upwards, as the panes' own titles are.
  painter.translate(TEXT_MARGIN, height());
  painter.rotate(-90);
  painter.drawText(QRect(0, 0, height(), width() - 2 * TEXT_MARGIN),
                   Qt::AlignCenter | Qt::TextDontClip, first->yAxis->label());
}

void link_plot_column(const std::vector<PlotWidget*>& column, QWidget* host) {
  align_side_margins(column);
  if (column.size() > 1) new ColumnTitle(column, host);
}

}  // namespace kestrion
