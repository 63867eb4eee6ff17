/*
 * Paints the axes of one axis rect into the painter's image: lines and ticks are blended as
 * pixels, and texts are copied from cached images. PlotWidget::draw calls draws_with first and
 * shows either this object or the toolkit's axes layer, so each paint gets one set of axes. The
 * layout comes before draw, since draw_axis reads the tick positions and labels the axes have
 * already worked out. Each side keeps its own AxisTexts in texts_, which draw_axis checks against
 * the axis's current settings before reusing an image.
 */
#include "app/plot/plot_axes.h"

#include <algorithm>
#include <optional>

#include "app/plot/raster_target.h"

namespace kestrion {

namespace {

// Room around a title's box for glyphs reaching past it.
constexpr int TITLE_MARGIN = 2;

// No pen counts as thin because blend_pen_line then draws nothing.
bool thin_pen(const QPen& pen) { return pen.style() == Qt::NoPen || one_pixel_pen(pen); }

// A frame line or tick in the pen's colour; none for no pen.
void blend_pen_line(const RasterTarget& target, QPointF a, QPointF b, const QPen& pen) {
  if (pen.style() != Qt::NoPen) blend_line(target, a, b, pen.color());
}

}  // namespace

PlotAxes::PlotAxes(QCustomPlot* plot, QCPLayer* layer, QCPAxisRect* rect)
    : QCPLayerable(plot, QString(), rect), rect_(rect) {
  // The base class got an empty layer name, which puts the object on the plot's current layer;
  // this moves it to the wanted one.
  setLayer(layer);
  setAntialiased(false);
}

void PlotAxes::applyDefaultAntialiasingHint(QCPPainter* painter) const {
  applyAntialiasingHint(painter, mAntialiased, QCP::aeAxes);
}

bool PlotAxes::supports(const QCPAxis* axis) const {
  // draw skips hidden axes, so their settings cannot matter.
  if (!axis->visible()) return true;
  // The toolkit's own raised powers ('b') are two texts placed by its measurements; the plot
  // widget's ticker writes powers into the label itself and its axes use the plain format.
  const QString format = axis->numberFormat();
  // The size test guards at(1): "gb" has 'b' there and is declined, while "g" has no second
  // character and passes.
  const bool raised_powers = format.size() > 1 && format.at(1) == QLatin1Char('b');
  return !raised_powers && axis->scaleType() == QCPAxis::stLinear &&
         qFuzzyIsNull(axis->tickLabelRotation()) && axis->tickLabelSide() == QCPAxis::lsOutside &&
         !axis->subTicks() && axis->lowerEnding().style() == QCPLineEnding::esNone &&
         axis->upperEnding().style() == QCPLineEnding::esNone &&
         axis->selectedParts() == QCPAxis::spNone && thin_pen(axis->basePen()) &&
         thin_pen(axis->tickPen()) && !format.isEmpty();
}

bool PlotAxes::draws_with(const QCPPainter& painter) const {
  // Both modes rule out cached pixel images, which is how every text here is drawn.
  if (painter.modes().testFlag(QCPPainter::pmNoCaching) ||
      painter.modes().testFlag(QCPPainter::pmVectorized) || !raster_target(painter)) {
    return false;
  }
  const QList<QCPAxis*> axes = rect_->axes();
  // One unsupported axis hands all of them to the toolkit, because the caller switches whole
  // layers and not single axes.
  return std::all_of(axes.cbegin(), axes.cend(), [this](QCPAxis* a) { return supports(a); });
}

void PlotAxes::draw(QCPPainter* painter) {
  const std::optional<RasterTarget> target = raster_target(*painter);
  if (!target) return;
  const QCPAxis::AxisType types[4] = {QCPAxis::atLeft, QCPAxis::atRight, QCPAxis::atTop,
                                      QCPAxis::atBottom};
  for (int i = 0; i < 4; ++i) {
    // The toolkit returns null for a side without an axis, so the count is checked before the
    // pointer is used.
    if (rect_->axisCount(types[i]) == 0) continue;
    QCPAxis* axis = rect_->axis(types[i]);
    // The slot follows the order of types, so a side finds its own texts again at the next draw.
    if (axis->visible()) draw_axis(painter, *target, axis, texts_[i]);
  }
}

// The text alone is the key, so draw_axis must drop stale entries before calling this. The
// returned reference holds only until the next call, which may clear or regrow the hash.
const PlotAxes::TextImage& PlotAxes::tick_label(AxisTexts& texts, const QCPAxis* axis,
                                                const QString& text, qreal scale) {
  auto found = texts.tick_labels.find(text);
  if (found != texts.tick_labels.end()) return *found;
  if (texts.tick_labels.size() > 256) texts.tick_labels.clear();  // a long slide through values
  // Measured and drawn as the toolkit's axis draws its tick labels: the font a twentieth of a
  // point larger (exact point sizes make its measurements oscillate).
  QFont font = axis->tickLabelFont();
  // A font sized in pixels reports a point size of -1 and stays as it is; 9 points become 9.05.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() + 0.05);
  TextImage label;
  label.size =
      QFontMetrics(font).boundingRect(0, 0, 0, 0, Qt::TextDontClip | Qt::AlignHCenter, text).size();
  label.image = transparent_image(label.size, scale);
  {
    // The inner block ends the painter before the image it draws on is moved into the hash.
    QCPPainter text_painter(&label.image);
    text_painter.setPen(QPen(axis->tickLabelColor()));
    text_painter.setFont(font);
    text_painter.drawText(0, 0, label.size.width(), label.size.height(),
                          Qt::TextDontClip | Qt::AlignHCenter, text);
  }
  return *texts.tick_labels.insert(text, std::move(label));
}

void PlotAxes::draw_axis(QCPPainter* painter, const RasterTarget& target, QCPAxis* axis,
                         AxisTexts& texts) {
  // Placed as the toolkit's axis places its parts, pixel for pixel.
  const QCPAxis::AxisType type = axis->axisType();
  const QRect rect = rect_->rect();
  const int offset = axis->offset();
  QPoint origin;
  // The origin is the bottom or left end of the axis line, moved away from the data area by the
  // axis's offset.
  switch (type) {
    case QCPAxis::atLeft:
      origin = rect.bottomLeft() + QPoint(-offset, 0);
      break;
    case QCPAxis::atRight:
      origin = rect.bottomRight() + QPoint(offset, 0);
      break;
    case QCPAxis::atTop:
      origin = rect.topLeft() + QPoint(0, -offset);
      break;
    case QCPAxis::atBottom:
      origin = rect.bottomLeft() + QPoint(0, offset);
      break;
  }
  // The top and right lines lie just outside the rectangle.
  const double x_cor = type == QCPAxis::atRight ? 1.0 : 0.0;
  const double y_cor = type == QCPAxis::atTop ? -1.0 : 0.0;
  const bool horizontal = axis->orientation() == Qt::Horizontal;
  const QPointF start = QPointF(origin) + QPointF(x_cor, y_cor);
  blend_pen_line(target, start,
                 start + (horizontal ? QPointF(rect.width(), 0) : QPointF(0, -rect.height())),
                 axis->basePen());

  // Without ticks the vector is empty, which leaves out the tick labels below as well.
  const QVector<double> ticks = axis->ticks() ? axis->tickVector() : QVector<double>();
  const int in = axis->tickLengthIn(), out = axis->tickLengthOut();
  // The sign makes "in" point to the data area on every side. At the bottom it is -1, so an
  // outward length of 4 ends at origin.y() + 4, below the line.
  const int direction = type == QCPAxis::atBottom || type == QCPAxis::atRight ? -1 : 1;
  QVector<double> positions;
  positions.reserve(ticks.size());
  for (const double tick : ticks) positions.append(axis->coordToPixel(tick));
  if (in != 0 || out != 0) {
    for (const double at : positions) {
      if (horizontal) {
        blend_pen_line(target, QPointF(at + x_cor, origin.y() - out * direction + y_cor),
                       QPointF(at + x_cor, origin.y() + in * direction + y_cor), axis->tickPen());
      } else {
        blend_pen_line(target, QPointF(origin.x() - out * direction + x_cor, at + y_cor),
                       QPointF(origin.x() + in * direction + x_cor, at + y_cor), axis->tickPen());
      }
    }
  }
  // From here margin is the distance from the axis line outwards to the next part. A negative
  // outward length does not pull the labels in.
  int margin = std::max(0, out);

  const qreal scale = target.scale;
  const QFont tick_font = axis->tickLabelFont();
  const QColor tick_color = axis->tickLabelColor();
  const QString format = axis->numberFormat();
  // The images hold font, colour and scale but are looked up by text only, so a change in one of
  // these empties the whole cache.
  if (tick_font != texts.tick_font || tick_color != texts.tick_color || scale != texts.tick_scale ||
      format != texts.tick_format) {
    texts.tick_labels.clear();
    texts.tick_font = tick_font;
    texts.tick_color = tick_color;
    texts.tick_scale = scale;
    texts.tick_format = format;
  }
  const QVector<QString> labels =
      axis->tickLabels() ? axis->tickVectorLabels() : QVector<QString>();
  if (!ticks.isEmpty() && !labels.isEmpty()) {
    margin += axis->tickLabelPadding();
    const int distance = margin;
    const QRect viewport = mParentPlot->viewport();
    QSize largest(0, 0);
    // Positions and labels come from separate vectors; the shorter one sets the limit so that
    // neither is read past its end.
    const auto count = std::min(positions.size(), labels.size());
    for (qsizetype i = 0; i < count; ++i) {
      if (labels[i].isEmpty()) continue;
      const TextImage& label = tick_label(texts, axis, labels[i], scale);
      const int w = label.size.width(), h = label.size.height();
      QPointF anchor;
      QPoint shift;  // whole pixels, as the toolkit truncates them
      // Each label is centred on its tick along the axis and pushed wholly outwards across it. A
      // height of 13 gives a shift of -6, since the cast drops the half of -6.5.
      switch (type) {
        case QCPAxis::atLeft:
          anchor = QPointF(rect.left() - distance - offset, positions[i]);
          shift = QPoint(-w, static_cast<int>(-h / 2.0));
          break;
        case QCPAxis::atRight:
          anchor = QPointF(rect.right() + distance + offset, positions[i]);
          shift = QPoint(0, static_cast<int>(-h / 2.0));
          break;
        case QCPAxis::atTop:
          anchor = QPointF(positions[i], rect.top() - distance - offset);
          shift = QPoint(static_cast<int>(-w / 2.0), -h);
          break;
        case QCPAxis::atBottom:
          anchor = QPointF(positions[i], rect.bottom() + distance + offset);
          shift = QPoint(static_cast<int>(-w / 2.0), 0);
          break;
      }
      const QPointF at = anchor + QPointF(shift);
      // A label the widget's border would cut is left out.
      const bool cut = horizontal ? at.x() + w > viewport.right() || at.x() < viewport.left()
                                  : at.y() + h > viewport.bottom() || at.y() < viewport.top();
      if (cut) continue;
      painter->drawImage(at, label.image);
      // Labels left out above do not count here, so they cannot push the title further out.
      largest = largest.expandedTo(label.size);
    }
    margin += horizontal ? largest.height() : largest.width();
  }

  const QString title = axis->label();
  // A left title that is not drawn ends the work here; its room comes from the layout, not from
  // this method.
  if (title.isEmpty() || (type == QCPAxis::atLeft && !left_title_drawn_)) return;
  margin += axis->labelPadding();
  const QFont title_font = axis->labelFont();
  const bool same_text =
      !texts.title.image.isNull() && title == texts.title_text && title_font == texts.title_font;
  // The title's height, measured again only for another text or font.
  const int h =
      same_text
          ? texts.title.size.height()
          : QFontMetrics(title_font).boundingRect(0, 0, 0, 0, Qt::TextDontClip, title).height();
  // The box is in the text's own direction before rotation. Beside a data area 400 by 150, a title
  // 15 high gets a box of 150 by 15 and, with the margins, an image of 19 by 154.
  const QSize box = horizontal ? QSize(rect.width(), h) : QSize(rect.height(), h);
  const QColor title_color = axis->labelColor();
  // The text is centred in its box, so a resize along the axis needs a new image even for the same
  // text.
  if (!same_text || title_color != texts.title_color || scale != texts.title_scale ||
      box != texts.title_box) {
    // The text is laid out in the same box, rotated the same way, as the toolkit draws it.
    const QSize extent = horizontal ? box : box.transposed();
    texts.title.image =
        transparent_image(extent + QSize(2 * TITLE_MARGIN, 2 * TITLE_MARGIN), scale);
    QCPPainter text_painter(&texts.title.image);
    text_painter.setPen(QPen(title_color));
    text_painter.setFont(title_font);
    // On the left the text starts at the image's bottom and reads upwards; on the right it starts
    // at the top right corner and reads downwards. Each translation moves the origin to that
    // starting corner before the rotation.
    if (type == QCPAxis::atLeft) {
      text_painter.translate(TITLE_MARGIN, TITLE_MARGIN + box.width());
      text_painter.rotate(-90);
    } else if (type == QCPAxis::atRight) {
      text_painter.translate(TITLE_MARGIN + h, TITLE_MARGIN);
      text_painter.rotate(90);
    } else {
      text_painter.translate(TITLE_MARGIN, TITLE_MARGIN);
    }
    text_painter.drawText(0, 0, box.width(), box.height(), Qt::TextDontClip | Qt::AlignCenter,
                          title);
    texts.title_text = title;
    texts.title_font = title_font;
    texts.title_color = title_color;
    texts.title_scale = scale;
    texts.title_box = box;
    // Kept unrotated: its height spares the next draw the measuring.
    texts.title.size = QSize(box.width(), h);
  }
  // An outward tick of 4, label padding of 5, labels 13 high and title padding of 3 give a margin
  // of 25 between axis line and title.
  QPoint corner;  // the top left of the title's box
  switch (type) {
    case QCPAxis::atLeft:
      corner = QPoint(origin.x() - margin - h, origin.y() - rect.height());
      break;
    case QCPAxis::atRight:
      corner = QPoint(origin.x() + margin, origin.y() - rect.height());
      break;
    case QCPAxis::atTop:
      corner = QPoint(origin.x(), origin.y() - margin - h);
      break;
    case QCPAxis::atBottom:
      corner = QPoint(origin.x(), origin.y() + margin);
      break;
  }
  // The image is larger than the box by the margin on each side, so it starts that much earlier.
  painter->drawImage(corner - QPoint(TITLE_MARGIN, TITLE_MARGIN), texts.title.image);
}

}  // namespace kestrion
