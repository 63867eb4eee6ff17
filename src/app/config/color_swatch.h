#pragma once
// Colour texts as the configuration dialogs show them.

#include <QString>

namespace kestrion {

// The colour as Qt writes it ("#rrggbb", lower case), or the text unchanged when it is not a
// valid colour.
QString color_display_name(const QString& color);
// The text colour that reads on a swatch of `color`: dark on light colours (HSL lightness above
// 140 of 255), light otherwise.
QString swatch_contrast(const QString& color);

}  // namespace kestrion
