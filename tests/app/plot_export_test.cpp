/*
 * Exercises plot export from the format wheel to the written file. Most export tests build a real
 * plot window, hand the export call scripted answers in place of the two dialogs, then check the
 * returned path, the bytes on disk, the saved settings and the colours on screen. Colours are the
 * state to watch: the plots change to export paper while the image is made and must be back in
 * live colours afterwards, also when writing fails. Message boxes block the call that raises them,
 * so a timer started beforehand closes them. The remaining tests cover the format wheel, the file
 * name rules and the image writer on their own.
 */
#include <qcustomplot.h>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "app/config/app_config.h"
#include "app/icons/icons.h"
#include "app/plot/export/format_tumbler.h"
#include "app/plot/export/plot_export.h"
#include "app/plot/export/save_cluster.h"
#include "app/plot/plot_widget.h"
#include "app/shell/main_window.h"

using namespace kestrion;

namespace {

// A path with no file behind it makes FormatTumbler build its plain label version, which lets the
// tests reach the fallback even where the QML document loads.
const QString MISSING_QML = QStringLiteral("/nonexistent/format_tumbler.qml");

// Fills in just the fields the tests need. The path is made up from the file name, so no such file
// has to exist.
PlotChannel channel(const std::string& file_name, const std::string& name) {
  PlotChannel c;
  c.path = "/data/" + file_name;
  c.file_name = file_name;
  c.name = name;
  return c;
}

// A plot window as the plot windows build it: a top-level main window whose parent is the
// application's main window, with plots in its central widget and live colours applied.
struct PlotWindowFixture {
  // Owns everything below through Qt parents: the window is a child of main, host of the window,
  // and the plots of host. The raw pointers are therefore valid exactly as long as the fixture,
  // and must not be deleted by a test.
  MainWindow main;
  QMainWindow* window = nullptr;
  QWidget* host = nullptr;
  std::vector<QCustomPlot*> plots;
  std::vector<PlotChannel> channels{channel("run 3.h5", "ch/1")};

  // Leaves the window shown and laid out in live colours. Tests compare image sizes with
  // host->size() and grab pixels, so the layout has to be settled before they start.
  explicit PlotWindowFixture(int n_plots = 2) {
    window = new QMainWindow(&main, Qt::Window);
    host = new QWidget(window);
    auto* layout = new QVBoxLayout(host);
    for (int i = 0; i < n_plots; ++i) {
      auto* plot = new QCustomPlot(host);
      // The values stay between -0.5 and 0.5, inside the y range of -1 to 1 set below, so the
      // trace is a thin line and most of the data area remains background. data_area_color depends
      // on that.
      plot->addGraph()->setData({0, 1, 2, 3}, {0, 0.5, -0.5, 0.25});
      plot->graph(0)->setName(QString("trace %1").arg(i + 1));
      plot->xAxis->setRange(0, 3);
      plot->yAxis->setRange(-1, 1);
      // The top and right axes are hidden by default in QCustomPlot. They are shown here so that
      // an export which recolours only the main axes would be visible in the picture too.
      plot->xAxis2->setVisible(true);
      plot->yAxis2->setVisible(true);
      plot->legend->setVisible(true);
      layout->addWidget(plot);
      plots.push_back(plot);
    }
    window->setCentralWidget(host);
    // Starts from the live colours, so that verify_paper(f, false) after an export tests a return
    // to a known state.
    apply_export_paper(plots, host, false);
    window->resize(360, 300);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
  }
};

// Answers the two questions of an export: Save, then `path`; records what was asked.
struct ScriptedPrompts {
  QString path;
  bool save = true;
  QString question;
  QString proposed;
  QString filter;
  int asked_for_path = 0;

  // The callbacks hold a pointer to this object, so it must outlive the returned prompts and must
  // not be moved while they are in use. Tests read the recorded fields after the export returns.
  PlotExportPrompts prompts() {
    PlotExportPrompts p;
    p.confirm = [this](QWidget*, const QString& title, const QString& text) {
      // QCOMPARE contains a bare return, which does not compile in a function that returns a
      // value. The inner lambda returns nothing and so can hold it; a mismatch marks the test as
      // failed, and the scripted answer is still given.
      [&] { QCOMPARE(title, QString("Save plot")); }();
      question = text;
      return save;
    };
    p.choose_path = [this](QWidget*, const QString& title, const QString& start,
                           const QString& file_filter) {
      [&] { QCOMPARE(title, QString("Save plot")); }();
      // Counted here and nowhere else, so zero afterwards proves that the export never reached the
      // question about the path.
      ++asked_for_path;
      proposed = start;
      filter = file_filter;
      return path;
    };
    return p;
  }
};

// Closes the next message box that becomes modal and records it; `on_shown` runs while it is up.
struct ModalCatcher {
  QString title;
  QString text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // May be left empty; the box is then recorded and closed without a callback.
  std::function<void()> on_shown;
  std::unique_ptr<QTimer> poll;

  // Must be called before the code that raises the box. That call does not return until the box is
  // closed, and the timer fires from the event loop the box runs meanwhile. The timer's callback
  // points at this object, so it must stay where it is.
  void arm() {
    poll = std::make_unique<QTimer>();
    QObject::connect(poll.get(), &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // A tick with no modal widget, or with one that is not a message box, changes nothing, and
      // polling goes on.
      if (box == nullptr) return;
      // Stopped before anything else, so that events handled inside on_shown cannot bring a second
      // tick for the same box. One call to arm() therefore handles one box.
      poll->stop();
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      // Runs before accept(), while the exporting call is still blocked in the box, so the
      // callback sees the plots as they are at the moment of the report.
      if (on_shown) on_shown();
      box->accept();
    });
    poll->start(5);
  }
};

// The colours read back from one plot. An invalid axis_line means that its axes did not agree with
// each other.
struct PaperState {
  QColor data_area;
  QColor axis_line;
  QColor tick_labels;
  QColor legend;
  QColor legend_entry;
};

// The colour most of the data area shows on screen.
QColor data_area_color(QCustomPlot* plot) {
  const QImage shot = plot->grab().toImage();
  // Clipped to the picture, so that pixel() is never asked for a point outside it.
  const QRect area = plot->axisRect()->rect() & shot.rect();
  QHash<QRgb, int> counts;
  // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <= in
  // both loops.
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) ++counts[shot.pixel(x, y)];
  }
  // Picks the most frequent colour rather than sampling one point, so the trace, grid and legend
  // do not matter as long as the background covers more pixels than any other colour. With an
  // empty area the result stays fully transparent, which equals no opaque colour a test expects.
  QRgb most = 0;
  int most_count = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > most_count) std::tie(most, most_count) = std::pair(it.key(), it.value());
  }
  return QColor::fromRgba(most);
}

// What a plot shows now; every axis and entry must agree with the first, else the state is marked
// invalid.
PaperState paper_of(QCustomPlot* plot) {
  // Reads entry 0 of the legend, so the plot needs at least one graph; addGraph() adds the entry
  // by default.
  PaperState s{data_area_color(plot), plot->xAxis->basePen().color(), plot->xAxis->tickLabelColor(),
               plot->legend->textColor(), plot->legend->item(0)->textColor()};
  // The first axis is compared with itself for line and label colour, but its tick pen is still a
  // real check, since ticks must match the axis line.
  for (QCPAxis* axis : {plot->xAxis, plot->yAxis, plot->xAxis2, plot->yAxis2}) {
    if (axis->basePen().color() != s.axis_line || axis->tickLabelColor() != s.tick_labels ||
        axis->tickPen().color() != s.axis_line) {
      // An invalid colour equals neither expected foreground, so verify_paper fails on it. It also
      // stays invalid for the rest of the loop, because a later axis with a proper colour differs
      // from it as well.
      s.axis_line = QColor();
    }
  }
  return s;
}

// Checks the host and each plot against one complete set of colours, export or live. A failed
// comparison returns from this helper only: the test is marked as failed, but its remaining lines
// still run.
void verify_paper(const PlotWindowFixture& f, bool exporting) {
  const QColor bg(exporting ? _EXPORT_BG : _LIVE_BG);
  const QColor fg(exporting ? _EXPORT_FG : _LIVE_FG);
  const QColor legend(exporting ? _EXPORT_LEGEND : _LIVE_LEGEND);
  // Compared as exact text, so the code that sets the sheet must write the colour as
  // QColor::name() does, in lower-case #rrggbb form.
  QCOMPARE(f.host->styleSheet(), QString("background-color: %1;").arg(bg.name()));
  for (QCustomPlot* plot : f.plots) {
    const PaperState s = paper_of(plot);
    QCOMPARE(s.data_area, bg);
    QCOMPARE(s.axis_line, fg);
    QCOMPARE(s.tick_labels, fg);
    QCOMPARE(s.legend, legend);
    QCOMPARE(s.legend_entry, legend);
    // The plot widget's own background, outside the axis rect.
    QCOMPARE(plot->grab().toImage().pixelColor(1, 1), bg);
  }
}

// Returns at most n bytes, fewer if the file is shorter, and an empty array if it cannot be
// opened. content_format then answers "?", which shows up as a plain mismatch in the test.
QByteArray head_of(const QString& path, int n) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.read(n);
}

// The image kind a file's bytes say it is.
QString content_format(const QString& path) {
  // Goes by content because a file may hold one format under another's extension. An SVG has no
  // fixed first bytes, so its opening tag only has to appear somewhere within these 256.
  const QByteArray head = head_of(path, 256);
  if (head.startsWith("\x89PNG")) return "PNG";
  if (head.startsWith("\xFF\xD8\xFF")) return "JPG";
  if (head.contains("<svg")) return "SVG";
  return "?";
}

// Waits without a time limit. A program that crashes gives -1 as its exit code, so a test
// expecting 0 cannot take it for success.
QString run_tool(const QString& program, const QStringList& args, int* exit_code) {
  QProcess process;
  process.start(program, args);
  process.waitForFinished(-1);
  *exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Sends one wheel event at the middle of the widget, with delta as the vertical angle; 120 is one
// notch of a common mouse wheel. sendEvent delivers it before returning, so the result can be
// checked at once.
void send_wheel(QWidget* widget, int delta) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QWheelEvent event(at, widget->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// For the fallback only: with the QML document loaded the label pointers are null. The order is
// previous, current, next, so the middle text is the chosen format.
QStringList label_texts(const FormatTumbler& tumbler) {
  QStringList texts;
  for (QLabel* label : tumbler.labels()) texts << label->text();
  return texts;
}

}  // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table, and its
// namesake runs once per row, fetching the columns by name. Each run builds its own windows and
// temporary folders, so rows do not affect each other.
class PlotExportTest : public QObject {
  Q_OBJECT

 private slots:
  void freshTumblerOffersPng() {
    FormatTumbler qml_tumbler;
    FormatTumbler fallback(nullptr, MISSING_QML);
    // Both versions must look the same from outside, since callers do not know which one they got.
    for (const FormatTumbler* t : {&qml_tumbler, &fallback}) {
      QCOMPARE(t->current_format(), QString("PNG"));
      QCOMPARE(t->objectName(), QString("plotFormatTumbler"));
      QCOMPARE(t->size(), QSize(56, 64));
    }
    QVERIFY(fallback.qml_view() == nullptr);
    QCOMPARE(label_texts(fallback), (QStringList{"SVG", "PNG", "JPG"}));
    // Index 1 is the selected format, drawn larger and bold; its neighbours are small and grey.
    QCOMPARE(fallback.labels()[1]->styleSheet(),
             QString("color: #1A1A1A; font-weight: 700; font-size: 11pt;"));
    QCOMPARE(fallback.labels()[0]->styleSheet(), QString("color: #8A8A8A; font-size: 8pt;"));
    QCOMPARE(
        fallback.styleSheet(),
        QString("QWidget#plotFormatTumbler { background: #EDEDED; border: 1px solid #8A8A8A; }"));
  }

  // The formats form a ring in the order SVG, PNG, JPG, starting at PNG. Turning away steps back:
  // the first 120 gives SVG, the second wraps to JPG. With SVG chosen the labels read JPG, SVG,
  // PNG, its neighbours in the ring.
  void fallbackWheelStepsOnePerEvent_data() {
    QTest::addColumn<QList<int>>("deltas");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("away once") << QList<int>{120} << "SVG" << QStringList{"JPG", "SVG", "PNG"};
    QTest::newRow("away twice wraps")
        << QList<int>{120, 120} << "JPG" << QStringList{"PNG", "JPG", "SVG"};
    QTest::newRow("toward once") << QList<int>{-120} << "JPG" << QStringList{"PNG", "JPG", "SVG"};
    QTest::newRow("toward twice wraps")
        << QList<int>{-120, -120} << "SVG" << QStringList{"JPG", "SVG", "PNG"};
    QTest::newRow("zero does nothing")
        << QList<int>{0} << "PNG" << QStringList{"SVG", "PNG", "JPG"};
    // Only the sign of the delta counts. 2400 would be twenty notches, yet moves one step, just as
    // -1 does in the next row.
    QTest::newRow("huge delta is one step")
        << QList<int>{2400} << "SVG" << QStringList{"JPG", "SVG", "PNG"};
    QTest::newRow("tiny delta is one step")
        << QList<int>{-1} << "JPG" << QStringList{"PNG", "JPG", "SVG"};
    QTest::newRow("full turn") << QList<int>{120, 120, 120} << "PNG"
                               << QStringList{"SVG", "PNG", "JPG"};
  }

  void fallbackWheelStepsOnePerEvent() {
    QFETCH(QList<int>, deltas);
    QFETCH(QString, format);
    QFETCH(QStringList, labels);
    FormatTumbler tumbler(nullptr, MISSING_QML);
    QSignalSpy changes(tumbler.save_format(), &PlotSaveFormat::formatChanged);
    for (int delta : deltas) send_wheel(&tumbler, delta);
    QCOMPARE(tumbler.current_format(), format);
    QCOMPARE(label_texts(tumbler), labels);
    // Turning by zero must be silent too. The format would also read PNG after a full turn, so the
    // signal count is what shows that nothing moved.
    if (deltas == QList<int>{0}) QCOMPARE(changes.count(), 0);
  }

  // A fresh value starts at PNG. Names are accepted in either case and "jpeg" becomes JPG, while
  // unknown or empty text leaves the value alone. The signal fires only on a real change, so
  // writing "png" emits nothing.
  void plotSaveFormatNormalisesAndIgnores_data() {
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("emitted");
    QTest::newRow("jpeg") << "jpeg"
                          << "JPG" << 1;
    QTest::newRow("JPEG") << "JPEG"
                          << "JPG" << 1;
    QTest::newRow("svg lower") << "svg"
                               << "SVG" << 1;
    QTest::newRow("equal value") << "png"
                                 << "PNG" << 0;
    QTest::newRow("invalid") << "gif"
                             << "PNG" << 0;
    QTest::newRow("empty") << ""
                           << "PNG" << 0;
  }

  void plotSaveFormatNormalisesAndIgnores() {
    QFETCH(QString, written);
    QFETCH(QString, format);
    QFETCH(int, emitted);
    PlotSaveFormat value;
    QSignalSpy changes(&value, &PlotSaveFormat::formatChanged);
    value.setProperty("format", written);  // the QML path goes through the property
    QCOMPARE(value.format(), format);
    QCOMPARE(changes.count(), emitted);
    // The signal carries the normalised name: writing "jpeg" must announce "JPG".
    if (emitted == 1) QCOMPARE(changes.at(0).at(0).toString(), format);
  }

  void qmlTumblerLoadsAndSharesTheFormat() {
    // Loading and using the document must run cleanly, not only produce a root object.
    QTest::failOnWarning(QRegularExpression("format_tumbler\\.qml"));
    // Checked first, so that a document missing from the build is reported by its path and not
    // merely as a fallback in use.
    QVERIFY2(QFileInfo(_QML_FILE()).isFile(), qPrintable(_QML_FILE()));
    FormatTumbler tumbler;
    QQuickWidget* view = tumbler.qml_view();
    QVERIFY2(view != nullptr, "the QML document did not load; the fallback is in use");
    QVERIFY(view->errors().isEmpty());
    QCOMPARE(view->resizeMode(), QQuickWidget::SizeRootObjectToView);
    QCOMPARE(view->quickWindow()->color(), QColor("#EDEDED"));
    QCOMPARE(view->size(), QSize(56, 64));
    // The plain labels belong to the fallback and must not exist beside the QML view.
    QVERIFY(tumbler.labels()[0] == nullptr);

    auto* wheel = view->rootObject()->findChild<QObject*>("formatTumbler");
    QVERIFY(wheel != nullptr);
    QCOMPARE(QQmlProperty::read(wheel, "currentIndex").toInt(), 1);  // PNG, untouched by loading
    QCOMPARE(tumbler.current_format(), QString("PNG"));
    // Checks the link both ways. Index 0 is SVG, so moving the wheel must change the shared
    // format; setting "jpg" must then move the wheel to index 2. No events are processed between,
    // so both updates have to happen at once.
    QQmlProperty::write(wheel, "currentIndex", 0);
    QCOMPARE(tumbler.current_format(), QString("SVG"));
    tumbler.save_format()->set_format("jpg");
    QCOMPARE(QQmlProperty::read(wheel, "currentIndex").toInt(), 2);
  }

  void qmlTumblerStepsOneFormatPerWheelNotch() {
    FormatTumbler tumbler;
    tumbler.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tumbler));
    QQuickWidget* view = tumbler.qml_view();
    QVERIFY(view != nullptr);
    // Like send_wheel, but it also runs the pending events, so that the QML scene has reacted
    // before the format is read.
    const auto turn = [view](int delta) {
      const QPointF at(view->width() / 2.0, view->height() / 2.0);
      QWheelEvent event(at, view->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(view, &event);
      QCoreApplication::processEvents();
    };
    turn(120);  // away from the user: back in the list, wrapping
    QCOMPARE(tumbler.current_format(), QString("SVG"));
    // SVG is the first entry, so another step back wraps to JPG, and the opposite turn below wraps
    // forward to SVG again.
    turn(120);
    QCOMPARE(tumbler.current_format(), QString("JPG"));
    turn(-120);
    QCOMPARE(tumbler.current_format(), QString("SVG"));
  }

  void saveClusterHoldsButtonAndTumbler() {
    QWidget parent;
    int saves = 0;
    const SaveCluster sc = make_save_cluster(&parent, [&saves] { ++saves; });
    QCOMPARE(sc.cluster->objectName(), QString("plotSaveCluster"));
    QCOMPARE(sc.cluster->parentWidget(), &parent);
    auto* layout = qobject_cast<QHBoxLayout*>(sc.cluster->layout());
    QVERIFY(layout != nullptr);
    QCOMPARE(layout->contentsMargins(), QMargins(4, 2, 4, 2));
    QCOMPARE(layout->spacing(), 4);
    auto* button = sc.cluster->findChild<QToolButton*>("plotSaveButton");
    QVERIFY(button != nullptr);
    // The position matters: the button comes first and the tumbler second.
    QCOMPARE(layout->itemAt(0)->widget(), button);
    QCOMPARE(layout->itemAt(1)->widget(), sc.tumbler);
    QCOMPARE(button->iconSize(), QSize(TOOLBAR_ICON_SIZE, TOOLBAR_ICON_SIZE));
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->toolTip(), QString("Save the plot as SVG, PNG, or JPG"));
    QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(sc.tumbler->current_format(), QString("PNG"));
    // click() runs the callback before it returns, so the count can be read straight away.
    button->click();
    QCOMPARE(saves, 1);
  }

  // Characters that do not belong in a file name become underscores, then dots and underscores are
  // cut from both ends. "._a.b_c_." thus becomes "a.b_c". If nothing is left, as with "._.__.",
  // the stem is "kestrion_plot".
  void safeStem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("stem");
    QTest::newRow("spaces and slashes") << "run 3/ch 1"
                                        << "run_3_ch_1";
    QTest::newRow("dots and underscores only") << "._.__."
                                               << "kestrion_plot";
    QTest::newRow("empty") << ""
                           << "kestrion_plot";
    QTest::newRow("edges trimmed, inner dots kept") << "._a.b_c_."
                                                    << "a.b_c";
    // Hyphens are not part of the trimming, unlike dots and underscores.
    QTest::newRow("hyphens kept at the edges") << "-x-"
                                               << "-x-";
    QTest::newRow("unicode letters kept")
        << QString::fromUtf8("Grüße ñandú") << QString::fromUtf8("Grüße_ñandú");
    QTest::newRow("non-latin scripts kept")
        << QString::fromUtf8("日本語 データ") << QString::fromUtf8("日本語_データ");
    QTest::newRow("symbols replaced") << "a*b?c:d"
                                      << "a_b_c_d";
    // This character takes two UTF-16 units in a QString but must give a single underscore, so the
    // text cannot be replaced unit by unit.
    QTest::newRow("outside the BMP") << QString::fromUtf8("x\U0001F600y") << "x_y";
  }

  void safeStem() {
    QFETCH(QString, text);
    QFETCH(QString, stem);
    QCOMPARE(_safe_stem(text), stem);
  }

  // One signal gives file stem, signal name and kind: "run 3.h5", "ch/1" and "time_domain" become
  // "run_3_ch_1_time_domain". With several signals no single name fits, so "kestrion" stands in
  // for them, even if they share a file.
  void suggestedPlotName_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stem");
    QTest::newRow("one signal") << QStringList{"run 3.h5"} << QStringList{"ch/1"} << "time_domain"
                                << "run_3_ch_1_time_domain";
    QTest::newRow("only the last extension goes")
        << QStringList{"a.b.mat"} << QStringList{"x"} << "time_autocorrelation"
        << "a.b_x_time_autocorrelation";
    QTest::newRow("three signals") << QStringList{"a.csv", "a.csv", "b.csv"}
                                   << QStringList{"x", "y", "z"} << "time_periodogram"
                                   << "kestrion_time_periodogram";
    // The kind is cleaned on its own before joining: "._." turns into "kestrion_plot", giving
    // "kestrion_kestrion_plot". Cleaning the joined text "kestrion_._." instead would leave just
    // "kestrion".
    QTest::newRow("unsafe kind") << QStringList{"a.csv", "b.csv"} << QStringList{"x", "y"} << "._."
                                 << "kestrion_kestrion_plot";
  }

  void suggestedPlotName() {
    QFETCH(QStringList, files);
    QFETCH(QStringList, names);
    QFETCH(QString, kind);
    QFETCH(QString, stem);
    std::vector<PlotChannel> channels;
    // The two lists are read side by side, so a row needs as many names as files.
    for (int i = 0; i < files.size(); ++i) {
      channels.push_back(channel(files[i].toStdString(), names[i].toStdString()));
    }
    QCOMPARE(suggested_plot_name(channels, kind), stem);
  }

  // The format may be given in any case and as "jpeg". The question then says JPG and the proposed
  // name ends in "jpg", while the dialog's filter accepts both spellings of the extension.
  void exportAsksThenProposesAName_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("svg") << "svg"
                         << "Save this plot as SVG?"
                         << "SVG image (*.svg)"
                         << "svg";
    QTest::newRow("png") << "PNG"
                         << "Save this plot as PNG?"
                         << "PNG image (*.png)"
                         << "png";
    QTest::newRow("jpeg") << "jpeg"
                          << "Save this plot as JPG?"
                          << "JPEG image (*.jpg *.jpeg)"
                          << "jpg";
  }

  void exportAsksThenProposesAName() {
    QFETCH(QString, fmt);
    QFETCH(QString, question);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);
    QTemporaryDir images;
    PlotWindowFixture f;
    f.main.live_config().images_dir = images.path();
    ScriptedPrompts answers;  // an empty path: the Save dialog is cancelled
    int redraws = 0;
    const auto result = prompt_and_save_plot(
        f.window, f.plots, f.channels, fmt, "time_domain", [&] { ++redraws; }, answers.prompts());
    QVERIFY(!result);
    QCOMPARE(answers.question, question);
    QCOMPARE(answers.filter, filter);
    // Compared with the canonical path, because the temporary folder may be reached through a
    // symbolic link and the proposal has such links resolved.
    QCOMPARE(answers.proposed, QDir(QFileInfo(images.path()).canonicalFilePath())
                                   .filePath("run_3_ch_1_time_domain." + suffix));
    // Cancelling comes before any change to the plots, so there is nothing to redraw.
    QCOMPARE(redraws, 0);
    QVERIFY(QDir(images.path()).isEmpty());
    verify_paper(f, false);
  }

  void declinedQuestionStopsTheExport() {
    PlotWindowFixture f;
    ScriptedPrompts answers;
    answers.save = false;
    // A usable path is set on purpose: if the refusal were ignored, the export would have
    // somewhere to go and the checks below would notice.
    answers.path = "/tmp/never.png";
    const QString before = f.main.live_config().last_export_dir;
    QVERIFY(!prompt_and_save_plot(f.window, f.plots, f.channels, "PNG", "time_domain", {},
                                  answers.prompts()));
    QCOMPARE(answers.asked_for_path, 0);
    QCOMPARE(f.main.live_config().last_export_dir, before);
  }

  void missingImagesFolderStartsInTheApplicationDirectory() {
    QTemporaryDir tmp;
    PlotWindowFixture f;
    // A configured folder that does not exist must not be offered or created as a starting point;
    // the application directory takes its place.
    f.main.live_config().images_dir = QDir(tmp.path()).filePath("missing/images");
    QCOMPARE(export_start_dir(f.window, f.channels), application_directory());
    ScriptedPrompts answers;
    prompt_and_save_plot(f.window, f.plots, f.channels, "PNG", "time_domain", {},
                         answers.prompts());
    QCOMPARE(QFileInfo(answers.proposed).absolutePath(), application_directory());

    // The setting is read anew on each call, so a folder that exists is used at once, with no new
    // window needed.
    f.main.live_config().images_dir = tmp.path();
    QCOMPARE(export_start_dir(f.window, f.channels), QFileInfo(tmp.path()).canonicalFilePath());
  }

  void windowWithoutCentralWidgetHasNothingToSave() {
    MainWindow main;
    auto* window = new QMainWindow(&main, Qt::Window);
    QTemporaryDir tmp;
    ScriptedPrompts answers;
    answers.path = QDir(tmp.path()).filePath("plot.png");
    ModalCatcher catcher;
    // Armed before the call, which would otherwise wait forever on the warning box.
    catcher.arm();
    QVERIFY(!prompt_and_save_plot(window, {}, {}, "PNG", "time_domain", {}, answers.prompts()));
    QCOMPARE(catcher.title, QString("Save plot"));
    QCOMPARE(catcher.text, QString("There is no plot to save."));
    QCOMPARE(catcher.icon, QMessageBox::Warning);
    QVERIFY(!QFileInfo::exists(answers.path));
  }

  // The chosen format decides the bytes, and the typed extension only the name. A known image
  // extension is kept even if it belongs to another format; anything else is replaced, and a
  // missing one is added.
  void typedNameGetsTheFormatsExtension_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension, SVG") << "SVG"
                                       << "plot"
                                       << "plot.svg";
    QTest::newRow("no extension, PNG") << "PNG"
                                       << "plot"
                                       << "plot.png";
    QTest::newRow("no extension, JPG") << "JPG"
                                       << "plot"
                                       << "plot.jpg";
    QTest::newRow("upper-case JPEG kept") << "JPG"
                                          << "plot.JPEG"
                                          << "plot.JPEG";
    QTest::newRow("txt replaced") << "PNG"
                                  << "plot.txt"
                                  << "plot.png";
    // Only the part after the last dot is exchanged: "run.1.txt" becomes "run.1.jpg", keeping the
    // number.
    QTest::newRow("only the last extension replaced") << "JPG"
                                                      << "run.1.txt"
                                                      << "run.1.jpg";
    QTest::newRow("SVG under a png name") << "SVG"
                                          << "plot.png"
                                          << "plot.png";
    QTest::newRow("PNG under a jpeg name") << "PNG"
                                           << "plot.jpeg"
                                           << "plot.jpeg";
    // The leading dot marks a hidden file and does not start an extension, so ".plot" keeps its
    // whole name and becomes ".plot.png".
    QTest::newRow("hidden name gets an extension") << "PNG"
                                                   << ".plot"
                                                   << ".plot.png";
  }

  void typedNameGetsTheFormatsExtension() {
    QFETCH(QString, fmt);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QTemporaryDir tmp;
    PlotWindowFixture f(1);
    ScriptedPrompts answers;
    answers.path = QDir(tmp.path()).filePath(typed);
    const auto result = prompt_and_save_plot(f.window, f.plots, f.channels, fmt, "time_domain", {},
                                             answers.prompts());
    const QString expected = QDir(tmp.path()).filePath(written);
    QVERIFY(result.has_value());
    QCOMPARE(*result, expected);
    QCOMPARE(content_format(expected), fmt);
    // Exactly one file may exist, so neither the name as typed nor a temporary file may be left
    // over. Hidden files are listed because the ".plot.png" row would otherwise find nothing.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{written});
  }

  void applyExportPaperSwitchesEverything() {
    PlotWindowFixture f;
    apply_export_paper(f.plots, f.host, true);
    verify_paper(f, true);
    apply_export_paper(f.plots, f.host, false);
    verify_paper(f, false);
    {
      // The guard switches to paper when built and back to live colours when its block ends, which
      // is how an export can restore the plots on each way out.
      ExportPaperGuard guard(f.plots, f.host);
      verify_paper(f, true);
    }
    verify_paper(f, false);
  }

  void successfulExportWritesOnPaperAndRestores() {
    QTemporaryDir tmp;
    PlotWindowFixture f;
    ScriptedPrompts answers;
    answers.path = QDir(tmp.path()).filePath("plot.png");
    bool live_at_redraw = false;
    int redraws = 0;
    const auto result = prompt_and_save_plot(
        f.window, f.plots, f.channels, "PNG", "time_domain",
        [&] {
          ++redraws;
          // Sampled inside the callback, because only there can one see that the live colours are
          // back before the redraw and not just after the whole export.
          live_at_redraw = paper_of(f.plots[0]).data_area == QColor(_LIVE_BG);
        },
        answers.prompts());
    QCOMPARE(result, std::optional<QString>(answers.path));
    QCOMPARE(redraws, 1);
    QVERIFY(live_at_redraw);
    verify_paper(f, false);
    QCOMPARE(f.main.live_config().last_export_dir, tmp.path());

    // The image shows the whole plot area on white paper with dark axes and no live colours.
    const QImage image(answers.path);
    // One image pixel per widget pixel, which is what lets the checks below use widget coordinates
    // on the image.
    QCOMPARE(image.size(), f.host->size());
    // The axis rectangle is given in the plot's coordinates. Adding the plot's position moves it
    // into those of the host, which the image covers.
    const QRect view = f.plots[0]->axisRect()->rect().translated(f.plots[0]->pos());
    // Four pixels in from the corner clears the axis lines, and the trace starts at half height,
    // so this point is bare background.
    QCOMPARE(image.pixelColor(view.topLeft() + QPoint(4, 4)), QColor(_EXPORT_BG));
    int dark = 0;
    int live_fg = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        // Counts exact matches only, each comparison adding 0 or 1. Blended pixels at the edges of
        // letters are not counted.
        dark += c == QColor(_EXPORT_FG);
        live_fg += c == QColor(_LIVE_FG);
      }
    }
    // Asks for more dark pixels than two lines across the axis area hold, so that a little dark
    // text alone is not enough to pass.
    QVERIFY2(dark > 2 * view.width(), qPrintable(QString::number(dark)));
    QCOMPARE(live_fg, 0);
  }

  void writtenImagesOpenElsewhere_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("name");
    QTest::newRow("svg") << "SVG"
                         << "plot.svg";
    QTest::newRow("png") << "PNG"
                         << "plot.png";
    QTest::newRow("jpg") << "JPG"
                         << "plot.jpg";
  }

  void writtenImagesOpenElsewhere() {
    QFETCH(QString, fmt);
    QFETCH(QString, name);
    QTemporaryDir tmp;
    PlotWindowFixture f;
    ScriptedPrompts answers;
    answers.path = QDir(tmp.path()).filePath(name);
    QVERIFY(prompt_and_save_plot(f.window, f.plots, f.channels, fmt, "time_domain", {},
                                 answers.prompts()));
    const QSize size = f.host->size();
    int code = 0;
    if (fmt == "SVG") {
      QVERIFY(head_of(answers.path, 4096).contains("<title>Kestrion plot</title>"));
      const QString rsvg = QStandardPaths::findExecutable("rsvg-convert");
      // The title has been checked by now; without the tool only the rendering by another program
      // is left out.
      if (rsvg.isEmpty()) QSKIP("rsvg-convert (Debian librsvg2-bin) is not installed");
      const QString png = QDir(tmp.path()).filePath("rendered.png");
      run_tool(rsvg, {"-o", png, answers.path}, &code);
      QCOMPARE(code, 0);
      QVERIFY(!QImage(png).isNull());
      return;
    }
    const QString identify = QStandardPaths::findExecutable("identify");
    if (identify.isEmpty()) QSKIP("identify (Debian imagemagick) is not installed");
    // Prints the kind, width, height and quality separated by spaces, so sections 0 to 2 are the
    // kind and size, and section 3 is the quality. The quality is compared for JPG only.
    const QString info = run_tool(identify, {"-format", "%m %w %h %Q", answers.path}, &code);
    QCOMPARE(code, 0);
    const QString kind = fmt == "JPG" ? "JPEG" : "PNG";
    QCOMPARE(info.section(' ', 0, 2),
             QString("%1 %2 %3").arg(kind).arg(size.width()).arg(size.height()));
    if (fmt == "JPG") QCOMPARE(info.section(' ', 3, 3), QString("92"));

    const QImage image(answers.path);
    QCOMPARE(image.size(), size);
    // The corners belong to the host's margin, outside the plots, so this shows that the host
    // turned white as well. The limit is 250 and not 255 because JPEG does not keep colours
    // exactly.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(size.width() - 1, 0), QPoint(0, size.height() - 1),
          QPoint(size.width() - 1, size.height() - 1)}) {
      const QColor c = image.pixelColor(corner);
      QVERIFY2(c.red() >= 250 && c.green() >= 250 && c.blue() >= 250, qPrintable(c.name()));
    }
  }

  void svgTickLabelsKeepTheirPowersOfTen() {
    // A plot widget's labels such as 4·10¹⁰ are one run of text in the SVG: an SVG viewer lays
    // the power out with the rest, whatever fonts it has.
    QTemporaryDir tmp;
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    auto* plot = new PlotWidget(&host);
    layout->addWidget(plot);
    plot->set_axis_label(QCPAxis::atLeft, QStringLiteral("|X(f)|²"));
    plot->set_y_range(0.0, 4e10, false);
    plot->set_x_range(0.0, 5e-5);
    host.resize(500, 400);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    apply_export_paper({plot}, &host, true);
    // Lets pending layout and paint work finish, so that the labels exist before the image is
    // written.
    QApplication::processEvents();
    const QString path = QDir(tmp.path()).filePath("powers.svg");
    save_widget_image(&host, path, "SVG");
    const QString svg = QString::fromUtf8(head_of(path, 1 << 20));
    for (const QString& label : {QString::fromUtf8("4·10¹⁰"), QString::fromUtf8("2·10⁻⁵")}) {
      // The label must fill the whole text between two tags. Base and power drawn separately would
      // leave it split over several elements.
      QVERIFY2(svg.contains(QLatin1Char('>') + label + QLatin1Char('<')), qPrintable(label));
    }
    // A lone 10 would be the base of a power drawn apart from its exponent; no tick in these
    // ranges is labelled 10 itself.
    QVERIFY(!svg.contains(QStringLiteral(">10<")));
    // The same text on screen.
    const QVector<QString> labels = plot->yAxis->tickVectorLabels();
    QVERIFY(labels.contains(QString::fromUtf8("4·10¹⁰")));
  }

  void failedWriteRestoresLiveColoursAndKeepsTheFolder_data() {
    QTest::addColumn<QString>("fmt");
    QTest::newRow("svg") << "SVG";
    QTest::newRow("png") << "PNG";
    QTest::newRow("jpg") << "JPG";
  }

  void failedWriteRestoresLiveColoursAndKeepsTheFolder() {
    QFETCH(QString, fmt);
    QTemporaryDir tmp;
    PlotWindowFixture f;
    const QString before = f.main.live_config().last_export_dir;
    ScriptedPrompts answers;
    // The folder "missing" is never created, so opening the file fails for each format.
    answers.path = QDir(tmp.path()).filePath("missing/plot." + fmt.toLower());
    ModalCatcher catcher;
    bool paper_while_reported = false;
    catcher.on_shown = [&] {
      // The box appears while the plots are still on paper; the live colours return only after it
      // is closed. The second plot is sampled, so the switch must have reached more than the
      // first.
      paper_while_reported = paper_of(f.plots[1]).data_area == QColor(_EXPORT_BG);
    };
    catcher.arm();
    int redraws = 0;
    const auto result = prompt_and_save_plot(
        f.window, f.plots, f.channels, fmt, "time_domain", [&] { ++redraws; }, answers.prompts());
    QVERIFY(!result);
    QCOMPARE(catcher.title, QString("Save plot"));
    QCOMPARE(catcher.icon, QMessageBox::Critical);
    QCOMPARE(catcher.text, "Could not save the plot:\nCould not write " + answers.path);
    QVERIFY(paper_while_reported);
    // The redraw is also due after a failure, since the colours were changed and changed back.
    QCOMPARE(redraws, 1);
    verify_paper(f, false);
    // Only a successful export may move the remembered folder.
    QCOMPARE(f.main.live_config().last_export_dir, before);
  }

  // An image writer that cannot put its bytes anywhere must fail loudly; the SVG generator itself
  // reports nothing, and a buffered writer learns of a full disk only when it flushes.
  void unwritableTargetsRaise_data() {
    QTest::addColumn<QString>("fmt");
    QTest::addColumn<QString>("target");
    // Three formats with three targets give nine rows. An empty target stands for the temporary
    // folder itself, which cannot be opened as a file.
    for (const QString fmt : {"SVG", "PNG", "JPG"}) {
      // This Linux device can be opened, but each write to it fails as if the disk were full, so
      // the error comes only once bytes are really sent.
      QTest::addRow("%s, full device", qPrintable(fmt)) << fmt << "/dev/full";
      QTest::addRow("%s, missing folder", qPrintable(fmt)) << fmt << "missing/plot";
      QTest::addRow("%s, a folder", qPrintable(fmt)) << fmt << "";
    }
  }

  void unwritableTargetsRaise() {
    QFETCH(QString, fmt);
    QFETCH(QString, target);
    if (target.startsWith("/dev/") && !QFileInfo::exists(target)) QSKIP("no /dev/full here");
    QTemporaryDir tmp;
    const QString path = target.isEmpty()         ? tmp.path()
                         : target.startsWith('/') ? target
                                                  : QDir(tmp.path()).filePath(target);
    PlotWindowFixture f(1);
    try {
      // Called directly, without the prompts around it, so the exception arrives here and no
      // message box appears.
      save_widget_image(f.host, path, fmt);
      QFAIL("no error");
    } catch (const ImageWriteError& e) {
      // The message names the path just as it was passed in. The failure box of an export shows
      // this same text below its first line.
      QCOMPARE(QString::fromUtf8(e.what()), "Could not write " + path);
    }
  }
};

// Supplies a main() with a QApplication, which the widgets need. The moc output is included after
// it because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(PlotExportTest)
#include "plot_export_test.moc"
