// The theme: colour merging, the palette and the two-pass style-sheet substitution; the themed
// main window's chrome and the spin boxes' arrows as they look.

#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMainWindow>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

#include "app/config/theme.h"
#include "app/config/theme_images.h"
#include "app/plot/plot_window_style.h"
#include "app/shell/main_window.h"
#include "app/time_frequency/time_frequency_toolbar.h"

using kestrion::ColorMap;

namespace {

// Checks how token colours become a merged colour set, a palette, a style sheet and arrow images,
// then grabs shown windows and looks at their pixels to see that the result reaches the screen.
// Expected colour sets come from with(), which copies the defaults and overwrites the named tokens
// in place, so the order stays and a name that matches no token changes nothing. The theme is
// application-wide state shared by the tests: those that apply other colours end by applying the
// defaults again, and the later window tests apply the defaults before they build anything.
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
  // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
  // loops; an empty rectangle counts 0.
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Each pixel adds 0 or 1. With the tolerance of 24, a red value of 231 accepts 207 to 255,
      // which takes in slightly blended edge pixels but not those mixed half and half with a dark
      // background.
      count += std::abs(c.red() - color.red()) <= tolerance &&
               std::abs(c.green() - color.green()) <= tolerance &&
               std::abs(c.blue() - color.blue()) <= tolerance;
    }
  }
  return count;
}

// Pixels of `color` on the up and down buttons of a shown spin box.
std::pair<int, int> arrow_pixels(QAbstractSpinBox* field, const QColor& color) {
  // The option is filled by hand because the spin box's own initStyleOption is protected. Button
  // symbols and frame are copied along since they can affect where the style puts the buttons.
  QStyleOptionSpinBox option;
  option.initFrom(field);
  option.subControls = QStyle::SC_All;
  option.buttonSymbols = field->buttonSymbols();
  option.frame = field->hasFrame();
  const auto rect = [&](QStyle::SubControl part) {
    // Asks the field's own style and passes the field, so that style-sheet rules for its buttons
    // count in the rectangles.
    return field->style()->subControlRect(QStyle::CC_SpinBox, &option, part, field);
  };
  const QImage shot = field->grab().toImage();
  return {pixels_like(shot, rect(QStyle::SC_SpinBoxUp), color),
          pixels_like(shot, rect(QStyle::SC_SpinBoxDown), color)};
}

// The cast is not checked here; it relies on QTEST_MAIN having created a QApplication before any
// test runs.
QApplication& application() { return *qobject_cast<QApplication*>(QCoreApplication::instance()); }

}  // namespace

// The tests run in the order they are declared, so each one starts with the theme the one before
// it left.
class ThemeTest : public QObject {
  Q_OBJECT

 private slots:
  void mergeColoursFallsBackToTheDefaults() {
    const ColorMap& defaults = kestrion::DEFAULT_COLORS();
    QCOMPARE(defaults.size(), std::size_t(10));
    QCOMPARE(kestrion::merge_colors(), defaults);
    QCOMPARE(kestrion::merge_colors({}), defaults);
    // A token that is not among the defaults is dropped, and in the next check an empty colour
    // counts as not given.
    QCOMPARE(kestrion::merge_colors({{"sparkle", "#123456"}}), defaults);
    QCOMPARE(kestrion::merge_colors({{"accent", ""}}), defaults);
    // Token order is kept whatever order the input has.
    QCOMPARE(kestrion::merge_colors({{"border", "#000001"}, {"window", "#000002"}}),
             with({{"window", "#000002"}, {"border", "#000001"}}));
  }

  void defaultSheetIsTheSheetAsWritten() {
    QCOMPARE(kestrion::_stylesheet(kestrion::DEFAULT_COLORS()), kestrion::APP_STYLESHEET);
    // An empty map gives the same sheet as the full defaults, so a missing token must fall back to
    // its default colour.
    QCOMPARE(kestrion::_stylesheet({}), kestrion::APP_STYLESHEET);
  }

  void everyTokenColourIsReplaced() {
    ColorMap colors;
    int k = 0;
    // Every token gets a colour of its own, #000000, #000001 and so on, so each can be counted
    // separately in the sheet. The result has six digits only while k stays below 10.
    for (const auto& [hex, token] : kestrion::_STYLESHEET_HEX()) {
      colors.emplace_back(token, QString("#00000%1").arg(k++));
    }
    const QString sheet = kestrion::_stylesheet(colors);
    for (const auto& [hex, token] : kestrion::_STYLESHEET_HEX()) {
      QVERIFY2(!sheet.contains(hex), qPrintable(hex));
      // The new colour must occur exactly as often as the default did in the sheet as written; a
      // lower count means a missed place, a higher one a place taken from another token.
      QCOMPARE(sheet.count(kestrion::color_of(colors, token)), kestrion::APP_STYLESHEET.count(hex));
    }
    // Fixed colours stay.
    QCOMPARE(sheet.count("#3d5670"), kestrion::APP_STYLESHEET.count("#3d5670"));
    // This red belongs to no token, so the rule must come through unchanged.
    QVERIFY(sheet.contains("QPushButton#titleCloseButton:hover {\n    background-color: #c42b1c;"));
  }

  void aColourEqualToAnotherDefaultIsNotReplacedTwice() {
    // window takes chrome's default: both the main window and the toolbars are #223044, and
    // every other rule keeps its colour.
    const QString sheet = kestrion::_stylesheet(with({{"window", "#223044"}}));
    QVERIFY(sheet.contains("QMainWindow {\n    background-color: #223044;"));
    QVERIFY(sheet.contains("QToolBar {\n    background-color: #223044;"));
    // Built with a single replacement of the window default, so the comparison of whole sheets
    // shows up any other rule that changed as well.
    QString expected = kestrion::APP_STYLESHEET;
    expected.replace("#1a2330", "#223044");
    QCOMPARE(sheet, expected);
  }

  // These two tokens are carried in the colour set, but nothing in the sheet or the palette is
  // derived from them.
  void plotTokensChangeNeitherPaletteNorSheet() {
    const ColorMap colors = with({{"plot_background", "#ffffff"}, {"plot_foreground", "#000000"}});
    QCOMPARE(kestrion::_stylesheet(colors), kestrion::APP_STYLESHEET);
    QCOMPARE(kestrion::_palette(colors), kestrion::_palette(kestrion::DEFAULT_COLORS()));
  }

  // Only accent and text are overridden, so the other roles must show their defaults. The lookups
  // mix the active and inactive groups to show that the colours are not set for one group alone.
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
    // The disabled group keeps its grey although text was overridden, so disabled text stays
    // distinct from enabled text.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
      QCOMPARE(p.color(QPalette::Disabled, role), QColor("#7a8b9c"));
    }
  }

  void applyThemeSetsStylePaletteSheetAndLiveColours() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    QVERIFY(app != nullptr);
    // Holds only if no earlier test left another theme applied.
    QCOMPARE(kestrion::current_colors(), kestrion::DEFAULT_COLORS());
    kestrion::apply_theme(*app, {{"accent", "#abcdef"}, {"unknown", "#000000"}});
    QCOMPARE(kestrion::current_colors(), with({{"accent", "#abcdef"}}));
    const QString sheet = app->styleSheet();
    app->setStyleSheet({});  // the sheet wraps the style; without it the base style shows
    QCOMPARE(QApplication::style()->name().toLower(), QString("fusion"));
    // Put back because the check of the menu rule below reads the sheet from the application.
    app->setStyleSheet(sheet);
    QCOMPARE(QApplication::font().family(), QString("Segoe UI"));
    QCOMPARE(QApplication::font().pointSize(), 10);
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor("#abcdef"));
    QVERIFY(app->styleSheet().contains("QMenu::item:selected {\n    background-color: #abcdef;"));

    // Changing a copy must leave the live colours alone.
    ColorMap copy = kestrion::current_colors();
    copy.front().second = "#000000";
    QCOMPARE(kestrion::color_of(kestrion::current_colors(), "window"), QString("#1a2330"));

    // Applying without colours returns to the defaults, which is checked here and also resets the
    // theme for the tests that follow.
    kestrion::apply_theme(*app);
    QCOMPARE(kestrion::current_colors(), kestrion::DEFAULT_COLORS());
    QCOMPARE(app->styleSheet(), kestrion::APP_STYLESHEET);
  }

  void themeImagesFollowTheSheetsColours() {
    // The sheet names its arrow images by colour, so recolouring the sheet renames them.
    QCOMPARE(
        kestrion::_theme_image_names(kestrion::APP_STYLESHEET),
        (QStringList{"up-#e7eef5.svg", "down-#e7eef5.svg", "up-#7a8b9c.svg", "down-#7a8b9c.svg"}));
    // The first two names are the arrows in the text colour; the other two use the disabled grey,
    // which this change does not touch.
    QCOMPARE(
        kestrion::_theme_image_names(kestrion::_stylesheet(with({{"text", "#102030"}}))).mid(0, 2),
        (QStringList{"up-#102030.svg", "down-#102030.svg"}));
    // The file name's colour is parsed and written out in lower-case hex, so both FF8000 and a
    // colour name such as red work.
    QVERIFY(kestrion::_theme_image_svg("up-#FF8000.svg").contains(R"(fill="#ff8000")"));
    QVERIFY(kestrion::_theme_image_svg("down-red.svg").contains(R"(fill="#ff0000")"));
    // A colour text that is no colour still gives a visible arrow; an unknown shape nothing.
    QVERIFY(kestrion::_theme_image_svg("up-nonsense.svg").contains(R"(fill="#e7eef5")"));
    QVERIFY(kestrion::_theme_image_svg("left-#ffffff.svg").isEmpty());
  }

  void spinBoxArrowsShowInEveryThemeAndWindow() {
    // Three themes times three hosts make nine windows, each with its own pair of fields.
    const struct {
      const char* name;
      ColorMap colors;
    } themes[] = {
        {"defaults", kestrion::DEFAULT_COLORS()},
        {"orange on navy", with({{"text", "#ff8000"}, {"button", "#102040"}})},
        {"dark on light",
         with({{"text", "#101418"}, {"button", "#d0d8e0"}, {"window", "#f0f0f0"}})},
    };
    // A dialog's fields, and the toolbar fields of both plot windows with their own sheets.
    const struct {
      const char* name;
      QString sheet;
    } hosts[] = {
        {"dialog", QString()},
        {"time-domain toolbar", kestrion::plot_window_style_sheet()},
        {"time-frequency toolbar", kestrion::time_frequency_style_sheet()},
    };
    for (const auto& theme : themes) {
      // Applied before the window is created, so its widgets are styled by this theme from the
      // start.
      kestrion::apply_theme(application(), theme.colors);
      const QColor text(kestrion::color_of(theme.colors, "text"));
      for (const auto& host : hosts) {
        QMainWindow window;
        // A window's own sheet works together with the application's and could override its arrow
        // rules, which is why the toolbar sheets are tried too. The dialog host has an empty sheet
        // and adds nothing.
        window.setStyleSheet(host.sheet);
        auto* spin = new QSpinBox;
        spin->setRange(0, 100);
        // The middle of the range, so stepping is possible both ways and both arrows are drawn
        // enabled.
        spin->setValue(50);
        auto* real = new QDoubleSpinBox;
        real->setValue(0.0);  // at its minimum: the down arrow is greyed, the up arrow is not
        if (host.sheet.isEmpty()) {
          auto* page = new QWidget;
          auto* form = new QFormLayout(page);
          form->addRow("Gain step", spin);
          form->addRow("Pen width", real);
          window.setCentralWidget(page);
        } else {
          QToolBar* bar = window.addToolBar("Plot");
          bar->addWidget(spin);
          bar->addWidget(real);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString where = QString("%1, %2").arg(theme.name, host.name);
        const auto [up, down] = arrow_pixels(spin, text);
        // At least 8 matching pixels prove that an arrow is there without fixing its exact shape.
        QVERIFY2(up >= 8 && down >= 8,
                 qPrintable(QString("%1: %2 / %3").arg(where).arg(up).arg(down)));
        const auto [real_up, real_down] = arrow_pixels(real, text);
        QVERIFY2(real_up >= 8, qPrintable(where));
        // The down button must hold no pixel in the text colour, and the next check finds the
        // arrow there in the disabled grey. The two counts cannot overlap: in the default theme
        // the red values are 231 and 122, far more than the tolerance apart.
        QVERIFY2(real_down == 0, qPrintable(where));
        QVERIFY2(arrow_pixels(real, QColor("#7a8b9c")).second >= 8, qPrintable(where));
      }
    }
    kestrion::apply_theme(application());
  }

  void mainWindowStartsWideEnoughForEveryToolbarItem() {
    // The theme comes first because the toolbar items take their size from its font and sheet.
    kestrion::apply_theme(application());
    kestrion::MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QToolBar* bar = w.toolbar();
    for (QAction* action : bar->actions()) {
      if (action->isSeparator()) continue;
      QWidget* item = bar->widgetForAction(action);
      QVERIFY2(item && item->isVisible(), qPrintable(action->text()));
      // right() is the last column inside the item, so in a bar 800 wide it may be at most 799.
      QVERIFY2(item->geometry().right() < bar->width(), qPrintable(action->text()));
    }
    // QToolBar makes this button itself under a Qt-internal name and shows it when items do not
    // fit.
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
    // The middle of each edge plus the top left corner. The last column and row are at width - 1
    // and h - 1, and the colour must match exactly, without the tolerance used for arrows and
    // text.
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
    // popup() returns at once, whereas exec() would block until the menu is closed.
    menu.popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QImage shot = menu.grab().toImage();
    const QColor text(kestrion::color_of(kestrion::current_colors(), "text"));
    // Each entry is searched only within its own rectangle. More than 20 text-coloured pixels show
    // that the enabled entry is drawn in that colour, and the disabled one must have none.
    QVERIFY(pixels_like(shot, menu.actionGeometry(on), text) > 20);
    QCOMPARE(pixels_like(shot, menu.actionGeometry(off), text), 0);
    menu.close();
  }
};

// Because the test class is declared in a .cpp file, its moc output has to be included after it.
QTEST_MAIN(ThemeTest)
#include "theme_test.moc"
