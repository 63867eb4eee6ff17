/*
 * Holds a plot's painting in an RGB image that is refilled with the background colour at each
 * clear and reallocation.
 */
#include "app/plot/opaque_paint_buffer.h"

namespace kestrion {

OpaquePaintBuffer::OpaquePaintBuffer(const QSize& size, double device_pixel_ratio,
                                     const QBrush& background)
    : QCPAbstractPaintBuffer(size, device_pixel_ratio), background_(background) {
  // The base constructor cannot dispatch to this override, so the image is allocated here.
  OpaquePaintBuffer::reallocateBuffer();
}

QCPPainter* OpaquePaintBuffer::startPainting() { return new QCPPainter(&image_); }

void OpaquePaintBuffer::draw(QCPPainter* painter) const {
  if (painter && painter->isActive()) painter->drawImage(QPointF(0, 0), image_);
}

void OpaquePaintBuffer::clear(const QColor&) { image_.fill(fill()); }

void OpaquePaintBuffer::reallocateBuffer() {
  setInvalidated();
  const QSize pixels = mDevicePixelRatio == 1.0 ? mSize : mSize * mDevicePixelRatio;
  // At least one pixel each way, since a QImage of zero size is null and cannot be painted on.
  image_ = QImage(pixels.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image_.setDevicePixelRatio(mDevicePixelRatio);
  image_.fill(fill());
}

}  // namespace kestrion
