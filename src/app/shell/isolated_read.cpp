#include "app/shell/isolated_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>
#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <memory>

#include "app/reader_process/file_ranges.h"
#include "app/reader_process/reader_reply.h"
#include "travine/core/memory.h"
#include "travine/registry/data_vectors.h"

namespace kestrion {

namespace {

// The descriptor the reader finds its reply file at.
constexpr int REPLY_FD = 3;
// How long a waiting reader is given to end on its own when the application ends.
constexpr int STANDBY_END_WAIT_MS = 1000;
// What the reader's memory limit leaves to the application and the rest of the system: an eighth
// of the memory available, at least 256 MiB, at most half.
constexpr std::size_t MIN_MEMORY_MARGIN = std::size_t{256} << 20;
// The longest pause between two looks at whether the reader still works.
constexpr int LONGEST_ACTIVITY_CHECK_MS = 1000;

constexpr const char* OUT_OF_MEMORY = "the reader ran out of memory";

// What a process has read and written so far: bytes through its system calls and bytes it made
// the system fetch from the disk (mapped files included). Nothing when the system does not say.
using IoCounters = std::array<unsigned long long, 3>;
std::optional<IoCounters> io_counters(qint64 pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  IoCounters counters{};
  int found = 0;
  std::string name;
  unsigned long long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") counters[0] = value, ++found;
    if (name == "wchar:") counters[1] = value, ++found;
    if (name == "read_bytes:") counters[2] = value, ++found;
  }
  if (found == 0) return std::nullopt;
  return counters;
}

QString reader_program() {
  const ReaderProcessSettings& settings = reader_process_settings();
  if (!settings.program.isEmpty()) return settings.program;
  const QString from_environment = qEnvironmentVariable("KESTRION_READER");
  if (!from_environment.isEmpty()) return from_environment;
  return QDir(QCoreApplication::applicationDirPath()).filePath("kestrion-reader");
}

// A reader process and the reply file it writes.
struct StartedReader {
  std::unique_ptr<QProcess> process;
  UniqueFd reply;
};

// A reader process started ahead of need: it waits on standby for its request, with its reply
// file open at REPLY_FD. It belongs to the application object, so it ends with the application.
class StandbyReader : public QObject {
 public:
  StandbyReader() : QObject(QCoreApplication::instance()) {}
  // A reader still waiting ends on the end of its input; one that does not is stopped.
  ~StandbyReader() override {
    if (!reader.process || reader.process->state() == QProcess::NotRunning) return;
    reader.process->closeWriteChannel();
    if (!reader.process->waitForFinished(STANDBY_END_WAIT_MS)) {
      reader.process->kill();
      reader.process->waitForFinished(-1);
    }
  }
  StartedReader reader;
};

QPointer<StandbyReader>& standby_slot() {
  static QPointer<StandbyReader> standby;
  return standby;
}

// A reader process for `reply`, not yet started.
std::unique_ptr<QProcess> new_reader_process(int reply_fd) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(reader_program());
  process->setArguments({"--standby", "--reply-fd", QString::number(REPLY_FD)});
  process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  // Runs in the child before exec: the reply file goes to the agreed descriptor, open across exec.
  process->setChildProcessModifier([reply_fd] {
    if (reply_fd == REPLY_FD) {
      fcntl(reply_fd, F_SETFD, 0);
    } else {
      dup2(reply_fd, REPLY_FD);
    }
  });
  return process;
}

// Starts reading a range the reader announced ("R {device} {inode} {offset} {length}") when it
// lies in `file`; the reply names it again and is checked then, so anything else is ignored here.
void start_announced_range(const QByteArray& line, const OpenedSourceFile& file,
                           FileRangeReads& reads) {
  const QList<QByteArray> fields = line.split(' ');
  if (fields.size() != 5) return;
  bool ok[4] = {};
  const std::uint64_t device = fields[1].toULongLong(&ok[0]);
  const std::uint64_t inode = fields[2].toULongLong(&ok[1]);
  const std::uint64_t offset = fields[3].toULongLong(&ok[2]);
  const std::uint64_t nbytes = fields[4].toULongLong(&ok[3]);
  if (!(ok[0] && ok[1] && ok[2] && ok[3]) || !file.is(device, inode) || !file.holds(offset, nbytes))
    return;
  try {
    reads.start(offset, static_cast<std::size_t>(nbytes));
  } catch (const std::exception&) {
    // Too large for memory: decoding the reply fails with the reason.
  }
}

// Watches a reader for signs of life: bytes it reads or writes and lines it says. One that shows
// none for `quiet_ms` is reported as not responding (it may be stuck inside a C library), and as
// responding again at its next sign of life.
class ActivityWatch {
 public:
  ActivityWatch(const QProcess& process, int quiet_ms, std::function<void(bool)> responding)
      : _process(process), _quiet_ms(quiet_ms), _responding(std::move(responding)) {
    _check.setInterval(std::clamp(quiet_ms / 4, 1, LONGEST_ACTIVITY_CHECK_MS));
    QObject::connect(&_check, &QTimer::timeout, [this] { check(); });
  }
  void start() {
    _since_activity.start();
    _check.start();
  }
  void saw_output() {
    _since_activity.restart();
    _responding(true);
  }

 private:
  void check() {
    // Where the counters cannot be read, nothing tells a stuck reader from a busy one.
    const std::optional<IoCounters> io = io_counters(_process.processId());
    if (!io || io != _last_io) {
      _last_io = io;
      _since_activity.restart();
    }
    _responding(_since_activity.elapsed() < _quiet_ms);
  }

  const QProcess& _process;
  int _quiet_ms;
  std::function<void(bool)> _responding;
  QTimer _check;
  QElapsedTimer _since_activity;
  std::optional<IoCounters> _last_io;
};

}  // namespace

void prepare_reader_standby() {
  if (QCoreApplication::instance() == nullptr || standby_slot()) return;
  UniqueFd reply;
  try {
    reply = create_reply_file();
  } catch (const std::exception&) {
    return;  // the read that needs it reports why
  }
  auto* standby = new StandbyReader;
  standby->reader.process = new_reader_process(reply.get());
  standby->reader.reply = std::move(reply);
  standby->reader.process->start();
  standby_slot() = standby;
}

// The reader on standby when it can serve, else a new one (not yet started). Throws
// std::system_error when no reply file can be made.
static StartedReader take_reader() {
  if (StandbyReader* standby = standby_slot()) {
    StartedReader reader = std::move(standby->reader);
    delete standby;
    // A reader that stopped while waiting, or that runs another program than the one now set, is
    // not used.
    if (reader.process->state() != QProcess::NotRunning &&
        reader.process->program() == reader_program()) {
      return reader;
    }
  }
  StartedReader reader;
  reader.reply = create_reply_file();
  reader.process = new_reader_process(reader.reply.get());
  return reader;
}

std::size_t default_reader_memory_limit() {
  const std::size_t available = Travine::available_memory_bytes();
  if (available == SIZE_MAX) return 0;
  const std::size_t margin = std::min(std::max(available / 8, MIN_MEMORY_MARGIN), available / 2);
  return available - margin;
}

ReaderProcessSettings& reader_process_settings() {
  static ReaderProcessSettings settings;
  return settings;
}

IsolatedRead::IsolatedRead(std::filesystem::path path, std::optional<double> fs, std::string dtype,
                           QWidget* progress_parent)
    : _path(std::move(path)),
      _fs(fs),
      _dtype(std::move(dtype)),
      _progress_parent(progress_parent) {}

IsolatedRead::~IsolatedRead() { delete _progress; }

QByteArray IsolatedRead::request() const {
  QStringList args{"--dtype", QString::fromStdString(_dtype)};
  if (_fs) args << "--fs" << QString::number(*_fs, 'g', 17);
  if (const std::size_t limit = reader_process_settings().memory_limit_bytes; limit != 0)
    args << "--memory-limit" << QString::number(limit);
  args << reader_process_settings().extra_arguments << "--";
  QByteArray bytes;
  for (const QString& arg : args) bytes += arg.toUtf8() + '\0';
  // The path last, after "--" so that no file name is taken for an option, as its own bytes.
  const std::string& path = _path.native();
  bytes += QByteArray(path.data(), static_cast<qsizetype>(path.size())) + '\0';
  return bytes;
}

LoadedSignal IsolatedRead::run() {
  StartedReader reader;
  try {
    reader = take_reader();
  } catch (const std::exception& e) {
    throw IsolatedReadError(e.what());
  }
  QProcess& process = *reader.process;
  _process = &process;
  // The application's own view of the file: the ranges the reader maps are read from it.
  const UniqueFd file(open(_path.c_str(), O_RDONLY | O_CLOEXEC));
  std::optional<OpenedSourceFile> source;
  struct stat st {};
  if (file.get() >= 0 && fstat(file.get(), &st) == 0) {
    source = OpenedSourceFile{
        file.get(),
        {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)},
        static_cast<std::uint64_t>(st.st_size)};
  }
  std::optional<FileRangeReads> reads;
  if (source) reads.emplace(source->fd);

  QEventLoop loop;
  bool ended = false;
  const auto end = [&] {
    ended = true;
    loop.quit();
  };
  connect(&process, &QProcess::finished, &loop, end);
  ActivityWatch activity(process, reader_process_settings().not_responding_ms,
                         [this](bool responding) { set_responding(responding); });
  // The reader announces the ranges it maps (read from here on at once) and the first allocation
  // its memory limit refused, and says when it has replied, before it exits: the reply is
  // complete then.
  bool replied = false;
  QByteArray said;
  connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
    activity.saw_output();
    said += process.readAllStandardOutput();
    for (qsizetype end_of_line = said.indexOf('\n'); end_of_line >= 0;
         end_of_line = said.indexOf('\n')) {
      const QByteArray line = said.left(end_of_line);
      said.remove(0, end_of_line + 1);
      if (line == "D") {
        replied = true;
        end();
      } else if (line.startsWith("R ") && reads) {
        start_announced_range(line, *source, *reads);
      } else if (line == "M") {
        _out_of_memory = true;
      }
    }
  });
  connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart) end();
  });
  QTimer limit;
  limit.setSingleShot(true);
  connect(&limit, &QTimer::timeout, this, [this] { stop(Stop::TimedOut); });
  limit.start(reader_process_settings().time_limit_s * 1000);
  QTimer progress_delay;
  progress_delay.setSingleShot(true);
  connect(&progress_delay, &QTimer::timeout, this, &IsolatedRead::show_progress);
  progress_delay.start(READ_PROGRESS_DELAY_MS);

  if (process.state() == QProcess::NotRunning) process.start();
  if (!ended) {
    process.write(request());
    process.closeWriteChannel();
    activity.start();
    loop.exec();
  }
  _process = nullptr;
  delete _progress;
  // The next read finds its reader started; it starts once the event loop runs again.
  QTimer::singleShot(0, QCoreApplication::instance(), &prepare_reader_standby);
  if (replied) {
    // The reader is ending on its own; the application object reaps it.
    QProcess* ending = reader.process.release();
    ending->setParent(QCoreApplication::instance());
    if (ending->state() == QProcess::NotRunning) {
      ending->deleteLater();
    } else {
      connect(ending, &QProcess::finished, ending, &QObject::deleteLater);
    }
    return take_reply(reader.reply.get(), source, reads ? &*reads : nullptr);
  }
  // The loop also ends when the application quits; the reader must not outlive the read.
  if (process.state() != QProcess::NotRunning) {
    if (_stop == Stop::None) _stop = Stop::Cancelled;
    process.kill();
    process.waitForFinished(-1);
  }

  switch (_stop) {
    case Stop::Cancelled:
      throw IsolatedReadError("cancelled");
    case Stop::TimedOut:
      throw IsolatedReadError(QString("reading took longer than %1 s and was stopped")
                                  .arg(reader_process_settings().time_limit_s)
                                  .toStdString());
    case Stop::None:
      break;
  }
  // Whatever the reader did once the limit refused it memory, that is why it gave no record.
  if (_out_of_memory) fail_out_of_memory();
  if (process.error() == QProcess::FailedToStart) {
    throw IsolatedReadError("the reader could not be started: " + process.program().toStdString());
  }
  if (process.exitStatus() == QProcess::CrashExit) {
    throw IsolatedReadError("the reader stopped unexpectedly (signal " +
                            std::to_string(process.exitCode()) + ")");
  }
  if (process.exitCode() != 0) {
    throw IsolatedReadError("the reader stopped unexpectedly (exit code " +
                            std::to_string(process.exitCode()) + ")");
  }
  return take_reply(reader.reply.get(), source, reads ? &*reads : nullptr);
}

LoadedSignal IsolatedRead::take_reply(int reply_fd, const std::optional<OpenedSourceFile>& source,
                                      FileRangeReads* reads) const {
  ReaderReply reply;
  try {
    reply = read_reply(reply_fd, source, reads);
  } catch (const std::exception& e) {
    if (_out_of_memory) fail_out_of_memory();
    throw IsolatedReadError(e.what());
  }
  if (const auto* failure = std::get_if<ReaderFailure>(&reply)) {
    if (_out_of_memory) fail_out_of_memory();
    throw IsolatedReadError(failure->message);
  }
  auto& transferred = std::get<TransferredSignal>(reply);
  if (transferred.vectors)
    Travine::register_data_vectors(_store_key(_path), std::move(*transferred.vectors));
  // The path as the application gave it, whatever the reader made of it.
  transferred.signal.path = _path;
  return std::move(transferred.signal);
}

void IsolatedRead::fail_out_of_memory() const { throw IsolatedReadError(OUT_OF_MEMORY); }

void IsolatedRead::cancel() { stop(Stop::Cancelled); }

void IsolatedRead::stop(Stop why) {
  if (_process == nullptr || _process->state() == QProcess::NotRunning || _stop != Stop::None)
    return;
  _stop = why;
  _process->kill();
}

void IsolatedRead::show_progress() {
  if (_process == nullptr || _progress) return;
  auto* box = new QProgressDialog(progress_text(), "Cancel", 0, 0, _progress_parent);
  box->setWindowTitle("Open Signal File");
  box->setWindowModality(Qt::WindowModal);
  box->setMinimumDuration(0);
  box->setAutoClose(false);
  box->setAutoReset(false);
  // Cancel, the close button and Escape all stop the read.
  connect(box, &QProgressDialog::canceled, this, &IsolatedRead::cancel);
  connect(box, &QDialog::rejected, this, &IsolatedRead::cancel);
  _progress = box;
  box->show();
}

QString IsolatedRead::progress_text() const {
  const QString name = QString::fromStdString(_path.filename().string());
  return _not_responding ? name + ": the reader is not responding"
                         : QString::fromUtf8("Reading %1\u2026").arg(name);
}

void IsolatedRead::set_responding(bool responding) {
  if (_not_responding == !responding) return;
  _not_responding = !responding;
  if (_progress) {
    qobject_cast<QProgressDialog*>(_progress.data())->setLabelText(progress_text());
  } else if (_not_responding) {
    show_progress();
  }
}

}  // namespace kestrion
