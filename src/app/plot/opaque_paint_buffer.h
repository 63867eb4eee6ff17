#pragma once
// The paint buffer of a plot widget: an opaque image filled with the plot's background brush.
//
// The plot toolkit's own buffer is a transparent pixmap, so every repaint fills the widget with
// the background and then blends the whole buffer over it. An opaque image is copied instead,
// and curves can be drawn straight into its pixels (see ColumnRaster).

#include <qcustomplot.h>

#include <QBrush>
#include <QColor>
#include <QImage>

namespace kestrion {

class OpaquePaintBuffer : public QCPAbstractPaintBuffer {
 public:
  // `background` is the plot's own brush, read at every clear, so the buffer follows whatever
  // sets it (the export colours too); it must outlive the buffer.
  OpaquePaintBuffer(const QSize& size, double device_pixel_ratio, const QBrush& background);

  QColor fill() const { return QColor(background_.color().rgb()); }

  QCPPainter* startPainting() override;
  void draw(QCPPainter* painter) const override;
  // Fills with the background whatever colour is asked for: the buffer has no transparency.
  void clear(const QColor& color) override;

 protected:
  void reallocateBuffer() override;

 private:
  QImage image_;
  const QBrush& background_;
};

}  // namespace kestrion
