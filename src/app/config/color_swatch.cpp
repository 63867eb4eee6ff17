/*
 * Parses colour texts with QColor on every call; a text that fails to parse has lightness 0 and so
 * gets light text.
 */
#include "app/config/color_swatch.h"

#include <QColor>

namespace kestrion {

QString color_display_name(const QString& color) {
  const QColor c = QColor::fromString(color);
  return c.isValid() ? c.name() : color;
}

QString swatch_contrast(const QString& color) {
  return QColor::fromString(color).lightness() > 140 ? QStringLiteral("#062328")
                                                     : QStringLiteral("#f4f8fb");
}

}  // namespace kestrion
