// The theme: colour merging, the palette and the two-pass style-sheet substitution; the themed
// main window's chrome as it looks.

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/config/theme.h"
#include "app/shell/main_window.h"

using kestrion::ColorMap;

namespace {

ColorMap with(std::initializer_list<std::pair<QString, QString>> changes) {
  ColorMap colors = kestrion::DEFAULT_COLORS();
  for (const auto& [token, color] : changes) {
    for (auto& [key, value] : colors) {
      if (key == token) value = color;
    }
  }
  return colors;
}

// Pixels of `image` inside `rect` whose colour is within `tolerance` of `color` per channel.
int pixels_like(const QImage& image, const QRect& rect, const QColor& color, int tolerance = 24) {
  int count = 0;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      count += std::abs(c.red() - color.red()) <= tolerance &&
               std::abs(c.green() - color.green()) <= tolerance &&
               std::abs(c.blue() - color.blue()) <= tolerance;
    }
  }
  return count;
}

QApplication& application() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace

class ThemeTest : public QObject {
  Q_OBJECT

 private slots:
  void mergeColoursFallsBackToTheDefaults() {
    const ColorMap& defaults = kestrion::DEFAULT_COLORS();
    QCOMPARE(defaults.size(), std::size_t(10));
    QCOMPARE(kestrion::merge_colors(), defaults);
    QCOMPARE(kestrion::merge_colors({}), defaults);
    QCOMPARE(kestrion::merge_colors({{"sparkle", "#123456"}}), defaults);
    QCOMPARE(kestrion::merge_colors({{"accent", ""}}), defaults);
    // Token order is kept whatever order the input has.
    QCOMPARE(kestrion::merge_colors({{"border", "#000001"}, {"window", "#000002"}}),
             with({{"window", "#000002"}, {"border", "#000001"}}));
  }

  void defaultSheetIsTheSheetAsWritten() {
    QCOMPARE(kestrion::_stylesheet(kestrion::DEFAULT_COLORS()), kestrion::APP_STYLESHEET);
    QCOMPARE(kestrion::_stylesheet({}), kestrion::APP_STYLESHEET);
  }

  void everyTokenColourIsReplaced() {
    ColorMap colors;
    int k = 0;
    for (const auto& [hex, token] : kestrion::_STYLESHEET_HEX()) {
      colors.emplace_back(token, QString("#00000%1").arg(k++));
    }
    const QString sheet = kestrion::_stylesheet(colors);
    for (const auto& [hex, token] : kestrion::_STYLESHEET_HEX()) {
      QVERIFY2(!sheet.contains(hex), qPrintable(hex));
      QCOMPARE(sheet.count(kestrion::color_of(colors, token)), kestrion::APP_STYLESHEET.count(hex));
    }
    // Fixed colours stay.
    QCOMPARE(sheet.count("#3d5670"), kestrion::APP_STYLESHEET.count("#3d5670"));
    QVERIFY(sheet.contains("QPushButton#titleCloseButton:hover {\n    background-color: #c42b1c;"));
  }

  void aColourEqualToAnotherDefaultIsNotReplacedTwice() {
    // window takes chrome's default: both the main window and the toolbars are #223044, and
    // every other rule keeps its colour.
    const QString sheet = kestrion::_stylesheet(with({{"window", "#223044"}}));
    QVERIFY(sheet.contains("QMainWindow {\n    background-color: #223044;"));
    QVERIFY(sheet.contains("QToolBar {\n    background-color: #223044;"));
    QString expected = kestrion::APP_STYLESHEET;
    expected.replace("#1a2330", "#223044");
    QCOMPARE(sheet, expected);
  }

  void plotTokensChangeNeitherPaletteNorSheet() {
    const ColorMap colors = with({{"plot_background", "#ffffff"}, {"plot_foreground", "#000000"}});
    QCOMPARE(kestrion::_stylesheet(colors), kestrion::APP_STYLESHEET);
    QCOMPARE(kestrion::_palette(colors), kestrion::_palette(kestrion::DEFAULT_COLORS()));
  }

  void paletteRoles() {
    const QPalette p = kestrion::_palette(with({{"accent", "#ff0000"}, {"text", "#fefefe"}}));
    QCOMPARE(p.color(QPalette::Active, QPalette::Window), QColor("#1a2330"));
    QCOMPARE(p.color(QPalette::Inactive, QPalette::Highlight), QColor("#ff0000"));
    QCOMPARE(p.color(QPalette::Active, QPalette::WindowText), QColor("#fefefe"));
    QCOMPARE(p.color(QPalette::Active, QPalette::ToolTipText), QColor("#fefefe"));
    QCOMPARE(p.color(QPalette::Active, QPalette::Base), QColor("#16202c"));
    QCOMPARE(p.color(QPalette::Active, QPalette::AlternateBase), QColor("#223044"));
    QCOMPARE(p.color(QPalette::Active, QPalette::Button), QColor("#31485f"));
    QCOMPARE(p.color(QPalette::Active, QPalette::HighlightedText), QColor("#062328"));
    QCOMPARE(p.color(QPalette::Active, QPalette::ToolTipBase), QColor("#243447"));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      QCOMPARE(p.color(QPalette::Disabled, role), QColor("#7a8b9c"));
    }
  }

  void applyThemeSetsStylePaletteSheetAndLiveColours() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app != nullptr);
    QCOMPARE(kestrion::current_colors(), kestrion::DEFAULT_COLORS());
    kestrion::apply_theme(*app, {{"accent", "#abcdef"}, {"unknown", "#000000"}});
    QCOMPARE(kestrion::current_colors(), with({{"accent", "#abcdef"}}));
    const QString sheet = app->styleSheet();
    app->setStyleSheet({});  // the sheet wraps the style; without it the base style shows
    QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
    app->setStyleSheet(sheet);
    QCOMPARE(QApplication::font().family(), QString("Segoe UI"));
    QCOMPARE(QApplication::font().pointSize(), 10);
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor("#abcdef"));
    QVERIFY(app->styleSheet().contains("QMenu::item:selected {\n    background-color: #abcdef;"));

    ColorMap copy = kestrion::current_colors();
    copy.front().second = "#000000";
    QCOMPARE(kestrion::color_of(kestrion::current_colors(), "window"), QString("#1a2330"));

    kestrion::apply_theme(*app);
    QCOMPARE(kestrion::current_colors(), kestrion::DEFAULT_COLORS());
    QCOMPARE(app->styleSheet(), kestrion::APP_STYLESHEET);
  }

  void mainWindowStartsWideEnoughForEveryToolbarItem() {
    kestrion::apply_theme(application());
    kestrion::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QToolBar* bar = w.toolbar();
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      QWidget* item = bar->widgetForAction(action);
      QVERIFY2(item && item->isVisible(), qPrintable(action->text()));
      QVERIFY2(item->geometry().right() < bar->width(), qPrintable(action->text()));
    }
    auto* overflow = bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    QVERIFY(overflow != nullptr);
    QVERIFY(!overflow->isVisible());
    QVERIFY(!overflow->icon().isNull());  // for narrower windows: a visible arrow
  }

  void mainWindowShowsItsOneLineBorder() {
    kestrion::apply_theme(application());
    kestrion::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shot = w.grab().toImage();
    const QColor border(kestrion::color_of(kestrion::current_colors(), "border"));
    const int h = shot.height(), width = shot.width();
    for (const QPoint p : {QPoint(0, h / 2), QPoint(width - 1, h / 2), QPoint(width / 2, 0),
                           QPoint(width / 2, h - 1), QPoint(0, 0)}) {
      QVERIFY2(
          shot.pixelColor(p) == border,
          qPrintable(
              QStringLiteral("%1,%2: %3").arg(p.x()).arg(p.y()).arg(shot.pixelColor(p).name())));
    }
  }

  void disabledMenuItemsLookDisabled() {
    kestrion::apply_theme(application());
    QMenu menu;
    QAction* on = menu.addAction(QStringLiteral("Enabled entry"));
    QAction* off = menu.addAction(QStringLiteral("Disabled entry"));
    off->setEnabled(false);
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage shot = menu.grab().toImage();
    const QColor text(kestrion::color_of(kestrion::current_colors(), "text"));
    QVERIFY(pixels_like(shot, menu.actionGeometry(on), text) > 20);
    QCOMPARE(pixels_like(shot, menu.actionGeometry(off), text), 0);
    menu.close();
  }
};

QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
