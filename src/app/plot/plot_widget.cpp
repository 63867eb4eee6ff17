#include "app/plot/plot_widget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>
#include <cmath>

#include "app/plot/legend_entry.h"
#include "app/plot/plot_axes.h"
#include "app/plot/plot_grid.h"
#include "app/plot/sample_series.h"
#include "app/plot/spaced_ticker.h"

namespace kestrion {

namespace {

// How much of the plot's background the legend's fill lets through none of.
constexpr double LEGEND_FILL_OPACITY = 0.8;
// The toolkit's room between an axis's outermost part and the widget's edge, and the least room
// an axis that shows only its line keeps (the line is drawn in it).
constexpr int AXIS_PADDING = 5;
constexpr int FRAME_PADDING = 1;

}  // namespace

VerticalRegion::VerticalRegion(QCustomPlot* plot, QCPLayer* layer) : QCPItemRect(plot) {
  setLayer(layer);
  setSelectable(false);
  setClipToAxisRect(true);
  // x in data coordinates, y over the whole height of the data area.
  topLeft->setTypeX(QCPItemPosition::ptPlotCoords);
  topLeft->setTypeY(QCPItemPosition::ptAxisRectRatio);
  bottomRight->setTypeX(QCPItemPosition::ptPlotCoords);
  bottomRight->setTypeY(QCPItemPosition::ptAxisRectRatio);
  topLeft->setCoords(0.0, 0.0);
  bottomRight->setCoords(0.0, 1.0);
}

void VerticalRegion::set_region(double lo, double hi) {
  topLeft->setCoords(lo, 0.0);
  bottomRight->setCoords(hi, 1.0);
}

QCPRange VerticalRegion::region() const {
  return {topLeft->coords().x(), bottomRight->coords().x()};
}

PlotWidget::PlotWidget(QWidget* parent, PlotViewBox* view_box) : QCustomPlot(parent) {
  // Labels are cached as pixmaps; the x range changes on every step.
  setPlottingHints(QCP::phCacheLabels);
  setInteractions({});
  // Curves get their legend entry from add_curve (a LegendEntry), markers none.
  setAutoAddPlottableToLegend(false);
  xAxis2->setVisible(true);
  yAxis2->setVisible(true);
  // The top and right axes only close the frame.
  for (QCPAxis* a : {xAxis2, yAxis2}) {
    a->setTickLabels(false);
    a->setTicks(false);
  }
  for (QCPAxis* a : {xAxis, yAxis}) {
    a->setSubTicks(false);
    a->setTicker(QSharedPointer<QCPAxisTicker>(new SpacedTicker(a)));
    a->setNumberFormat(QStringLiteral("g"));  // the ticker writes the raised powers
  }
  // The data area may get as short as the window needs (see minimumSizeHint).
  axisRect()->setMinimumSize(1, 1);
  xAxis2->setSubTicks(false);
  yAxis2->setSubTicks(false);
  legend->setVisible(false);
  axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
  axisRect()->insetLayout()->setMargins(QMargins(8, 8, 8, 8));
  legend->setBorderPen(Qt::NoPen);
  // A compact box: one name fits the data area of a short pane below the 8-pixel offset.
  legend->setMargins(QMargins(6, 2, 6, 2));
  legend->setIconSize(32, 14);
  // The top axis only closes the frame: no room above its line.
  xAxis2->setPadding(FRAME_PADDING);
  addLayer(QStringLiteral("regions"), layer(QStringLiteral("main")), QCustomPlot::limAbove);
  regions_layer_ = layer(QStringLiteral("regions"));
  // Where it can, PlotAxes draws the axes, on a layer of its own above the toolkit's.
  axes_layer_ = layer(QStringLiteral("axes"));
  addLayer(QStringLiteral("own axes"), axes_layer_, QCustomPlot::limAbove);
  plot_axes_ = new PlotAxes(this, layer(QStringLiteral("own axes")), axisRect());
  // The grid is drawn by PlotGrid; the toolkit's own grids stay hidden.
  grid_ = new PlotGrid(this, xAxis, yAxis);
  for (QCPAxis* a : {xAxis, yAxis, xAxis2, yAxis2}) a->grid()->setVisible(false);
  // Every paint fills the whole widget and draws it afresh: the layer buffers the toolkit's
  // constructor replotted into are never painted from (a replot() would make them again).
  setAttribute(Qt::WA_OpaquePaintEvent);
  mPaintBuffers.clear();
  set_view_box(view_box ? view_box : new PlotViewBox);
}

PlotWidget::~PlotWidget() = default;

void PlotWidget::set_view_box(PlotViewBox* view_box) {
  if (view_box_ == view_box) return;
  if (view_box_) view_box_->deleteLater();
  view_box_ = view_box;
  view_box_->attach(this);
}

QCPAxis* PlotWidget::axis(QCPAxis::AxisType side) const { return axisRect()->axis(side); }

void PlotWidget::set_axis_label(QCPAxis::AxisType side, const QString& text) {
  axis(side)->setLabel(text);
}

QString PlotWidget::axis_label(QCPAxis::AxisType side) const { return axis(side)->label(); }

void PlotWidget::set_axes_color(const QColor& color) {
  for (QCPAxis* a : axisRect()->axes()) {
    QPen pen(color, 1);
    a->setBasePen(pen);
    a->setTickPen(pen);
    a->setSubTickPen(pen);
    a->setTickLabelColor(color);
    a->setLabelColor(color);
  }
}

void PlotWidget::set_background_color(const QColor& color) {
  // The paint fills the whole widget with the plot's background; the data area needs no fill of
  // its own on top.
  setBackground(color);
  axisRect()->setBackground(Qt::NoBrush);
}

void PlotWidget::set_grid(bool visible, double alpha) {
  QColor c = xAxis->tickLabelColor();
  c.setAlphaF(std::clamp(alpha, 0.0, 1.0));
  grid_->setPen(QPen(c, 1, Qt::SolidLine));
  grid_->setVisible(visible);
}

bool PlotWidget::grid_visible() const { return grid_->visible(); }

void PlotWidget::set_legend_visible(bool visible) { legend->setVisible(visible); }
bool PlotWidget::legend_visible() const { return legend->visible(); }

void PlotWidget::set_legend_text_color(const QColor& color) {
  legend->setTextColor(color);
  for (int i = 0; i < legend->itemCount(); ++i) {
    if (auto* item = qobject_cast<QCPAbstractLegendItem*>(legend->item(i))) {
      if (auto* pl = dynamic_cast<QCPPlottableLegendItem*>(item)) pl->setTextColor(color);
    }
  }
}

TraceCurve* PlotWidget::add_curve(const QPen& pen, const QString& legend_text) {
  auto* curve = new TraceCurve(xAxis, yAxis);
  curve->setPen(pen);
  curve->setName(legend_text);
  legend->addItem(new LegendEntry(legend, curve));
  return curve;
}

ScatterMarkers* PlotWidget::add_markers(double size, const QBrush& brush, const QPen& pen) {
  auto* markers = new ScatterMarkers(xAxis, yAxis);
  markers->set_size(size);
  markers->setBrush(brush);
  markers->setPen(pen);
  return markers;
}

VerticalRegion* PlotWidget::add_region(double lo, double hi, const QBrush& brush, const QPen& pen) {
  auto* region = new VerticalRegion(this, regions_layer_);
  region->setBrush(brush);
  region->setPen(pen);
  region->set_region(lo, hi);
  return region;
}

void PlotWidget::link_x_to(PlotWidget* master) {
  connect(master->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), xAxis,
          qOverload<const QCPRange&>(&QCPAxis::setRange));
  xAxis->setRange(master->xAxis->range());
}

void align_side_margins(const std::vector<PlotWidget*>& column) {
  if (column.size() < 2) return;
  struct Shared {
    QList<QPointer<PlotWidget>> plots;
    int left = 0;
    int right = 0;
  };
  auto shared = std::make_shared<Shared>();
  for (PlotWidget* plot : column) {
    shared->plots.append(plot);
    // Stacked plots take no minimum room above and below their data: a window of many of them
    // must fit the screen, and so must their minimum sizes before the first layout.
    plot->axisRect()->setMinimumMargins(QMargins(0, 0, 0, 0));
    plot->updateGeometry();
  }
  for (PlotWidget* plot : column) {
    QObject::connect(plot, &QCustomPlot::afterLayout, plot, [shared, plot] {
      const QMargins m = plot->axisRect()->margins();
      if (m.left() <= shared->left && m.right() <= shared->right) return;
      shared->left = std::max(shared->left, m.left());
      shared->right = std::max(shared->right, m.right());
      for (const QPointer<PlotWidget>& other : shared->plots) {
        if (other.isNull()) continue;
        other->axisRect()->setMinimumMargins(QMargins(shared->left, 0, shared->right, 0));
        if (other != plot) other->update();
      }
    });
  }
}

void PlotWidget::set_antialiased(bool on) {
  setAntialiasedElements(on ? QCP::aePlottables : QCP::aeNone);
  setNotAntialiasedElements(on ? QCP::aeNone : QCP::aePlottables);
}

void PlotWidget::set_x_range(double lo, double hi) { xAxis->setRange(lo, hi); }

void PlotWidget::set_y_range(double lo, double hi, bool padding) {
  auto_y_ = false;
  const double pad = padding ? 0.02 * (hi - lo) : 0.0;
  yAxis->setRange(lo - pad, hi + pad);
  yAxis2->setRange(yAxis->range());
}

void PlotWidget::set_auto_y(bool on) { auto_y_ = on; }

void PlotWidget::fit_y() {
  bool any = false;
  QCPRange range;
  for (int i = 0; i < plottableCount(); ++i) {
    auto* series = dynamic_cast<SampleSeries*>(plottable(i));
    if (!series || !series->visible()) continue;
    bool found = false;
    const QCPRange r = series->value_extent(found);
    if (!found) continue;
    range = any ? QCPRange(std::min(range.lower, r.lower), std::max(range.upper, r.upper)) : r;
    any = true;
  }
  if (!any) return;
  double pad = 0.02 * range.size();
  if (pad == 0.0) pad = range.lower == 0.0 ? 0.5 : 0.05 * std::abs(range.lower);
  yAxis->setRange(range.lower - pad, range.upper + pad);
}

void PlotWidget::redraw() {
  if (auto_y_) fit_y();
  yAxis2->setRange(yAxis->range());
  xAxis2->setRange(xAxis->range());
  update();
}

void PlotWidget::redraw_now() {
  if (auto_y_) fit_y();
  yAxis2->setRange(yAxis->range());
  xAxis2->setRange(xAxis->range());
  repaint();
}

void PlotWidget::paint_into(QPaintDevice* device, const QSize& size) {
  QCPPainter painter(device);
  toPainter(&painter, size.width(), size.height());
}

void PlotWidget::set_bottom_tick_labels_optional(bool optional) {
  bottom_tick_labels_optional_ = optional;
  updateGeometry();
  update();
}

bool PlotWidget::bottom_tick_labels_shown() const { return xAxis->tickLabels(); }

void PlotWidget::set_left_title_drawn(bool drawn) {
  if (left_title_drawn_ == drawn) return;
  left_title_drawn_ = drawn;
  plot_axes_->set_left_title_drawn(drawn);
  update();
}

int PlotWidget::axis_room(const QCPAxis* axis, bool with_tick_labels) const {
  if (!axis->visible()) return 0;
  int room = axis->offset() + (with_tick_labels ? axis->padding() : FRAME_PADDING);
  if (axis->ticks()) room += std::max(0, axis->tickLengthOut());
  if (with_tick_labels && axis->ticks() && axis->tickLabels()) {
    room += axis->tickLabelPadding() + QFontMetrics(axis->tickLabelFont()).height();
  }
  if (!axis->label().isEmpty()) {
    room += axis->labelPadding() + QFontMetrics(axis->labelFont()).height();
  }
  return room;
}

// The least data area a plot keeps, and the height below which optional bottom tick labels give
// way (in lines of the tick labels' font).
constexpr int MIN_DATA_HEIGHT = 8;
constexpr int SHORT_PLOT_LINES = 6;

int PlotWidget::axes_height() const {
  const QMargins least = axisRect()->minimumMargins();
  const int top = std::max(least.top(), axis_room(xAxis2, true));
  const int bottom = std::max(least.bottom(), axis_room(xAxis, !bottom_tick_labels_optional_));
  return top + bottom;
}

QSize PlotWidget::minimumSizeHint() const {
  return {QCustomPlot::minimumSizeHint().width(), axes_height() + MIN_DATA_HEIGHT};
}

QSize PlotWidget::sizeHint() const { return minimumSizeHint(); }

void PlotWidget::paintEvent(QPaintEvent* /*event*/) {
  // The plot is drawn straight into whatever the widget paints on (the window's backing store,
  // an export image or an SVG generator): no layer buffer is cleared, drawn and then copied.
  QCPPainter painter(this);
  if (!painter.isActive()) return;
  if (painter.paintEngine()->type() != QPaintEngine::Raster) {
    // Vector output: lines stay lines and text stays text, not cached label images.
    painter.setModes(QCPPainter::pmVectorized | QCPPainter::pmNoCaching);
  }
  if (mBackgroundBrush.style() != Qt::NoBrush) painter.fillRect(rect(), mBackgroundBrush);
  draw(&painter);
}

void PlotWidget::draw(QCPPainter* painter) {
  if (bottom_tick_labels_optional_) {
    const bool tall = height() >= SHORT_PLOT_LINES * QFontMetrics(xAxis->tickLabelFont()).height();
    if (xAxis->tickLabels() != tall) {
      xAxis->setTickLabels(tall);
      xAxis->setPadding(tall ? AXIS_PADDING : FRAME_PADDING);
    }
  }
  // The legend's fill: the plot's background, partly transparent, whatever colours are in use.
  QColor fill = mBackgroundBrush.color();
  fill.setAlphaF(LEGEND_FILL_OPACITY);
  if (legend->brush().color() != fill) legend->setBrush(fill);
  // Either this layer's axes or the toolkit's, whichever draws on this painter.
  const bool own_axes = plot_axes_->draws_with(*painter);
  axes_layer_->setVisible(!own_axes);
  plot_axes_->setVisible(own_axes);
  // The tickers space the ticks for the data area of the last layout. After a resize (and before
  // the first layout) that is not this paint's: one layout first gives them the size it has.
  if (viewport().size() != laid_out_size_) {
    updateLayout();
    laid_out_size_ = viewport().size();
  }
  const QSize ticked_for = axisRect()->rect().size();
  if (own_axes || left_title_drawn_) {
    QCustomPlot::draw(painter);
  } else {
    // The toolkit's axis draws its title whenever it has one, and the title keeps its room: it is
    // drawn in no colour.
    const QColor title_color = yAxis->labelColor();
    yAxis->setLabelColor(Qt::transparent);
    QCustomPlot::draw(painter);
    yAxis->setLabelColor(title_color);
  }
  // The margins changed the data area since (tick labels shown or left out, a title, another
  // plot's margin): the ticks follow at the next paint. A few rounds at most: the ticks change
  // the margins only through the labels' widths.
  if (axisRect()->rect().size() == ticked_for) {
    relayouts_ = 0;
  } else if (relayouts_ < 2) {
    ++relayouts_;
    update();
  }
}

void PlotWidget::resizeEvent(QResizeEvent* /*event*/) {
  // The toolkit would replot into its layer buffers here, which this widget does not paint from.
  setViewport(rect());
  update();
}

DragAxis PlotWidget::axis_at(QPointF pos) const {
  const QRect r = axisRect()->rect();
  if (pos.x() < r.left()) return DragAxis::Left;
  if (pos.x() > r.right()) return DragAxis::Right;
  if (pos.y() > r.bottom()) return DragAxis::Bottom;
  if (pos.y() < r.top()) return DragAxis::Top;
  return DragAxis::None;
}

void PlotWidget::send_drag(QPointF pos, bool start, bool finish) {
  DragEvent event;
  event.button = drag_button_;
  event.is_start = start;
  event.is_finish = finish;
  event.button_down_pos = press_pos_;
  event.pos = pos;
  view_box_->mouseDragEvent(event, drag_axis_);
}

void PlotWidget::mousePressEvent(QMouseEvent* event) {
  if (drag_button_ != Qt::NoButton) return;  // a second button during a drag
  drag_button_ = event->button();
  press_pos_ = event->position();
  drag_axis_ = axis_at(press_pos_);
  dragging_ = false;
  event->accept();
}

void PlotWidget::mouseMoveEvent(QMouseEvent* event) {
  if (drag_button_ == Qt::NoButton) return;
  const QPointF pos = event->position();
  if (!dragging_) {
    if ((pos - press_pos_).manhattanLength() < QApplication::startDragDistance()) return;
    dragging_ = true;
    send_drag(pos, true, false);
  }
  send_drag(pos, false, false);
  event->accept();
}

void PlotWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != drag_button_) return;
  if (dragging_) send_drag(event->position(), false, true);
  drag_button_ = Qt::NoButton;
  dragging_ = false;
  event->accept();
}

void PlotWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void PlotWidget::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps != 0.0 && axis_at(event->position()) != DragAxis::Bottom) {
    view_box_->wheel_steps(steps, event->position());
  }
  event->accept();
}

}  // namespace kestrion
