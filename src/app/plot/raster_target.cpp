/*
 * Fills axis-aligned shapes by writing image memory where a painter would otherwise do it.
 * raster_target checks the painter's state and returns a snapshot of image, scale, offset and
 * clip, or nothing, in which case the caller must draw through the painter. device_rect turns
 * logical edges into whole pixels, blend_line builds on it, and blend_rect does the writing.
 */
#include "app/plot/raster_target.h"

#include <QPaintEngine>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace kestrion {

QRect RasterTarget::device_rect(const QRectF& logical) const {
  // The first pixel whose centre (p + 0.5) is at or past device coordinate v.
  const auto pixel_from = [this](double v, double shift) {
    // At scale 1 and no shift, 10.3 gives pixel 10 and 10.7 gives 11.
    return static_cast<int>(std::floor(v * scale + shift + 0.5));
  };
  const int left = pixel_from(logical.left(), offset.x());
  const int top = pixel_from(logical.top(), offset.y());
  const int right = pixel_from(logical.right(), offset.x());
  const int bottom = pixel_from(logical.bottom(), offset.y());
  // Right and bottom are exclusive, so rectangles sharing an edge neither overlap nor leave a gap.
  return QRect(left, top, right - left, bottom - top) & clip;
}

std::optional<RasterTarget> raster_target(const QPainter& painter) {
  // The engine's device: a widget paints into its window's backing store.
  QPaintEngine* engine = painter.paintEngine();
  if (engine == nullptr || engine->type() != QPaintEngine::Raster) return std::nullopt;
  QPaintDevice* device = engine->paintDevice();
  if (device == nullptr || device->devType() != QInternal::Image) return std::nullopt;
  auto* image = static_cast<QImage*>(device);
  if (image->format() != QImage::Format_RGB32 &&
      image->format() != QImage::Format_ARGB32_Premultiplied) {
    return std::nullopt;
  }
  const QTransform& t = painter.deviceTransform();
  // A single scale serves both axes, so unequal or mirrored scales are refused too.
  if (t.type() > QTransform::TxScale || t.m11() != t.m22() || !(t.m11() > 0.0)) {
    return std::nullopt;
  }
  if (painter.opacity() != 1.0 ||
      painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
    return std::nullopt;
  }
  RasterTarget target;
  target.image = image;
  target.scale = t.m11();
  target.offset = QPointF(t.dx(), t.dy());
  target.clip = image->rect();
  if (painter.hasClipping()) {
    target.clip &= t.mapRect(painter.clipBoundingRect()).toAlignedRect();
  }
  // A widget's paint is limited to the part of the backing store being repainted.
  const QRegion system_clip = engine->systemClip();
  // An empty system clip means no restriction; intersecting with it would suppress all drawing.
  if (!system_clip.isEmpty()) target.clip &= system_clip.boundingRect();
  return target;
}

void blend_rect(const RasterTarget& target, const QRect& rect, const QColor& color) {
  const QRect area = rect & target.clip;
  if (area.isEmpty() || color.alpha() == 0) return;
  const quint32 source = qPremultiply(color.rgba());
  // Premultiplied source bytes are at most alpha and kept bytes at most 255 - alpha, so sums never
  // carry into the next channel: white at alpha 128 over white gives 128 + 127 = 255.
  const auto keep = static_cast<quint32>(255 - color.alpha());
  // An RGB32 pixel keeps its unused alpha byte at 0xff, as the image format requires.
  const quint32 keep_alpha = target.image->format() == QImage::Format_RGB32 ? 0xff000000u : 0u;
  const qsizetype stride = target.image->bytesPerLine();
  uchar* row = target.image->bits() + stride * area.top();
  for (int y = area.top(); y <= area.bottom(); ++y, row += stride) {
    auto* pixel = reinterpret_cast<quint32*>(row) + area.left();
    auto* const end = pixel + area.width();
    if (keep == 0) {
      std::fill(pixel, end, source);
      continue;
    }
    for (; pixel != end; ++pixel) *pixel = (source + pixel::scale_pixel(*pixel, keep)) | keep_alpha;
  }
}

bool one_pixel_pen(const QPen& pen) {
  return pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern &&
         pen.widthF() <= 1.0;
}

// A diagonal would fill its whole bounding box. At scale 1 without offset, (2, 5) to (6, 5) fills
// columns 2 to 6 of row 5; at scale 2 the line is two rows thick.
void blend_line(const RasterTarget& target, QPointF a, QPointF b, const QColor& color) {
  const QPoint p = a.toPoint(), q = b.toPoint();
  const QRectF covered(QPointF(std::min(p.x(), q.x()) - 0.5, std::min(p.y(), q.y()) - 0.5),
                       QPointF(std::max(p.x(), q.x()) + 0.5, std::max(p.y(), q.y()) + 0.5));
  blend_rect(target, target.device_rect(covered), color);
}

QImage transparent_image(QSize size, qreal scale) {
  QImage image((QSizeF(size.expandedTo(QSize(1, 1))) * scale).toSize(),
               QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(scale);
  // A new QImage holds uninitialised pixels, so it must be cleared before use.
  image.fill(Qt::transparent);
  return image;
}

}  // namespace kestrion
