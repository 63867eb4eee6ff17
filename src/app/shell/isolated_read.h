#pragma once
// Reading one file for the file buffer in the reader process (kestrion-reader), so that a crash or
// hang inside a C library ends that process and not the application. The event loop keeps running
// while the reader works; a read that takes a while shows a progress box with Cancel, and a read
// that passes the time limit is stopped.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/reader_process/record_codec.h"
#include "app/signal_io/loaded_signal.h"

class QProcess;
class QWidget;

namespace kestrion {

struct ReaderProcessSettings {
  // Longest wait for one file before the reader is stopped.
  int time_limit_s = 120;
  // Empty: $KESTRION_READER when set, else kestrion-reader beside the application.
  QString program;
  // Given to every reader after the file's own arguments (tests use the reader's test faults).
  QStringList extra_arguments;
};

// The settings every isolated read uses.
ReaderProcessSettings& reader_process_settings();

// Starts a reader process that waits for the next read, when none waits yet, so that the read does
// not wait for the process to start. Every read prepares the next one; the application prepares
// the first. The waiting reader ends with the application.
void prepare_reader_standby();

// Why a read in the reader process gave no record; what() is the text shown after the file name.
class IsolatedReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Delay before a running read shows its progress box.
inline constexpr int READ_PROGRESS_DELAY_MS = 500;

class IsolatedRead : public QObject {
  Q_OBJECT

 public:
  // `progress_parent` is the window the progress box belongs to.
  IsolatedRead(std::filesystem::path path, std::optional<double> fs, std::string dtype,
               QWidget* progress_parent);
  ~IsolatedRead() override;

  // Reads the file, running the event loop until the reader ends. Registers the file's vectors
  // under its store key as the in-process read does. Throws IsolatedReadError: a reader error with
  // its own message, or why the reader gave no record.
  LoadedSignal run();
  // Stops the reader; run() then fails with "cancelled".
  void cancel();

 private:
  enum class Stop { None, Cancelled, TimedOut };

  // The reader's arguments, as it reads them on standby.
  QByteArray request() const;
  void show_progress();
  void stop(Stop why);
  LoadedSignal take_reply(int reply_fd, const std::optional<OpenedSourceFile>& source,
                          FileRangeReads* reads) const;

  std::filesystem::path _path;
  std::optional<double> _fs;
  std::string _dtype;
  QWidget* _progress_parent;
  QProcess* _process = nullptr;
  QPointer<QWidget> _progress;
  Stop _stop = Stop::None;
};

}  // namespace kestrion
