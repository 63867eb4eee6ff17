#include <QLabel>
#include <QtTest>

#include "app/shell/main_window.h"

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheApplicationName() {
    kestrion::MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.windowTitle(), QString("Kestrion"));
    QVERIFY(window.findChild<QLabel*>("placeholderLabel") != nullptr);
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
