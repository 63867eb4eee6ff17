#pragma once
// Reading one file for the file buffer in the reader process (kestrion-reader), so that a crash or
// hang inside a C library ends that process and not the application. The event loop keeps running
// while the reader works; a read that takes a while shows a progress box with Cancel, which says
// so when the reader seems stuck, and a read that passes the time limit is stopped. The reader runs
// under a memory limit, so a library that allocates without end fails the read, not the machine.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/reader_process/record_codec.h"
#include "app/signal_io/loaded_signal.h"

class QProcess;
class QWidget;

namespace kestrion {

// The memory available when called, less a margin for the application and the rest of the system.
std::size_t default_reader_memory_limit();

struct ReaderProcessSettings {
  // Longest wait for one file before the reader is stopped.
  int time_limit_s = 120;
  // Most data memory a reader may take (its heap and private writable mappings; mapped files do
  // not count, so files of any size still open). A read that needs more fails as "the reader ran
  // out of memory". 0: no limit. The default is taken when the settings are first used, as the
  // application starts.
  std::size_t memory_limit_bytes = default_reader_memory_limit();
  // How long a reader may read, write and say nothing before its progress box says it is not
  // responding (it may be stuck inside a C library; Cancel stops it).
  int not_responding_ms = 30000;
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
  QString progress_text() const;
  // Shows whether the reader has shown signs of life lately; a reader that has not gets its
  // progress box at once.
  void set_responding(bool responding);
  void stop(Stop why);
  LoadedSignal take_reply(int reply_fd, const std::optional<OpenedSourceFile>& source,
                          FileRangeReads* reads) const;
  [[noreturn]] void fail_out_of_memory() const;

  std::filesystem::path _path;
  std::optional<double> _fs;
  std::string _dtype;
  QWidget* _progress_parent;
  QProcess* _process = nullptr;
  QPointer<QWidget> _progress;
  Stop _stop = Stop::None;
  bool _not_responding = false;
  // The reader said that its memory limit refused an allocation.
  bool _out_of_memory = false;
};

}  // namespace kestrion
