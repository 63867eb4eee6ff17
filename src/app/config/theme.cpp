/*
 * Turns a colour map into the look of the whole application. apply_theme merges the given map over
 * the defaults into one process-wide live map, then derives both a palette and a style sheet from
 * it, so the two agree on the token colours. The sheet is kept as plain text with the default
 * colours written in, and _stylesheet swaps those for the live ones by text replacement. The
 * finished sheet then goes to provide_theme_images, which reads the image names out of it, before
 * Qt gets to see it. current_colors hands out copies of the live map.
 */
#include "app/config/theme.h"

#include <QApplication>
#include <QColor>
#include <QFont>

#include "app/config/theme_images.h"

namespace kestrion {

// The colour codes in this text double as search keys. A code listed in _STYLESHEET_HEX follows
// its token wherever it occurs, while others, such as #2c4158 for hover backgrounds, stay fixed
// under every colour map. The search is case-sensitive, so a token colour has to be written in
// lower case exactly as listed; #1AA3C4 would not be recoloured. The arrow image names are part of
// this rule: the normal arrows carry the text colour #e7eef5 and are renamed with it, while the
// disabled ones keep #7a8b9c.
const QString APP_STYLESHEET = QStringLiteral(R"(
QMainWindow {
    background-color: #1a2330;
    border: 1px solid #4d6a84;
}
QWidget#titleBar {
    background-color: #15202c;
    border-bottom: 1px solid #2c4158;
}
QLabel#titleLabel {
    color: #f4f8fb;
    font-size: 13pt;
    font-weight: 700;
    padding-left: 4px;
}
QToolButton#titleAppIcon {
    background: transparent;
    border: none;
    padding: 0px;
}
QToolButton#titleAppIcon:hover {
    background-color: #2c4158;
    border-radius: 4px;
}
QPushButton#titleMinButton, QPushButton#titleCloseButton {
    background: transparent;
    color: #e7eef5;
    border: none;
    border-radius: 4px;
    font-size: 14pt;
    font-weight: 600;
    min-height: 26px;
    min-width: 36px;
    padding: 0px;
}
QPushButton#titleMinButton:hover {
    background-color: #2c4158;
}
QPushButton#titleCloseButton:hover {
    background-color: #c42b1c;
    color: #ffffff;
}
QMenuBar {
    background-color: #1e2b3c;
    color: #e7eef5;
    border: none;
    padding: 1px 5px;
    font-size: 8pt;
}
QMenuBar::item {
    background: transparent;
    padding: 3px 8px;
    border-radius: 3px;
    font-size: 8pt;
}
QMenuBar::item:selected {
    background-color: #2c4158;
    color: #ffffff;
}
QMenuBar::item:pressed {
    background-color: #1aa3c4;
    color: #062328;
}
QMenu {
    background-color: #243447;
    color: #e7eef5;
    border: 1px solid #3d5670;
    padding: 4px;
    font-size: 10pt;
}
QMenu::item {
    padding: 6px 28px 6px 14px;
    border-radius: 4px;
    font-size: 10pt;
}
QMenu::item:selected {
    background-color: #1aa3c4;
    color: #062328;
}
QMenu::item:disabled {
    color: #7a8b9c;
}
QMenu::separator {
    height: 1px;
    background: #3d5670;
    margin: 4px 8px;
}
QToolBar {
    background-color: #223044;
    border: none;
    border-bottom: 2px solid #1aa3c4;
    spacing: 6px;
    padding: 4px 8px;
}
QToolBar::separator {
    width: 1px;
    background: #3d5670;
    margin: 6px 8px;
}
QToolButton {
    background: transparent;
    border: 1px solid transparent;
    border-radius: 4px;
    padding: 4px;
}
QToolButton:hover {
    background-color: #2c4158;
    border-color: #4d6a84;
}
QToolButton:pressed {
    background-color: #1aa3c4;
}
QPushButton {
    background-color: #31485f;
    color: #f2f6fa;
    border: 1px solid #4d6a84;
    border-radius: 4px;
    padding: 4px 12px;
    min-height: 28px;
    font-size: 10pt;
    font-weight: 600;
}
QPushButton:hover {
    background-color: #3d5a75;
    border-color: #7eb6c9;
}
QPushButton:pressed {
    background-color: #283a4d;
}
QStatusBar {
    background-color: #1e2b3c;
    color: #9aacbd;
    border: none;
}
QDialog {
    background-color: #223044;
    color: #e7eef5;
}
QLabel {
    color: #e7eef5;
}
QTextEdit, QTextBrowser {
    background-color: #1a2330;
    color: #e7eef5;
    border: 1px solid #3d5670;
    border-radius: 4px;
    font-size: 13pt;
    selection-background-color: #1aa3c4;
    selection-color: #062328;
}
QMessageBox {
    background-color: #223044;
    font-size: 13pt;
}
QComboBox, QDoubleSpinBox, QSpinBox, QLineEdit {
    background-color: #1a2330;
    color: #e7eef5;
    border: 1px solid #3d5670;
    border-radius: 4px;
    padding: 6px 10px;
    min-height: 34px;
    font-size: 13pt;
}
QComboBox:hover, QDoubleSpinBox:hover, QSpinBox:hover, QLineEdit:hover {
    border-color: #7eb6c9;
}
QDoubleSpinBox::up-button, QSpinBox::up-button, QDoubleSpinBox::down-button, QSpinBox::down-button {
    subcontrol-origin: padding;
    width: 20px;
    background-color: #31485f;
    border: none;
    border-left: 1px solid #3d5670;
}
QDoubleSpinBox::up-button, QSpinBox::up-button {
    subcontrol-position: top right;
    border-bottom: 1px solid #3d5670;
    border-top-right-radius: 3px;
}
QDoubleSpinBox::down-button, QSpinBox::down-button {
    subcontrol-position: bottom right;
    border-bottom-right-radius: 3px;
}
QDoubleSpinBox::up-button:hover, QSpinBox::up-button:hover, QDoubleSpinBox::down-button:hover, QSpinBox::down-button:hover {
    background-color: #3d5a75;
}
QDoubleSpinBox::up-button:pressed, QSpinBox::up-button:pressed, QDoubleSpinBox::down-button:pressed, QSpinBox::down-button:pressed {
    background-color: #1aa3c4;
}
QDoubleSpinBox::up-arrow, QSpinBox::up-arrow {
    image: url("themeimage:up-#e7eef5.svg");
    width: 10px;
    height: 6px;
}
QDoubleSpinBox::down-arrow, QSpinBox::down-arrow {
    image: url("themeimage:down-#e7eef5.svg");
    width: 10px;
    height: 6px;
}
QDoubleSpinBox::up-arrow:disabled, QSpinBox::up-arrow:disabled, QDoubleSpinBox::up-arrow:off, QSpinBox::up-arrow:off {
    image: url("themeimage:up-#7a8b9c.svg");
}
QDoubleSpinBox::down-arrow:disabled, QSpinBox::down-arrow:disabled, QDoubleSpinBox::down-arrow:off, QSpinBox::down-arrow:off {
    image: url("themeimage:down-#7a8b9c.svg");
}
QComboBox QAbstractItemView {
    background-color: #243447;
    color: #e7eef5;
    selection-background-color: #1aa3c4;
    selection-color: #062328;
    font-size: 13pt;
}
QTreeWidget {
    background-color: #1a2330;
    color: #e7eef5;
    border: 1px solid #3d5670;
    border-radius: 4px;
    font-size: 13pt;
    alternate-background-color: #1e2b3c;
}
QTreeWidget::item {
    padding: 4px 6px;
    min-height: 28px;
}
QTreeWidget::item:hover {
    background-color: #2c4158;
}
QHeaderView::section {
    background-color: #243447;
    color: #e7eef5;
    border: none;
    border-right: 1px solid #3d5670;
    border-bottom: 1px solid #3d5670;
    padding: 8px 10px;
    font-size: 13pt;
    font-weight: 600;
}
QLabel#plotSelectionCount {
    color: #9aacbd;
    font-size: 13pt;
}
QWidget#plotSignalList {
    background-color: #1a2330;
}
QWidget#plotSignalRow {
    background-color: #1e2b3c;
    border-radius: 6px;
}
QLabel#plotSignalName {
    color: #e7eef5;
    font-size: 13pt;
}
QLabel#plotSignalOrder {
    color: #48c7e0;
    font-size: 13pt;
    font-weight: 700;
    min-width: 28px;
}
QCheckBox {
    color: #e7eef5;
    spacing: 8px;
    background: transparent;
}
QCheckBox::indicator {
    width: 22px;
    height: 22px;
    border: 2px solid #7eb6c9;
    border-radius: 4px;
    background-color: #15202c;
}
QCheckBox::indicator:hover {
    border-color: #e7eef5;
}
QCheckBox::indicator:checked {
    background-color: #1aa3c4;
    border-color: #48c7e0;
}
QCheckBox::indicator:indeterminate {
    background-color: #4d6a84;
    border-color: #7eb6c9;
}
QCheckBox::indicator:disabled {
    border-color: #3d5670;
    background-color: #1a2330;
}
)");

// Each code must match the spelling in APP_STYLESHEET, or its token stops affecting the sheet
// without any error. The tokens plot_background and plot_foreground have no entry, so changing
// them leaves the sheet as it is.
const std::vector<std::pair<QString, QString>>& _STYLESHEET_HEX() {
  static const std::vector<std::pair<QString, QString>> pairs = {
      {"#1a2330", "window"}, {"#223044", "chrome"},      {"#15202c", "title"},
      {"#1aa3c4", "accent"}, {"#062328", "accent_text"}, {"#e7eef5", "text"},
      {"#31485f", "button"}, {"#4d6a84", "border"},
  };
  return pairs;
}

namespace {

// Held inside a function so that it is built from the defaults on first use. The reference lets
// apply_theme assign to the map that current_colors copies from.
ColorMap& live_colors() {
  static ColorMap colors = DEFAULT_COLORS();
  return colors;
}

// The token's colour in `colors`, or its default.
QColor token_color(const ColorMap& colors, const QString& token) {
  QString value = color_of(colors, token);
  // An empty string counts as no colour, so the token falls back to its default.
  if (value.isEmpty()) value = color_of(DEFAULT_COLORS(), token);
  return QColor(value);
}

}  // namespace

ColorMap current_colors() { return live_colors(); }

// Fills every colour group from the tokens, then overrides the disabled text roles. Base and
// ToolTipBase are fixed colours that no token changes.
QPalette _palette(const ColorMap& colors) {
  QPalette palette;
  const auto set = [&](QPalette::ColorRole role, const QColor& color) {
    palette.setColor(QPalette::All, role, color);
  };
  set(QPalette::Window, token_color(colors, "window"));
  set(QPalette::WindowText, token_color(colors, "text"));
  set(QPalette::Base, QColor("#16202c"));
  set(QPalette::AlternateBase, token_color(colors, "chrome"));
  set(QPalette::Text, token_color(colors, "text"));
  set(QPalette::Button, token_color(colors, "button"));
  set(QPalette::ButtonText, token_color(colors, "text"));
  set(QPalette::Highlight, token_color(colors, "accent"));
  set(QPalette::HighlightedText, token_color(colors, "accent_text"));
  set(QPalette::ToolTipBase, QColor("#243447"));
  set(QPalette::ToolTipText, token_color(colors, "text"));
  // Has to follow the settings above: QPalette::All includes the disabled group, so setting these
  // roles earlier would let the normal text colour overwrite the grey.
  const QColor disabled("#7a8b9c");
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Disabled, role, disabled);
  }
  return palette;
}

// Suppose window is set to #1aa3c4 and accent to #ff0000. Replacing directly would turn #1a2330
// into #1aa3c4 and then, at the accent step, into #ff0000. Here the first pass leaves only
// placeholders for both, and the second fills each from its own token, so window stays #1aa3c4. An
// image name takes the same path: up-#e7eef5.svg becomes up-{{token:text}}.svg and, with a white
// text colour, up-#ffffff.svg.
QString _stylesheet(const ColorMap& colors) {
  QString sheet = APP_STYLESHEET;
  // The closing braces keep the placeholder of accent from matching inside that of accent_text.
  const auto placeholder = [](const QString& token) { return "{{token:" + token + "}}"; };
  for (const auto& [hex, token] : _STYLESHEET_HEX()) sheet.replace(hex, placeholder(token));
  for (const auto& [hex, token] : _STYLESHEET_HEX()) {
    QString value = color_of(colors, token);
    // Without a colour the original code goes back in, since an empty value would leave a broken
    // rule.
    if (value.isEmpty()) value = hex;
    sheet.replace(placeholder(token), value);
  }
  return sheet;
}

void apply_theme(QApplication& app, const ColorMap& colors) {
  // Stored before anything is built, so the palette and the sheet read the same merged map. An
  // empty argument brings back the defaults.
  live_colors() = merge_colors(colors);
  const ColorMap& live = live_colors();
  // The style goes first because switching styles can reset the application palette; the palette
  // set below then holds.
  QApplication::setStyle("Fusion");
  QApplication::setFont(QFont("Segoe UI", 10));
  QApplication::setPalette(_palette(live));
  const QString sheet = _stylesheet(live);
  provide_theme_images(sheet);  // before the sheet is set: its images are loaded as it applies
  app.setStyleSheet(sheet);
}

}  // namespace kestrion
