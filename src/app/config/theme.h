#pragma once
// The application's look: Qt's Fusion style with a palette and one style sheet, both made from the
// ten colour tokens of the configuration.

#include <QPalette>
#include <QString>
#include <utility>
#include <vector>

#include "app/config/app_config.h"

class QApplication;

namespace kestrion {

// The style sheet as written, with the default token colours.
extern const QString APP_STYLESHEET;
// Default colour of the sheet → token that replaces it, in substitution order.
const std::vector<std::pair<QString, QString>>& _STYLESHEET_HEX();

// A copy of the colours last applied (the defaults before the first apply_theme).
ColorMap current_colors();
// Merges `colors` over the defaults, remembers the result as the live colours and sets the Fusion
// style, the application font, the palette and the style sheet on `app`.
void apply_theme(QApplication& app, const ColorMap& colors = {});

// The palette of a token map (missing tokens take their defaults).
QPalette _palette(const ColorMap& colors);
// APP_STYLESHEET with every token's default colour replaced by the map's colour, in two passes
// so that a chosen colour equal to another token's default is not replaced again.
QString _stylesheet(const ColorMap& colors);

}  // namespace kestrion
