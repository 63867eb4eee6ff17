#pragma once
// One left-axis title for a column of plots stacked one above another (the panes of a stack, the
// same plot of every row), drawn beside them over the whole column when the panes have grown too
// short for their own.
//
// A title longer than its pane is tall would be cut at both ends ("mplitud"). The panes keep the
// room of their titles, so their axes stay where they are, and stop drawing them; this widget,
// laid over the window's plot area without taking part in its layout, draws the title once in
// that room, centred on the column, in the panes' title font and colour (the export's paper
// colours included).

#include <QPointer>
#include <QWidget>
#include <vector>

namespace kestrion {

class PlotWidget;

class ColumnTitle : public QWidget {
  Q_OBJECT

 public:
  // Over `host`, an ancestor of every plot of `column` (top to bottom).
  ColumnTitle(const std::vector<PlotWidget*>& column, QWidget* host);

  // Whether it stands for the plots' own titles now.
  bool shared() const { return shared_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // After a plot's layout: share the title or not, and follow the column's place.
  void follow_plots();

  std::vector<QPointer<PlotWidget>> plots_;
  bool shared_ = false;
};

// Lines up the side margins of the plots of `column` (see align_side_margins) and gives them a
// ColumnTitle over `host`.
void link_plot_column(const std::vector<PlotWidget*>& column, QWidget* host);

}  // namespace kestrion
