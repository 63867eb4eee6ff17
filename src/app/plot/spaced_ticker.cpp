/*
 * Widens the toolkit's tick step until neighbouring labels fit, and rewrites exponents in raised
 * digits. getTickStep measures sample labels through getTickLabel, so the width it tests already
 * includes the raised form. The axis is read afresh on each call for its size, font and number
 * format, so it must stay valid while the ticker is in use.
 */
#include "app/plot/spaced_ticker.h"

#include <algorithm>
#include <cmath>

namespace kestrion {

SpacedTicker::SpacedTicker(QCPAxis* axis) : axis_(axis) {}

QString SpacedTicker::raised_power(const QString& text) {
  const qsizetype e = text.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
  if (e < 0) return text;
  // For "5e-05" the sign is noted and dropped, "05" shrinks to "5", and the result is "5", a dot,
  // "10", a raised minus and a raised 5.
  QStringView power = QStringView(text).mid(e + 1);
  const bool negative = power.startsWith(QLatin1Char('-'));
  if (negative || power.startsWith(QLatin1Char('+'))) power = power.mid(1);
  while (power.size() > 1 && power.front() == QLatin1Char('0')) power = power.mid(1);
  static constexpr char16_t RAISED_DIGITS[] = {u'\u2070', u'\u00b9', u'\u00b2', u'\u00b3',
                                               u'\u2074', u'\u2075', u'\u2076', u'\u2077',
                                               u'\u2078', u'\u2079'};
  QString raised = negative ? QString(QChar(u'\u207b')) : QString();
  for (const QChar digit : power) {
    // An "e" in ordinary text is followed by something other than digits, so the text goes back
    // whole.
    if (!digit.isDigit()) return text;
    raised += QChar(RAISED_DIGITS[digit.digitValue()]);
  }
  return text.left(e) + QChar(u'\u00b7') + QStringLiteral("10") + raised;
}

QString SpacedTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                                   int precision) {
  return raised_power(QCPAxisTicker::getTickLabel(tick, locale, formatChar, precision));
}

double SpacedTicker::least_spacing(bool vertical, double label_extent, double line_height) {
  // A third of a line between labels above each other; an em-ish gap between labels side by side.
  return vertical ? label_extent + line_height / 3.0 : label_extent + line_height;
}

// Needs a positive step, because of the logarithm. A step of 0.03 has magnitude 0.01 and mantissa
// 3, so the answer is 0.05; a mantissa of 5 or more goes on to the next power of ten.
double SpacedTicker::next_round_step(double step) {
  const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
  const double mantissa = step / magnitude;
  for (const double m : {1.0, 2.0, 2.5, 5.0}) {
    // The tolerance treats a mantissa that rounding left just under 2 as 2 and moves on to 2.5;
    // otherwise the step would hardly grow.
    if (mantissa < m * (1.0 - 1e-9)) return m * magnitude;
  }
  return 10.0 * magnitude;
}

double SpacedTicker::widest_label(const QCPRange& range, double step,
                                  const QFontMetricsF& metrics) {
  // Labels differ in their digits, not in their form: the first, the second (with the step's
  // decimals) and the last stand for all of them.
  const QString format = axis_->numberFormat();
  const QChar format_char = format.isEmpty() ? QLatin1Char('g') : format.at(0);
  const int precision = axis_->numberPrecision();
  const QLocale locale = axis_->parentPlot() ? axis_->parentPlot()->locale() : QLocale::c();
  // The outermost multiples of the step inside the range: 0.7 to 9.2 at step 2 gives 2 and 8.
  const double first = std::ceil(range.lower / step) * step;
  const double last = std::floor(range.upper / step) * step;
  double widest = 0.0;
  for (const double tick : {first, first + step, last}) {
    // Rounding residue or a negative zero would otherwise be measured as a longer label than "0".
    const double value = std::abs(tick) < step * 1e-9 ? 0.0 : tick;
    widest = std::max(
        widest, metrics.horizontalAdvance(getTickLabel(value, locale, format_char, precision)));
  }
  return widest;
}

double SpacedTicker::getTickStep(const QCPRange& range) {
  double step = QCPAxisTicker::getTickStep(range);
  const QCPAxisRect* rect = axis_->axisRect();
  const bool vertical = axis_->orientation() == Qt::Vertical;
  const double length = rect ? (vertical ? rect->height() : rect->width()) : 0.0;
  const double span = range.size();
  // The negated comparisons also catch NaN, so an axis without a usable size or range keeps the
  // toolkit's step.
  if (!(length > 0.0) || !(span > 0.0) || !(step > 0.0) || !std::isfinite(step)) return step;
  const QFontMetricsF metrics(axis_->tickLabelFont());
  const double line = metrics.height();
  // Bounded: each round step is at least twice the one two steps before.
  for (int tries = 0; tries < 64; ++tries) {
    // Label width can change with the step's decimals, so it is measured again for each candidate;
    // line height stays the same.
    const double extent = vertical ? line : widest_label(range, step, metrics);
    if (step / span * length >= least_spacing(vertical, extent, line)) break;
    step = next_round_step(step);
  }
  return step;
}

}  // namespace kestrion
