#pragma once
// The four axes of a plot drawn straight into an image: frame lines, ticks, tick labels and
// titles, each text drawn once into an image of its own and copied at later draws.
//
// The toolkit's axes measure every label, build a cache key from the font's description and
// shape the title's text at every draw; with a few dozen axes in a window that was a third of a
// repaint. They still lay the plot out (their margins) and are drawn by the toolkit wherever this
// painter declines: vector output, images of other formats, and axes set up in ways it does not
// know (rotated or inside labels, logarithmic scales, line endings, sub-ticks, thick pens).

#include <qcustomplot.h>

#include <QHash>
#include <QImage>

namespace kestrion {

struct RasterTarget;

class PlotAxes : public QCPLayerable {
 public:
  // On `layer`, for the axes of `rect`.
  PlotAxes(QCustomPlot* plot, QCPLayer* layer, QCPAxisRect* rect);

  // Whether a draw with `painter` goes through this painter (else the toolkit draws the axes).
  bool draws_with(const QCPPainter& painter) const;
  // The left axis's title drawn or only its room kept.
  void set_left_title_drawn(bool drawn) { left_title_drawn_ = drawn; }

 protected:
  void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
  void draw(QCPPainter* painter) override;

 private:
  // A text drawn into a transparent image at a device scale.
  struct TextImage {
    QImage image;
    QSize size;  // in pixels, as the toolkit measures the text
  };
  // Texts drawn for one axis: tick labels, dropped when their font, colour, format or the scale
  // change, and the title with what it was drawn for.
  struct AxisTexts {
    QHash<QString, TextImage> tick_labels;
    QFont tick_font;
    QColor tick_color;
    qreal tick_scale = 0.0;
    QString tick_format;
    TextImage title;
    QString title_text;
    QFont title_font;
    QColor title_color;
    qreal title_scale = 0.0;
    QSize title_box;
  };

  bool supports(const QCPAxis* axis) const;
  void draw_axis(QCPPainter* painter, const RasterTarget& target, QCPAxis* axis, AxisTexts& texts);
  const TextImage& tick_label(AxisTexts& texts, const QCPAxis* axis, const QString& text,
                              qreal scale);

  QCPAxisRect* rect_;
  AxisTexts texts_[4];
  bool left_title_drawn_ = true;
};

}  // namespace kestrion
