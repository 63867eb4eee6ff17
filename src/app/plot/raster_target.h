#pragma once
// Drawing straight into the pixels of the image a painter paints on.
//
// The painter's general paths cost far more than the pixels they touch for the shapes a plot is
// made of: a translucent one-pixel line is blended a pixel at a time, a one-pixel-wide rectangle
// a row at a time through a whole span pipeline. Where the painter draws into an ordinary image
// (a widget's backing store, an export image) with nothing more than a scale and an offset, the
// plot layer writes those shapes itself; everything else goes through the painter.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <optional>

class QPainter;
class QPen;

namespace kestrion {

// Where a painter's drawing lands in an image: device pixel = scale * logical + offset.
struct RasterTarget {
  QImage* image = nullptr;
  // Device pixels the painter may touch: its clip, the part of a widget being repainted, the image.
  QRect clip;
  double scale = 1.0;
  QPointF offset;

  // The device pixels an aliased fill of `logical` covers, within the clip: those whose centres
  // lie in it, a centre on the left or top edge counting as inside.
  QRect device_rect(const QRectF& logical) const;
};

// The target of `painter`, or none when it paints on anything but a 32-bit RGB or premultiplied
// ARGB image, rotates or shears, blends other than source-over, or draws with an opacity.
std::optional<RasterTarget> raster_target(const QPainter& painter);

// Blends `color` (its alpha included) over the device pixels of `rect` (clipped to the target).
void blend_rect(const RasterTarget& target, const QRect& rect, const QColor& color);

// Whether `pen` draws an aliased line blend_line can draw: solid, at most one pixel wide.
bool one_pixel_pen(const QPen& pen);
// An aliased one-pixel line along x or y from a to b (logical), as the painter draws it: both
// ends rounded to whole pixels and square caps reaching half a pixel past them.
void blend_line(const RasterTarget& target, QPointF a, QPointF b, const QColor& color);

// A transparent premultiplied image of `size` pixels (at least one) at `scale` device pixels per
// pixel, for text drawn once and copied at later paints.
QImage transparent_image(QSize size, qreal scale);

namespace pixel {

// x * a / 255 for bytes x and a, rounded.
inline quint32 mul255(quint32 x, quint32 a) {
  const quint32 t = x * a + 128;
  return (t + (t >> 8)) >> 8;
}

// Each byte of the pixel `p` times a / 255.
inline quint32 scale_pixel(quint32 p, quint32 a) {
  quint32 rb = (p & 0x00ff00ffu) * a + 0x00800080u;
  rb = ((rb + ((rb >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
  quint32 ag = ((p >> 8) & 0x00ff00ffu) * a + 0x00800080u;
  ag = (ag + ((ag >> 8) & 0x00ff00ffu)) & 0xff00ff00u;
  return rb | ag;
}

}  // namespace pixel

}  // namespace kestrion
