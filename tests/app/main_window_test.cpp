/*
 * Drives the main window and its dialogs as a user would and checks what they show: titles, menus,
 * status messages, failure boxes, plot windows, geometry and stored configuration. Tests that need
 * a window build their own and mostly read tiny files written to a temporary folder. Reads and
 * modal dialogs hold up the calling line while they run an event loop, so whatever answers them, a
 * polling helper or a single-shot timer, has to be set up before the call. Reader faults and
 * limits are injected through settings shared with the code under test, so they must be put back
 * before another test runs.
 */
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QtTest>
#include <fstream>

#include "app/config/app_config.h"
#include "app/dialogs/parameter_summary_dialog.h"
#include "app/dialogs/raw_signal_params_dialog.h"
#include "app/icons/icons.h"
#include "app/reader_process/memory_limit.h"
#include "app/select/plot_signal_select_dialog.h"
#include "app/select/visible_check_box.h"
#include "app/shell/app.h"
#include "app/shell/isolated_read.h"
#include "app/shell/main_window.h"
#include "app/shell/title_bar.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "app/time_frequency/time_frequency_magnitude_window.h"
#include "travine/registry/data_vectors.h"

using namespace kestrion;

namespace {

// Two spaces stand on each side of the dash here. Plot dialogs and plot windows use single spaces,
// so their expected titles spell the dash out instead.
const QString EM = QString::fromUtf8("  \u2014  ");

// The content is all zero bytes, so only the size matters: the default 4 bytes are two int16
// samples, 2 bytes are a single one, and 3 bytes do not divide into int16 at all. Missing folders
// are created, and the stream is a temporary, so the file is closed and complete when the path is
// returned.
QString write_raw(const QDir& dir, const QString& name, int bytes = 4) {
  const QString path = dir.filePath(name);
  QDir().mkpath(QFileInfo(path).absolutePath());
  std::ofstream(path.toStdString(), std::ios::binary) << std::string(bytes, '\0');
  return path;
}

// Closes the next modal box and records its title and text. It looks from the event loop until
// one shows, since reads run the event loop before their failure box appears.
struct ModalCatcher {
  // Both strings stay empty until a box has been caught, which lets a test also check that none
  // appeared.
  QString title;
  QString text;
  QTimer poll;
  // Call this before the line that opens the box, because that line does not return until the box
  // is closed. Call it once per catcher, since each call would add another connection to the
  // timer.
  void arm() {
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [this] {
      // With no modal widget, or one that is not a message box, the cast gives null and polling
      // goes on.
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // One arming closes one box. The texts are copied before accept(), which lets the blocked
        // caller go on and destroy the box.
        poll.stop();
        title = box->windowTitle();
        text = box->text();
        box->accept();
      }
    });
    poll.start();
  }
};

// Reader-process settings for one test, restored afterwards.
struct ReaderSettingsScope {
  // Members are initialised before the constructor body runs, so this copy holds the settings as
  // they were before the fault was added.
  ReaderProcessSettings saved = reader_process_settings();
  ReaderSettingsScope(const QString& fault, int time_limit_s) {
    reader_process_settings().extra_arguments = {"--test-fault", fault};
    reader_process_settings().time_limit_s = time_limit_s;
  }
  // Runs even when a failed check returns early from the test, and also undoes settings changed
  // later in the scope, such as the memory limit.
  ~ReaderSettingsScope() { reader_process_settings() = saved; }
};

// Presses Cancel on the read's progress box once it shows.
struct ProgressCanceller {
  QTimer poll;
  explicit ProgressCanceller(QWidget* window) {
    QObject::connect(&poll, &QTimer::timeout, [this, window] {
      auto* progress = window->findChild<QProgressDialog*>();
      // The dialog can exist as a child of the window before it is shown, so finding it is not
      // enough.
      if (progress != nullptr && progress->isVisible()) {
        poll.stop();
        QCOMPARE(progress->labelText(), QString::fromUtf8("Reading slow.sig\u2026"));
        auto* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel != nullptr);
        QCOMPARE(cancel->text(), QString("Cancel"));
        cancel->click();
      }
    });
    poll.start(5);
  }
};

QStringList menu_texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions()) out << a->text();
  return out;
}

}  // namespace

// Qt Test runs the private slots as separate tests, apart from cleanup(). The class holds no data
// members, so no test depends on what another left behind in it.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  // Called after each test, passed or failed. It takes off one override cursor if a load left one
  // set, and does nothing when there is none.
  void cleanup() { QApplication::restoreOverrideCursor(); }

  void titleFollowsTheBuffer() {
    QTemporaryDir tmp;
    MainWindow w;
    QCOMPARE(w.windowTitle(), QString("Kestrion"));
    w.load_files({write_raw(tmp.path(), "a.sig")}, 100.0, "int16");
    QCOMPARE(w.windowTitle(), "Kestrion" + EM + "a.sig");
    QCOMPARE(w.title_bar()->title(), w.windowTitle());
    // A second load adds to the buffer instead of replacing it, so the title goes from the file's
    // name to a count.
    w.load_files({write_raw(tmp.path(), "b.sig")}, 100.0, "int16");
    QCOMPARE(w.windowTitle(), "Kestrion" + EM + "2 files");
  }

  void reopeningTheSameFileReplacesItInPlace() {
    QTemporaryDir tmp;
    MainWindow w;
    const QString a = write_raw(tmp.path(), "a.sig");
    w.load_files({a, write_raw(tmp.path(), "b.sig")}, 100.0, "int16");
    QFile::link(a, QDir(tmp.path()).filePath("link.sig"));
    // The new path differs in spelling and goes through a link, yet leads to the first file. The
    // buffer must therefore stay at two entries, with the first one keeping its place and taking
    // the name it was last opened by.
    w.load_files({QDir(tmp.path()).filePath("./link.sig")}, 50.0, "int16");
    QCOMPARE(w.loaded().size(), size_t(2));
    QCOMPARE(QString::fromStdString(w.loaded()[0].path.filename().string()), QString("link.sig"));
    QCOMPARE(w.windowTitle(), "Kestrion" + EM + "2 files");
  }

  void viewMenuLabelsSameNamesWithTheirFolders() {
    QTemporaryDir tmp;
    MainWindow w;
    // An empty buffer gives one disabled placeholder entry, not an empty menu.
    w._rebuild_view_menu();
    QCOMPARE(menu_texts(w.view_menu()), QStringList{"(No files open)"});
    QVERIFY(!w.view_menu()->actions().front()->isEnabled());

    const QString a = write_raw(tmp.path(), "x/rec.sig");
    // The name differs from the first file's only in case, which counts as the same name: both
    // entries get their folder, while other.sig, being unique, is shown without one.
    const QString b = write_raw(tmp.path(), "y/REC.sig");
    const QString c = write_raw(tmp.path(), "y/other.sig");
    w.load_files({a, b, c}, 10.0, "int16");
    w._rebuild_view_menu();
    QCOMPARE(menu_texts(w.view_menu()),
             (QStringList{"1.  rec.sig" + EM + QFileInfo(a).absolutePath(),
                          "2.  REC.sig" + EM + QFileInfo(b).absolutePath(), "3.  other.sig"}));
    QCOMPARE(w.view_menu()->actions()[2]->toolTip(), c);
    // Several files: the toolbar button offers the list at once.
    QVERIFY(w.act_summarize->menu() != nullptr);
    QCOMPARE(w.summarize_button()->popupMode(), QToolButton::InstantPopup);
  }

  void plotActionsFollowTheBufferAndClearPostsItsMessage() {
    QTemporaryDir tmp;
    MainWindow w;
    // Other tests pick these commands by index, so their order matters: 0 is the time domain, 3
    // the periodogram and 4 the autocorrelation.
    QCOMPARE(w.plot_actions().size(), size_t(5));
    QCOMPARE(w.plot_actions()[1]->text(), QString::fromUtf8("Time \u2013 frequency &magnitude"));
    QCOMPARE(w.plot_actions()[4]->data().toString(), QString("time_autocorrelation"));
    for (QAction* a : w.plot_actions()) QVERIFY(!a->isEnabled());
    w.load_files({write_raw(tmp.path(), "a.sig")}, 100.0, "int16");
    for (QAction* a : w.plot_actions()) QVERIFY(a->isEnabled());
    // With a single file there is nothing to choose from, so the summarize action carries no menu.
    QCOMPARE(w.act_summarize->menu(), nullptr);

    w.clear_file_buffer();
    QCOMPARE(w.statusBar()->currentMessage(), QString("Cleared 1 file(s) from memory."));
    QCOMPARE(w.windowTitle(), QString("Kestrion"));
    for (QAction* a : w.plot_actions()) QVERIFY(!a->isEnabled());
    // Clearing an empty buffer still posts its message, with a count of 0.
    w.clear_file_buffer();
    QCOMPARE(w.statusBar()->currentMessage(), QString("Cleared 0 file(s) from memory."));
  }

  void failedFilesAreListedInOneBox() {
    QTemporaryDir tmp;
    MainWindow w;
    const QString good = write_raw(tmp.path(), "good.sig");
    // Three bytes leave a remainder when split into two-byte int16 samples, which makes this file
    // unreadable.
    const QString bad = write_raw(tmp.path(), "bad.sig", 3);
    ModalCatcher catcher;
    catcher.arm();
    // The bad file comes first, so finding the good one loaded shows that a failure does not end
    // the batch. The call returns only after the catcher has closed the box.
    w.load_files({bad, good}, 100.0, "int16");
    QCOMPARE(w.loaded().size(), size_t(1));
    QCOMPARE(catcher.title, QString("Open Signal File"));
    QCOMPARE(catcher.text,
             "Could not read:\n\nbad.sig: File size (3 bytes) is not a multiple of int16 "
             "sample size (2 bytes): " +
                 bad);
  }

  void aReaderThatCrashesOrHangsLeavesTheOtherFilesOpen() {
    QTemporaryDir tmp;
    MainWindow w;
    w.show();
    const QString good = write_raw(tmp.path(), "good.sig");
    w.load_files({good}, 100.0, "int16");
    // The application registers what the reader process read, as an in-process read did.
    const Travine::VectorMap* vectors = Travine::DATA_VECTORS.find(_store_key(good.toStdString()));
    QVERIFY(vectors != nullptr);
    QCOMPARE(vectors->keys(), (std::vector<std::string>{"signal", "fs", "dt", "T"}));
    // Four bytes of int16 make two samples.
    QCOMPARE(vectors->at("signal").size(), 2);

    // A limit well above what a reader needs to start, and below the large file opened last.
    constexpr std::size_t MEMORY_LIMIT = std::size_t{64} << 20;
    // Cases that set needs_memory_limit are skipped in builds where the limit has no effect, as
    // the reader would then have nothing to stop its allocations.
    struct Case {
      const char* fault;
      int time_limit_s;
      QString reason;
      bool needs_memory_limit = false;
    };
    // Only the hanging reader gets a short time limit. The others have 120 s, so that the crash or
    // the memory limit, not the clock, is what ends them.
    const Case cases[] = {
        {"crash", 120, "the reader stopped unexpectedly (signal 11)"},
        {"hang", 1, "reading took longer than 1 s and was stopped"},
        // A library that allocates without end, failing or crashing once refused.
        {"allocate", 120, "the reader ran out of memory", true},
        {"allocate-crash", 120, "the reader ran out of memory", true},
    };
    for (const Case& c : cases) {
      if (c.needs_memory_limit && !READER_MEMORY_LIMIT_APPLIES) continue;  // sanitizer builds
      // Built anew for each case, so the memory limit set on the next line is also undone before
      // the next case starts.
      ReaderSettingsScope scope(c.fault, c.time_limit_s);
      reader_process_settings().memory_limit_bytes = MEMORY_LIMIT;
      ModalCatcher catcher;
      catcher.arm();
      w.load_files({write_raw(tmp.path(), "bad.sig")}, 100.0, "int16");
      QCOMPARE(catcher.title, QString("Open Signal File"));
      QCOMPARE(catcher.text, "Could not read:\n\nbad.sig: " + c.reason);
      // The failed file must leave no trace: the buffer, its single path and the title are those
      // from before the read.
      QCOMPARE(w.loaded().size(), size_t(1));
      QCOMPARE(QString::fromStdString(w.loaded()[0].path.string()), good);
      QCOMPARE(w.windowTitle(), "Kestrion" + EM + "good.sig");
      // The window has to be usable again after the failure, ready to open another file.
      QVERIFY(w.act_open->isEnabled());
    }

    // Mapped files do not count against the limit: a file larger than it opens (sparse, so it
    // takes no disk space).
    ReaderProcessSettings saved = reader_process_settings();
    reader_process_settings().memory_limit_bytes = MEMORY_LIMIT;
    const QString large = QDir(tmp.path()).filePath("large.sig");
    QFile large_file(large);
    // The file is 128 MiB against a limit of 64 MiB, so a reader that copied it whole into its own
    // memory could not succeed.
    QVERIFY(large_file.open(QIODevice::WriteOnly) &&
            large_file.resize(static_cast<qint64>(2 * MEMORY_LIMIT)));
    large_file.close();
    w.load_files({large}, 100.0, "int16");
    // Put back before the checks that follow, because a failed check returns from the test at
    // once.
    reader_process_settings() = saved;
    QCOMPARE(w.loaded().size(), size_t(2));
    QCOMPARE(QString::fromStdString(w.loaded()[1].path.string()), large);
  }

  void cancellingAReadOrClosingTheWindowStopsTheReader() {
    QTemporaryDir tmp;
    // The 120 s limit is far longer than this test should take, so it is the cancel or the close
    // that ends the reads, not the clock.
    ReaderSettingsScope scope("hang", 120);
    MainWindow w;
    w.show();
    {
      // Both helpers work from the event loop that load_files runs: the canceller presses Cancel,
      // then the catcher closes the box reporting it. The block destroys them before the second
      // read, which has to end by closing the window.
      ProgressCanceller canceller(&w);
      ModalCatcher catcher;
      catcher.arm();
      w.load_files({write_raw(tmp.path(), "slow.sig")}, 100.0, "int16");
      QCOMPARE(catcher.text, QString("Could not read:\n\nslow.sig: cancelled"));
      QVERIFY(w.loaded().empty());
    }
    // Closing the window during a read stops it and closes the window, with no box.
    QTimer::singleShot(50, &w, [&w] { w.close(); });
    // Armed although no box is expected: if one did appear, it would be closed and its text would
    // fail the last check, where otherwise the test would stay stuck behind it.
    ModalCatcher catcher;
    catcher.arm();
    w.load_files({write_raw(tmp.path(), "slow.sig")}, 100.0, "int16");
    QTRY_VERIFY(!w.isVisible());
    QVERIFY(catcher.text.isEmpty());
  }

  void plotCommandsOfferTheChannelsOfEveryOpenFile() {
    QTemporaryDir tmp;
    MainWindow w;
    const QString csv = QDir(tmp.path()).filePath("run.csv");
    // The timestamps are 0.001 s apart, which gives the 1000 Hz expected below. That column
    // supplies the rate and is not offered as a channel, so only x and y remain.
    std::ofstream(csv.toStdString()) << "timestamp,x,y\n0,1,2\n0.001,3,4\n0.002,5,6\n";
    const QString one = write_raw(tmp.path(), "one.sig", 2);  // a single sample: nothing to plot
    w.load_files({csv, one}, 100.0, "int16");

    struct Seen {
      QString title;
      int limit = 0;
      QStringList files;
      QStringList channels;
    };
    // Records what the dialog offers, ticks its last channel, then accepts or cancels.
    const auto answer = [](Seen& seen, bool accept) {
      // Queued before the command is triggered; it fires once the dialog runs its own event loop,
      // when the dialog is the active modal widget.
      QTimer::singleShot(0, [&seen, accept] {
        auto* d = qobject_cast<PlotSignalSelectDialog*>(QApplication::activeModalWidget());
        QVERIFY(d != nullptr);
        seen.title = d->windowTitle();
        seen.limit = d->max_signals();
        seen.channels.clear();
        for (const auto& entry : d->channel_boxes()) {
          // A channel without a sampling rate would show up as -1, which no real rate can be
          // mistaken for.
          seen.channels << QString::fromStdString(entry.channel.name) + "@" +
                               QString::number(entry.channel.fs.value_or(-1.0));
        }
        seen.files.clear();
        for (const auto& file : d->file_boxes())
          seen.files << QString::number(file.channel_boxes.size());
        // The last box belongs to y, so y is the one channel expected in the selection after
        // accepting.
        QTest::mouseClick(d->channel_boxes().back().box, Qt::LeftButton);
        if (accept) {
          d->accept();
        } else {
          d->reject();
        }
      });
    };

    Seen seen;
    answer(seen, true);
    // Returns only after the queued answer has closed the dialog, so the recorded values can be
    // read straight away.
    w.plot_actions()[0]->trigger();
    QCOMPARE(seen.title, QString::fromUtf8("Plot \u2014 Time domain"));
    QCOMPARE(seen.limit, 16);
    QCOMPARE(seen.files, (QStringList{"2", "0"}));  // the raw file is listed without channels
    QCOMPARE(seen.channels, (QStringList{"x@1000", "y@1000"}));
    QCOMPARE(w.plot_selection().size(), size_t(1));
    QCOMPARE(w.plot_selection()[0].name, std::string("y"));
    QCOMPARE(w.plot_mode(), QString("time_domain"));
    // The selection opens a time-domain window of its own, which leaves the list when closed.
    QCOMPARE(w.plot_windows().size(), size_t(1));
    auto* window = qobject_cast<TimeDomainPlotWindow*>(w.plot_windows()[0].data());
    QVERIFY(window != nullptr);
    QCOMPARE(window->channels().size(), size_t(1));
    QCOMPARE(window->windowTitle(), QString::fromUtf8("Time domain \u2014 run.csv / y"));
    QVERIFY(window->testAttribute(Qt::WA_DeleteOnClose));
    window->close();
    // A window with WA_DeleteOnClose is deleted through a posted event, which would otherwise wait
    // for the event loop. Sending it now destroys the window before the list is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.plot_windows().empty());

    // The time-frequency commands allow 8; cancelling keeps the previous selection.
    Seen cancelled;
    answer(cancelled, false);
    w.plot_actions()[3]->trigger();
    QCOMPARE(cancelled.title, QString::fromUtf8("Plot \u2014 Time \u2013 periodogram"));
    QCOMPARE(cancelled.limit, 8);
    // The command was another one, yet the mode stays that of the last accepted dialog, along with
    // its selection.
    QCOMPARE(w.plot_mode(), QString("time_domain"));
    QCOMPARE(w.plot_selection().size(), size_t(1));

    // Each time-frequency command opens the window in its own view.
    Seen periodogram;
    answer(periodogram, true);
    w.plot_actions()[3]->trigger();
    QCOMPARE(w.plot_mode(), QString("time_periodogram"));
    QCOMPARE(w.plot_windows().size(), size_t(1));
    auto* tf = qobject_cast<TimeFrequencyMagnitudeWindow*>(w.plot_windows()[0].data());
    QVERIFY(tf != nullptr);
    // The main window's mode alone would not prove that the plot window was opened in the right
    // view, so the window's own kind is checked too.
    QCOMPARE(tf->_export_kind(), QString("time_periodogram"));
    w.close();  // closing the main window closes its plot windows
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.plot_windows().empty());
  }

  void plotCommandsWithoutWaveformsSayWhy() {
    QTemporaryDir tmp;
    MainWindow w;
    ModalCatcher catcher;
    // Two bytes are one int16 sample, too few to plot. The file itself reads without error, so the
    // catcher is armed only afterwards, for the box from the plot command.
    w.load_files({write_raw(tmp.path(), "one.sig", 2)}, 100.0, "int16");
    catcher.arm();
    // An open file is enough to enable the command, so the lack of plottable channels is noticed
    // only when it is triggered.
    w.plot_actions()[2]->trigger();
    QCOMPARE(catcher.title, QString("Plot"));
    QCOMPARE(catcher.text,
             QString("The open files do not contain waveform signals that can be plotted."));
  }

  void filesNamedOutsideTheOpenDialogAreRecordedAsOpenDoes() {
    QTemporaryDir tmp;
    MainWindow w;
    // Eight bytes divide evenly into either sample type used here: four int16 or two float32
    // samples.
    const QString sig = write_raw(tmp.path(), "a.sig", 8);
    const QString sig2 = write_raw(tmp.path(), "b.sig", 8);
    // The raw-parameter dialog asks once for both raw files; its answer is used and kept, so the
    // next Open proposes it.
    QTimer::singleShot(0, [] {
      auto* d = qobject_cast<RawSignalParamsDialog*>(QApplication::activeModalWidget());
      QVERIFY(d != nullptr);
      d->fs_spin()->setValue(8000.0);
      // Index 1 is float32, the type expected in the configuration below.
      d->dtype_combo()->setCurrentIndex(1);
      d->accept();
    });
    // The timer answers one dialog only, so a second one for b.sig would be left without an
    // answer.
    w.open_external_files({sig, sig2});
    QCOMPARE(w.loaded().size(), size_t(2));
    QCOMPARE(std::get<Travine::RawSignalFile>(w.loaded()[0].data).fs, 8000.0);
    QCOMPARE(w.live_config().last_raw_fs, 8000.0);
    QCOMPARE(w.live_config().last_raw_dtype, QString("float32"));
    QCOMPARE(w.live_config().last_open_dir, QFileInfo(sig).absolutePath());
    QCOMPARE(w.live_config().recent_files, (QStringList{sig, sig2}));

    double proposed_fs = 0.0;
    QString proposed_dtype;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<RawSignalParamsDialog*>(QApplication::activeModalWidget());
      QVERIFY(d != nullptr);
      // Read before anything is entered, so these are the values the dialog proposes. The lambda
      // may write to the locals by reference because the dialog closes before the call below
      // returns.
      std::tie(proposed_fs, proposed_dtype) = d->values();
      d->reject();
    });
    // Cancelling the dialog reads nothing and records nothing.
    const AppConfig before = w.live_config();
    // The file lies in a folder of its own, so recording it by mistake would change the last
    // folder as well as the recent files.
    w.open_external_files({write_raw(tmp.path(), "later/c.sig", 8)});
    QCOMPARE(proposed_fs, 8000.0);
    QCOMPARE(proposed_dtype, QString("float32"));
    QCOMPARE(w.loaded().size(), size_t(2));
    QVERIFY(w.live_config() == before);
  }

  void droppedFilesOpenAndOtherDropsAreRefused() {
    QTemporaryDir tmp;
    MainWindow w;
    const QString csv = QDir(tmp.path()).filePath("run.csv");
    // A CSV file opens without the raw-parameter dialog, which nothing in this test would answer.
    std::ofstream(csv.toStdString()) << "x,y\n1,2\n3,4\n";

    QMimeData text_only;
    text_only.setText("not a file");
    QDragEnterEvent refused(QPoint(5, 5), Qt::CopyAction, &text_only, Qt::LeftButton,
                            Qt::NoModifier);
    // The events are sent straight to the window, so no real drag by the window system is needed.
    QApplication::sendEvent(&w, &refused);
    QVERIFY(!refused.isAccepted());

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(csv)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    // Keeps the event loop running until the file is there, so the read may start after the drop
    // handler has returned.
    QTRY_COMPARE(w.loaded().size(), size_t(1));
    QCOMPARE(w.loaded()[0].format, std::string("csv"));
    QCOMPARE(w.live_config().recent_files, QStringList{csv});
  }

  void heightIsLockedAndWidthAtLeastCompact() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The window is as tall as its menu area plus its toolbar, with the toolbar counted as at
    // least 48 pixels. Minimum and maximum height both equal this value, which is what locks it.
    const int expected =
        w.menuWidget()->sizeHint().height() + std::max(w.toolbar()->sizeHint().height(), 48);
    QCOMPARE(w.height(), expected);
    QCOMPARE(w.minimumHeight(), expected);
    QCOMPARE(w.maximumHeight(), expected);
    QVERIFY(w.width() >= _COMPACT_WIDTH);
    // Showing the window again has to bring it back from 650 to the compact width, not just the
    // first time it appears.
    w.resize(650, expected);
    w.hide();
    w.show();
    QCOMPARE(w.width(), _COMPACT_WIDTH);
  }

  void edgeZonesAndResizing() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const int width = w.width();
    // The pixel at x = 6 still belongs to the left zone and 7 does not. On the right the zone
    // starts at width - 6: in a window 1000 wide, 994 is inside and 993 is not.
    QCOMPARE(w._edge_at({6, 5}), std::optional<QString>("left"));
    QCOMPARE(w._edge_at({7, 5}), std::optional<QString>());
    QCOMPARE(w._edge_at({width - 6, 5}), std::optional<QString>("right"));
    QCOMPARE(w._edge_at({width - 7, 5}), std::optional<QString>());

    // Dragging the left edge far to the right stops at the minimum with the right edge fixed.
    const QPoint press(3, w.height() - 5);
    const int right = w.geometry().right();
    QTest::mousePress(&w, Qt::LeftButton, {}, press);
    // Built by hand so that the left button is reported as held during the move. The first button
    // argument is empty because a move is not caused by a button.
    QMouseEvent move(QEvent::MouseMove, QPointF(press + QPoint(500, 0)),
                     QPointF(w.mapToGlobal(press + QPoint(500, 0))), Qt::NoButton, Qt::LeftButton,
                     {});
    QApplication::sendEvent(&w, &move);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, press + QPoint(500, 0));
    QCOMPARE(w.width(), MINIMUM_WIDTH);
    // Stopping at the minimum width must also stop the left edge; if it kept following the
    // pointer, the whole window would be pushed to the right.
    QCOMPARE(w.geometry().right(), right);
  }

  void rawParameterDialogDefaults() {
    // A rate that is not positive falls back to 1000 Hz, and a known type is matched whatever its
    // case. An unknown one such as "double" becomes int16, and the noun turns plural from two
    // files on.
    const struct {
      double fs;
      QString dtype;
      int files;
      double shown_fs;
      QString shown_dtype;
      QString noun;
    } cases[] = {
        {0.0, "FLOAT32", 1, 1000.0, "float32", "file"},
        {-5.0, "double", 2, 1000.0, "int16", "files"},
        {44100.0, "int16", 3, 44100.0, "int16", "files"},
    };
    for (const auto& c : cases) {
      RawSignalParamsDialog d(nullptr, c.fs, c.dtype, c.files);
      QCOMPARE(d.values().first, c.shown_fs);
      QCOMPARE(d.values().second, c.shown_dtype);
      QCOMPARE(d.message_label()->text(),
               QString("Raw .sig %1 require a sampling frequency and sample type.").arg(c.noun));
    }
    RawSignalParamsDialog d;
    QCOMPARE(d.dtype_combo()->itemText(1), QString("float32  (floating-point)"));
    QCOMPARE(d.fs_spin()->suffix(), QString(" Hz"));
    QCOMPARE(d.windowTitle(), QString("Raw Signal Parameters"));
  }

  void summaryViewerKeepsLongLinesWhole() {
    // A MAT summary's rule line and a CSV column line, far wider than the viewer.
    const QString rule = QString(300, QChar('-'));
    const QString column = "  pressure_sensor_" + QString(200, QChar('x')) + "  float64  1000000";
    ParameterSummaryDialog d(nullptr, "Signal Parameters", "name\n" + rule + "\n" + column + "\n");
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QPlainTextEdit* view = d.text_view();
    QCOMPARE(view->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(QFontInfo(view->font()).fixedPitch());
    QCOMPARE(QFontInfo(view->font()).pointSize(), 11);
    for (int line = 0; line < 3; ++line) {
      QCOMPARE(view->document()->findBlockByNumber(line).layout()->lineCount(), 1);
    }
    QVERIFY(view->horizontalScrollBar()->isVisible());
    QVERIFY(view->horizontalScrollBar()->maximum() > 0);
  }

  void commandLineOptionsAndFiles() {
    // The first argument is the program's name and is not taken as a file. Only the first "--" is
    // dropped; a later one is a file name. An option ahead of it is also left in the file list, so
    // a caller has to ask about the version before opening files.
    const struct {
      QStringList arguments;
      bool version;
      QStringList files;
    } cases[] = {
        {{"kestrion"}, false, {}},
        {{"kestrion", "a.sig", "b.csv"}, false, {"a.sig", "b.csv"}},
        {{"kestrion", "--version"}, true, {"--version"}},
        {{"kestrion", "a.sig", "--version"}, true, {"a.sig", "--version"}},
        // After "--" every argument is a file, even one named like the option.
        {{"kestrion", "--", "--version"}, false, {"--version"}},
        {{"kestrion", "a.sig", "--", "--", "b.h5"}, false, {"a.sig", "--", "b.h5"}},
    };
    for (const auto& c : cases) {
      QCOMPARE(_asks_for_version(c.arguments), c.version);
      QCOMPARE(_files_to_open(c.arguments), c.files);
    }
  }

  void versionOptionPrintsTheVersionAndOpensNoWindow() {
    // The path of the built application comes from the environment; without it the test is
    // skipped, not failed.
    const QString application = qEnvironmentVariable("KESTRION_APP");
    if (application.isEmpty()) QSKIP("KESTRION_APP does not name the application to run");
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // No display to open a window on: the application would abort if it made one.
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    // Replaces whatever platform the test run itself uses. An inherited "offscreen" would let a
    // window open without a display and hide the mistake this test looks for.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(application, {"--version"});
    QVERIFY(process.waitForFinished(30000));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("Kestrion 1.00\n"));
  }

  void titleBarDragsOnlyWithTheLeftButton() {
    MainWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QPoint before = w.pos();
    TitleBar* bar = w.title_bar();
    QTest::mousePress(bar, Qt::RightButton, {}, QPoint(100, 10));
    // Moves 50 pixels right and 30 down from the press with the right button held, so a title bar
    // that ignored which button it was would shift the window.
    QMouseEvent move(QEvent::MouseMove, QPointF(150, 40),
                     QPointF(bar->mapToGlobal(QPoint(150, 40))), Qt::NoButton, Qt::RightButton, {});
    QApplication::sendEvent(bar, &move);
    QTest::mouseRelease(bar, Qt::RightButton, {}, QPoint(150, 40));
    QCOMPARE(w.pos(), before);
    // The label is the minus sign U+2212, not the hyphen on the keyboard.
    QCOMPARE(bar->min_button()->text(), QString::fromUtf8("\u2212"));
    QCOMPARE(bar->close_button()->toolTip(), QString("Close"));
  }

  void configurationCommandsRoundTripAndReportBadFiles() {
    QTemporaryDir tmp;
    MainWindow w;
    const QString sig = write_raw(tmp.path(), "a.sig");
    w.load_files({sig}, 250.0, "float32");
    w.live_config().n = 4096;
    w.live_config().system_colors = {{"accent", "#ff0000"}};

    const QString saved = QDir(tmp.path()).filePath("cfg/kestrion_config.json");
    // The cfg folder does not exist yet, so saving has to create it.
    QVERIFY(w.save_configuration_to(saved));
    QCOMPARE(w.statusBar()->currentMessage(), "Saved system colors and parameters to " + saved);
    QCOMPARE(w.live_config().recent_files, QStringList{sig});
    QCOMPARE(w.live_config().last_config_path, saved);

    MainWindow other;
    other.read_configuration_from(saved);
    QCOMPARE(other.statusBar()->currentMessage(), "Loaded configuration from " + saved);
    QCOMPARE(other.live_config().n, std::int64_t(4096));
    // Compares the configurations as a whole, so a setting lost in writing or reading is noticed
    // without being named here.
    QCOMPARE(other.live_config(), w.live_config());
    QVERIFY(other.loaded().empty());  // recent files are remembered, not opened

    // One file is cut off in the middle, one is valid JSON but an array where an object is needed,
    // and one has a byte order mark ahead of an otherwise valid object.
    const struct {
      const char* name;
      QByteArray bytes;
    } bad_files[] = {
        {"broken.json", "{\"n\": "},
        {"array.json", "[1, 2]"},
        {"bom.json", "\xef\xbb\xbf{}"},
    };
    for (const auto& bad : bad_files) {
      const QString path = QDir(tmp.path()).filePath(bad.name);
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bad.bytes);
      f.close();
      const AppConfig before = other.live_config();
      // A catcher stops after one box, so each file needs a fresh one.
      ModalCatcher catcher;
      catcher.arm();
      other.read_configuration_from(path);
      QCOMPARE(catcher.title, QString("Read Configuration"));
      QVERIFY2(catcher.text.startsWith("Could not read configuration:\n"),
               qPrintable(catcher.text));
      // A file that cannot be read must leave the current settings as they were, not half
      // replaced.
      QVERIFY(other.live_config() == before);
    }

    // A folder where the file should go cannot be written.
    QDir(tmp.path()).mkpath("taken.json");
    ModalCatcher catcher;
    catcher.arm();
    QVERIFY(!w.save_configuration_to(QDir(tmp.path()).filePath("taken.json")));
    QCOMPARE(catcher.title, QString("Save Configuration"));
    QVERIFY(catcher.text.startsWith("Could not save configuration:\n"));
  }

  void iconsRenderAtTheirSizes() {
    // Each of these icons comes in its base size and at twice that size.
    QCOMPARE(exit_icon().availableSizes(), (QList<QSize>{{96, 96}, {192, 192}}));
    QCOMPARE(open_file_icon().availableSizes(), (QList<QSize>{{32, 32}, {64, 64}}));
    const QIcon missing = _svg_icon("no-such-icon.svg");
    // A missing SVG still gives an icon with both sizes, only fully transparent, as the centre
    // pixel's alpha of 0 shows. A missing PNG gives a null icon instead, so callers can test for
    // it only in that case.
    QCOMPARE(missing.availableSizes().size(), 2);
    QCOMPARE(missing.pixmap(32).toImage().pixelColor(16, 16).alpha(), 0);
    QCOMPARE(app_icon().availableSizes().size(), 7);
    QVERIFY(_png_icon("no-such-icon.png").isNull());
    QVERIFY(!open_file_icon().pixmap(32).toImage().isNull());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
