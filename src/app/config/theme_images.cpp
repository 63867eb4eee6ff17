/*
 * Draws the arrow images a style sheet refers to and makes them reachable through a Qt search
 * path. provide_theme_images collects the names from the sheet, builds an SVG for each from the
 * shape and colour in the name, and writes it into one temporary folder shared by all calls.
 */
#include "app/config/theme_images.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <memory>

namespace kestrion {

namespace {

// The folder the images are written to, registered under THEME_IMAGE_PREFIX once; null when no
// temporary folder can be made. It lives, and is removed, with the process.
const QTemporaryDir* image_folder() {
  // Runs once, so a failure is remembered too and later calls do not try again.
  static const auto folder = [] {
    auto made = std::make_unique<QTemporaryDir>();
    if (!made->isValid()) return std::unique_ptr<QTemporaryDir>();
    QDir::addSearchPath(THEME_IMAGE_PREFIX, made->path());
    return made;
  }();
  return folder.get();
}

// Drawn on a 10 × 6 grid, the size the sheet gives the arrows.
const char* arrow_path(const QString& shape) {
  if (shape == QLatin1String("up")) return "M0 6 L5 0 L10 6 Z";
  if (shape == QLatin1String("down")) return "M0 0 L10 0 L5 6 Z";
  return nullptr;
}

}  // namespace

QStringList _theme_image_names(const QString& sheet) {
  static const QRegularExpression reference(THEME_IMAGE_PREFIX + R"(:([^"'\)]+))");
  QStringList names;
  // A reference ends at a quote or closing bracket, and repeated names are kept once, in order of
  // first appearance.
  for (const QRegularExpressionMatch& match : reference.globalMatch(sheet)) {
    if (!names.contains(match.captured(1))) names.append(match.captured(1));
  }
  return names;
}

QByteArray _theme_image_svg(const QString& name) {
  // Splits up-#e7eef5.svg into "up" and "#e7eef5".
  static const QRegularExpression parts(R"(^([a-z]+)-(.+)\.svg$)");
  const QRegularExpressionMatch match = parts.match(name);
  const char* path = match.hasMatch() ? arrow_path(match.captured(1)) : nullptr;
  if (path == nullptr) return {};
  QColor color = QColor::fromString(match.captured(2));
  if (!color.isValid()) color = QColor(0xe7, 0xee, 0xf5);
  // HexRgb drops the alpha, so it is written as a separate opacity: #80ff0000 gives fill #ff0000
  // at about 0.5.
  return QStringLiteral(
             R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="6" viewBox="0 0 10 6">)"
             R"(<path d="%1" fill="%2" fill-opacity="%3"/></svg>)")
      .arg(QLatin1String(path), color.name(QColor::HexRgb), QString::number(color.alphaF()))
      .toUtf8();
}

void provide_theme_images(const QString& sheet) {
  const QTemporaryDir* folder = image_folder();
  if (folder == nullptr) return;
  for (const QString& name : _theme_image_names(sheet)) {
    const QString path = folder->filePath(name);
    // The name holds shape and colour, so an existing file already has the right drawing.
    if (QFile::exists(path)) continue;
    const QByteArray svg = _theme_image_svg(name);
    QFile file(path);
    // An empty drawing is tested before opening, so no blank file is created.
    if (svg.isEmpty() || !file.open(QIODevice::WriteOnly)) continue;
    file.write(svg);
  }
}

}  // namespace kestrion
