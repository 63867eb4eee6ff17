#include "app/shell/app.h"

#include <QApplication>
#include <QTimer>
#include <iostream>
#include <memory>

#include "app/config/theme.h"
#include "app/icons/icons.h"
#include "app/plot/qt_quick_setup.h"
#include "app/shell/isolated_read.h"
#include "app/shell/main_window.h"
#include "app/version.h"

namespace kestrion {

namespace {

const QString END_OF_OPTIONS = QStringLiteral("--");

}  // namespace

bool _asks_for_version(const QStringList& arguments) {
  for (const QString& argument : arguments.mid(1)) {
    if (argument == END_OF_OPTIONS) return false;
    if (argument == QLatin1String("--version")) return true;
  }
  return false;
}

QStringList _files_to_open(const QStringList& arguments) {
  // Qt has already taken its own options out; what remains after the program name are files,
  // with the first "--" only marking where options end.
  QStringList files = arguments.mid(1);
  files.removeOne(END_OF_OPTIONS);
  return files;
}

int run(int argc, char** argv) {
  QStringList given;
  for (int i = 0; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
  // Answered before any window or display is needed.
  if (_asks_for_version(given)) {
    std::cout << "Kestrion " << PACKAGE_VERSION.toStdString() << std::endl;
    return 0;
  }

  std::unique_ptr<QApplication> owned;
  QStringList files;
  if (QApplication::instance() != nullptr) {
    std::cout << "Using existing QApplication instance" << std::endl;
  } else {
    owned = std::make_unique<QApplication>(argc, argv);
    files = _files_to_open(QApplication::arguments());
  }
  QApplication::setApplicationName("Kestrion");
  QApplication::setApplicationDisplayName("Kestrion");
  QApplication::setOrganizationName("Kestrion");
  apply_theme(*static_cast<QApplication*>(QApplication::instance()));
  configure_qt_quick_for_widgets();

  const QIcon icon = app_icon();
  QApplication::setWindowIcon(icon);
  MainWindow window;
  window.setWindowIcon(icon);
  window.show();
  prepare_reader_standby();
  // Files named on the command line open once the event loop runs, so that the raw-parameter
  // dialog and any failure box appear over the shown window.
  if (!files.isEmpty()) {
    QTimer::singleShot(0, &window, [&window, files] { window.open_external_files(files); });
  }
  return QApplication::exec();
}

}  // namespace kestrion
