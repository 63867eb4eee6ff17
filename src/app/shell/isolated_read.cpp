#include "app/shell/isolated_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include "app/reader_process/reader_reply.h"
#include "travine/registry/data_vectors.h"

namespace kestrion {

namespace {

// The descriptor the reader finds its reply file at.
constexpr int REPLY_FD = 3;

QString reader_program() {
  const ReaderProcessSettings& settings = reader_process_settings();
  if (!settings.program.isEmpty()) return settings.program;
  const QString from_environment = qEnvironmentVariable("KESTRION_READER");
  if (!from_environment.isEmpty()) return from_environment;
  return QDir(QCoreApplication::applicationDirPath()).filePath("kestrion-reader");
}

}  // namespace

ReaderProcessSettings& reader_process_settings() {
  static ReaderProcessSettings settings;
  return settings;
}

IsolatedRead::IsolatedRead(std::filesystem::path path, std::optional<double> fs, std::string dtype,
                           QWidget* progress_parent)
    : _path(std::move(path)), _fs(fs), _dtype(std::move(dtype)), _progress_parent(progress_parent) {}

IsolatedRead::~IsolatedRead() { delete _progress; }

QStringList IsolatedRead::reader_arguments() const {
  QStringList args{QString::fromStdString(_path.string()), "--reply-fd", QString::number(REPLY_FD),
                   "--dtype", QString::fromStdString(_dtype)};
  if (_fs) args << "--fs" << QString::number(*_fs, 'g', 17);
  return args + reader_process_settings().extra_arguments;
}

LoadedSignal IsolatedRead::run() {
  UniqueFd reply;
  try {
    reply = create_reply_file();
  } catch (const std::exception& e) {
    throw IsolatedReadError(e.what());
  }
  QProcess process;
  _process = &process;
  process.setProgram(reader_program());
  process.setArguments(reader_arguments());
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  const int fd = reply.get();
  // Runs in the child before exec: the reply file goes to the agreed descriptor, open across exec.
  process.setChildProcessModifier([fd] {
    if (fd == REPLY_FD) {
      fcntl(fd, F_SETFD, 0);
    } else {
      dup2(fd, REPLY_FD);
    }
  });

  QEventLoop loop;
  bool ended = false;
  const auto end = [&] {
    ended = true;
    loop.quit();
  };
  connect(&process, &QProcess::finished, &loop, end);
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

  process.start();
  if (!ended) loop.exec();
  // The loop also ends when the application quits; the reader must not outlive the read.
  if (process.state() != QProcess::NotRunning) {
    if (_stop == Stop::None) _stop = Stop::Cancelled;
    process.kill();
    process.waitForFinished(-1);
  }
  _process = nullptr;
  delete _progress;

  switch (_stop) {
    case Stop::Cancelled: throw IsolatedReadError("cancelled");
    case Stop::TimedOut:
      throw IsolatedReadError(QString("reading took longer than %1 s and was stopped")
                                  .arg(reader_process_settings().time_limit_s)
                                  .toStdString());
    case Stop::None: break;
  }
  if (process.error() == QProcess::FailedToStart) {
    throw IsolatedReadError("the reader could not be started: " + process.program().toStdString());
  }
  if (process.exitStatus() == QProcess::CrashExit) {
    throw IsolatedReadError("the reader stopped unexpectedly (signal " + std::to_string(process.exitCode()) + ")");
  }
  if (process.exitCode() != 0) {
    throw IsolatedReadError("the reader stopped unexpectedly (exit code " + std::to_string(process.exitCode()) + ")");
  }
  return take_reply(fd);
}

LoadedSignal IsolatedRead::take_reply(int reply_fd) const {
  ReaderReply reply;
  try {
    reply = read_reply(reply_fd);
  } catch (const std::exception& e) {
    throw IsolatedReadError(e.what());
  }
  if (const auto* failure = std::get_if<ReaderFailure>(&reply)) throw IsolatedReadError(failure->message);
  auto& transferred = std::get<TransferredSignal>(reply);
  if (transferred.vectors) Travine::register_data_vectors(_store_key(_path), std::move(*transferred.vectors));
  // The path as the application gave it, whatever the reader made of it.
  transferred.signal.path = _path;
  return std::move(transferred.signal);
}

void IsolatedRead::cancel() { stop(Stop::Cancelled); }

void IsolatedRead::stop(Stop why) {
  if (_process == nullptr || _process->state() == QProcess::NotRunning || _stop != Stop::None) return;
  _stop = why;
  _process->kill();
}

void IsolatedRead::show_progress() {
  if (_process == nullptr || _progress) return;
  auto* box = new QProgressDialog(
      QString::fromUtf8("Reading %1\u2026").arg(QString::fromStdString(_path.filename().string())), "Cancel", 0, 0,
      _progress_parent);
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

}  // namespace kestrion
