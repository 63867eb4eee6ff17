#pragma once
// The ticks of a linear axis, spaced so that their labels never run into each other, and labelled
// with powers of ten written in raised digits.
//
// The toolkit's ticker aims at a fixed number of ticks whatever the axis's length: in a short
// pane the labels of a vertical axis pile onto each other, and a narrow plot crowds the labels of
// its horizontal axis. This ticker starts from the toolkit's step and takes the next larger round
// step (1, 2, 2.5 or 5 times a power of ten) until the labels fit the axis with room between them.
//
// A label such as 4e+10 reads "4·10¹⁰", one run of text. The toolkit's own raised powers are two
// texts placed side by side by its font measurements, which an SVG viewer with other fonts does
// not share: there the exponent came apart from its "10". Axes using this ticker take the plain
// "g" number format, so that the toolkit draws the label as it is.

#include <qcustomplot.h>

namespace kestrion {

class SpacedTicker : public QCPAxisTicker {
 public:
  explicit SpacedTicker(QCPAxis* axis);

  // The least distance in pixels between neighbouring tick positions for labels of the given
  // extent along the axis (a height on vertical axes, the widest label's width on horizontal
  // ones), with `line_height` the labels' line height.
  static double least_spacing(bool vertical, double label_extent, double line_height);
  // The next larger round step after `step`.
  static double next_round_step(double step);
  // A number in exponent notation ("4e+10", "5e-05") with its power of ten in raised digits
  // ("4·10¹⁰", "5·10⁻⁵"); other texts as they are.
  static QString raised_power(const QString& text);

 protected:
  double getTickStep(const QCPRange& range) override;
  QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                       int precision) override;

 private:
  // The widest label at steps of `step` over `range`, in pixels.
  double widest_label(const QCPRange& range, double step, const QFontMetricsF& metrics);

  QCPAxis* axis_;
};

}  // namespace kestrion
