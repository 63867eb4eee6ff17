#pragma once
// The images the application style sheet names: the arrows of the spin boxes' step buttons.
//
// The sheet names each image "themeimage:{shape}-{colour}.svg" with the colour written as in the
// rest of the sheet, so the token substitution that recolours the sheet renames its images as
// well; `provide_theme_images` then draws every image a sheet names into a folder of the process,
// which the "themeimage" prefix finds.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

namespace kestrion {

inline const QString THEME_IMAGE_PREFIX = QStringLiteral("themeimage");

// The image names ("up-#e7eef5.svg") that `sheet` refers to through THEME_IMAGE_PREFIX.
QStringList _theme_image_names(const QString& sheet);
// The SVG drawing of an image name: a "up" or "down" arrow filled with the name's colour (the
// text colour's default when the colour is not valid); empty for any other shape.
QByteArray _theme_image_svg(const QString& name);
// Writes the images `sheet` names that are not written yet. Without a writable temporary folder
// the arrows are simply not drawn.
void provide_theme_images(const QString& sheet);

}  // namespace kestrion
