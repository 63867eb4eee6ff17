#pragma once
// A legend entry of a curve: its icon and its name, as the toolkit's own entry draws them, with
// the name measured once and, on raster devices, drawn once into an image that later paints copy.
// The toolkit's entry lays out and shapes the text again at every layout and every draw.

#include <qcustomplot.h>

#include <QImage>

namespace kestrion {

class SampleSeries;

class LegendEntry : public QCPPlottableLegendItem {
 public:
  LegendEntry(QCPLegend* legend, SampleSeries* series);

 protected:
  void draw(QCPPainter* painter) override;
  QSize minimumOuterSizeHint() const override;

 private:
  // The name's extent as the toolkit measures it, for the current name, font and icon height.
  QRect text_rect() const;
  // The name drawn in `color` at `scale` device pixels per pixel, with `TEXT_MARGIN` pixels around
  // it for glyphs that reach beyond their measured box.
  const QImage& text_image(const QRect& rect, const QColor& color, qreal scale);

  static constexpr int TEXT_MARGIN = 2;

  SampleSeries* series_;

  mutable QString measured_name_;
  mutable QFont measured_font_;
  mutable int measured_icon_height_ = -1;
  mutable QRect text_rect_;
  QImage image_;
  QString image_name_;
  QFont image_font_;
  QRgb image_color_ = 0;
  qreal image_scale_ = 0.0;
  QSize image_box_;
};

}  // namespace kestrion
