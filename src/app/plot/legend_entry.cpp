/*
 * Draws a legend row for one curve and reports the row's size to the layout, using a cached
 * measurement and a cached picture of the curve's name. The size hint and the drawing share the
 * same measurement, so the room reserved and the box painted agree. Each cache stores the inputs
 * it was made from and is rebuilt by the first call that finds one of them changed, so no outside
 * call has to invalidate it.
 */
#include "app/plot/legend_entry.h"

#include <optional>

#include "app/plot/raster_target.h"
#include "app/plot/sample_series.h"

namespace kestrion {

LegendEntry::LegendEntry(QCPLegend* legend, SampleSeries* series)
    : QCPPlottableLegendItem(legend, series), series_(series) {}

// Dereferences the plottable without a check, so both callers test `mPlottable` first.
QRect LegendEntry::text_rect() const {
  const QString& name = mPlottable->name();
  const QFont font = getFont();
  const int icon_height = mParentLegend->iconSize().height();
  // The stored icon height starts at -1, so the first call measures even if the name is empty and
  // the font is the default one.
  if (name != measured_name_ || font != measured_font_ || icon_height != measured_icon_height_) {
    text_rect_ = QFontMetrics(font).boundingRect(0, 0, 0, icon_height, Qt::TextDontClip, name);
    measured_name_ = name;
    measured_font_ = font;
    measured_icon_height_ = icon_height;
  }
  return text_rect_;
}

const QImage& LegendEntry::text_image(const QRect& rect, const QColor& color, qreal scale) {
  const QString& name = mPlottable->name();
  const QFont font = getFont();
  // Only the size of the box is compared, not its position, so a legend that moves keeps its
  // picture; a new scale redraws it.
  if (image_.isNull() || name != image_name_ || font != image_font_ ||
      color.rgba() != image_color_ || scale != image_scale_ || rect.size() != image_box_) {
    // A 40 x 18 box gives a 44 x 22 image with the name starting at (2, 2); draw() subtracts the
    // same margin, so the glyphs land on the box.
    const QSize size = rect.size() + QSize(2 * TEXT_MARGIN, 2 * TEXT_MARGIN);
    image_ = transparent_image(size, scale);
    QPainter text_painter(&image_);
    text_painter.setRenderHint(QPainter::TextAntialiasing);
    text_painter.setFont(font);
    text_painter.setPen(QPen(color));
    text_painter.drawText(QRect(QPoint(TEXT_MARGIN, TEXT_MARGIN), rect.size()), Qt::TextDontClip,
                          name);
    image_name_ = name;
    image_font_ = font;
    image_color_ = color.rgba();
    image_scale_ = scale;
    image_box_ = rect.size();
  }
  return image_;
}

void LegendEntry::draw(QCPPainter* painter) {
  if (!mPlottable) return;
  const QSize icon_size = mParentLegend->iconSize();
  const QRect text = text_rect();
  const QRect text_box(mRect.x() + icon_size.width() + mParentLegend->iconTextPadding(), mRect.y(),
                       text.width(), qMax(text.height(), icon_size.height()));
  // Into an image (the screen, a raster export) the name is copied from its own image; vector
  // output keeps it as text.
  const std::optional<RasterTarget> target =
      painter->modes().testFlag(QCPPainter::pmNoCaching) ? std::nullopt : raster_target(*painter);
  if (target) {
    const QImage& image = text_image(text_box, getTextColor(), target->scale);
    painter->drawImage(text_box.topLeft() - QPoint(TEXT_MARGIN, TEXT_MARGIN), image);
  } else {
    painter->setFont(getFont());
    painter->setPen(QPen(getTextColor()));
    painter->drawText(text_box, Qt::TextDontClip, mPlottable->name());
  }
  const QRect icon_rect(mRect.topLeft(), icon_size);
  // The clip holds the curve's icon inside its rectangle; restoring the painter before the border
  // is drawn keeps the border's outer edge from being cut off.
  painter->save();
  painter->setClipRect(icon_rect, Qt::IntersectClip);
  series_->draw_legend_icon(painter, icon_rect);
  painter->restore();
  if (getIconBorderPen().style() != Qt::NoPen) {
    painter->setPen(getIconBorderPen());
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(icon_rect);
  }
}

QSize LegendEntry::minimumOuterSizeHint() const {
  if (!mPlottable) return {};
  const QSize icon_size = mParentLegend->iconSize();
  const QRect text = text_rect();
  return {icon_size.width() + mParentLegend->iconTextPadding() + text.width() + mMargins.left() +
              mMargins.right(),
          qMax(text.height(), icon_size.height()) + mMargins.top() + mMargins.bottom()};
}

}  // namespace kestrion
