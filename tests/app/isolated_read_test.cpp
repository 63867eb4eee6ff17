// A read in the reader process, seen from the window that waits for it.

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <fstream>

#include "app/shell/isolated_read.h"

using namespace kestrion;

// Starts a read on a reader process told to hang and checks, from the waiting window's side, that
// the progress box first names the file, then reports the reader as not responding, and that
// Cancel ends run() with an error; since run() blocks the test body, a timer does the watching and
// the clicking.
class IsolatedReadTest : public QObject {
  Q_OBJECT

 private slots:
  void aReaderThatShowsNoSignOfLifeIsShownAsNotResponding() {
    const ReaderProcessSettings saved = reader_process_settings();
    reader_process_settings().extra_arguments = {"--test-fault", "hang"};
    // The elapsed-time check at the end relies on this same value.
    reader_process_settings().not_responding_ms = 1000;
    QTemporaryDir tmp;
    const std::string path = QDir(tmp.path()).filePath("slow.sig").toStdString();
    std::ofstream(path, std::ios::binary) << std::string(4, '\0');
    QWidget window;
    window.show();

    // The box's texts as they change; Cancel once the reader is said not to respond.
    QStringList labels;
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&] {
      auto* progress = window.findChild<QProgressDialog*>();
      if (progress == nullptr || !progress->isVisible()) return;
      // Polling sees the same text many times; only a change is kept, so the list ends with
      // exactly two entries.
      if (labels.isEmpty() || labels.back() != progress->labelText())
        labels << progress->labelText();
      if (progress->labelText() == "slow.sig: the reader is not responding") {
        // Stopped before the click, so a later tick cannot press Cancel again.
        poll.stop();
        progress->findChild<QPushButton*>()->click();
      }
    });
    poll.start(5);
    IsolatedRead read(path, 100.0, "int16", &window);
    QElapsedTimer clock;
    clock.start();
    try {
      read.run();
      QFAIL("read");
    } catch (const IsolatedReadError& e) {
      QCOMPARE(QString(e.what()), QString("cancelled"));
    }
    reader_process_settings() = saved;
    QCOMPARE(labels, (QStringList{QString::fromUtf8("Reading slow.sig\u2026"),
                                  "slow.sig: the reader is not responding"}));
    // The clock starts just before run(), so a shorter time would mean the notice came before its
    // threshold.
    QVERIFY(clock.elapsed() >= 1000);
  }
};

QTEST_MAIN(IsolatedReadTest)
#include "isolated_read_test.moc"
