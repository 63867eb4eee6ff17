#include "app/shell/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <tuple>

#include "app/config/parameter_configuration_dialog.h"
#include "app/config/system_colors_dialog.h"
#include "app/config/system_configuration_dialog.h"
#include "app/config/theme.h"
#include "app/dialogs/parameter_summary_dialog.h"
#include "app/dialogs/raw_signal_params_dialog.h"
#include "app/help/acknowledgments_dialog.h"
#include "app/help/app_identity_dialog.h"
#include "app/help/author_dialog.h"
#include "app/help/help_dialog.h"
#include "app/icons/icons.h"
#include "app/select/plot_select_limits.h"
#include "app/select/plot_signal_select_dialog.h"
#include "app/shell/isolated_read.h"
#include "app/shell/title_bar.h"
#include "app/shell/window_border.h"
#include "app/signal_io/plot_channels.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "app/time_frequency/time_frequency_magnitude_window.h"
#include "travine/core/errors.h"

namespace kestrion {

namespace {

const QString EM_SEPARATOR = QString::fromUtf8("  \u2014  ");
const char* const NO_FILES_OPEN = "No signal files are open. Use File > Open to load a file first.";
const char* const NOTHING_TO_PLOT =
    "The open files do not contain waveform signals that can be plotted.";

QString file_name_of(const std::filesystem::path& path) {
  return QString::fromStdString(path.filename().string());
}

// The same extension rule as the reader dispatch: ".sig" in any case.
bool is_raw_signal_path(const QString& path) {
  return QString::fromStdString(std::filesystem::path(path.toStdString()).extension().string())
             .compare(".sig", Qt::CaseInsensitive) == 0;
}

QString resolved_text(const std::filesystem::path& path) {
  return QString::fromStdString(_store_key(path));
}

struct PlotActionSpec {
  const char* mode;
  const char* text;
  const char* status_tip;
};

// The plot commands in menu order; the dashes are en dashes.
const PlotActionSpec PLOT_ACTIONS[] = {
    {"time_domain", "&Time domain", "Plot the signal in the time domain"},
    {"time_freq_magnitude", "Time \u2013 frequency &magnitude",
     "Plot time and frequency-domain magnitude"},
    {"time_freq_magnitude_phase", "Time \u2013 frequency magnitude and &phase",
     "Plot time with frequency-domain magnitude and phase"},
    {"time_periodogram", "Time \u2013 &periodogram", "Plot time and the periodogram"},
    {"time_autocorrelation", "Time \u2013 &autocorrelation/autocovariance",
     "Plot time and the autocorrelation or autocovariance"},
};

// Shows the wait cursor on a widget for as long as it lives, also when an exception leaves.
class WaitCursor {
 public:
  explicit WaitCursor(QWidget* widget) : widget_(widget) { widget_->setCursor(Qt::WaitCursor); }
  ~WaitCursor() { widget_->unsetCursor(); }

 private:
  QWidget* widget_;
};

}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  setWindowTitle("Kestrion");
  setMinimumWidth(MINIMUM_WIDTH);
  setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
  setMouseTracking(true);
  setAcceptDrops(true);

  _create_actions();
  _create_header_and_menus();
  _create_toolbar();
  _rebuild_view_menu();

  auto* central = new QWidget(this);
  central->setObjectName("centralPane");
  central->setFixedHeight(0);
  central->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  setCentralWidget(central);

  statusBar()->setSizeGripEnabled(false);
  statusBar()->hide();
  _lock_to_toolbar_height();
  // The first width shows every toolbar item; narrower windows get the overflow button.
  resize(std::max(width(), _toolbar->sizeHint().width() + 2), height());
  new WindowBorder(this);
}

void MainWindow::_create_actions() {
  auto make = [this](const QString& text, const QIcon& icon, const QString& status_tip,
                     const QString& tooltip, auto slot) {
    auto* action = new QAction(icon, text, this);
    action->setStatusTip(status_tip);
    if (!tooltip.isEmpty()) action->setToolTip(tooltip);
    connect(action, &QAction::triggered, this, slot);
    return action;
  };
  act_open = make("&Open...", open_file_icon(), "Open a signal file and read its parameters",
                  "Open file", &MainWindow::open_files);
  act_open->setShortcut(QKeySequence::Open);
  act_summarize =
      make("Signal File Header", summarize_icon(), "View the summary of an open signal file",
           "View the summary of an open signal file", &MainWindow::summarize_header);
  act_clear =
      make("&Clear File Buffer", clear_icon(), "Remove open files from memory",
           "Clear the file buffer. Remove open files from memory.", &MainWindow::clear_file_buffer);
  act_exit = make("E&xit", exit_icon(), "Exit Kestrion", "Exit", &MainWindow::close);
  act_exit->setShortcut(QKeySequence::Quit);
  act_system_colors =
      make("System &colors...", QIcon(), "Choose Kestrion chrome and plot colors (Fusion)", "",
           &MainWindow::configure_system_colors);
  act_parameter_config =
      make("Parameter &configuration...", QIcon(),
           "Choose folder paths and default plot parameters for new plot windows", "",
           &MainWindow::configure_parameters);
  act_read_config =
      make("&Read Configuration...", QIcon(), "Load application configuration from a JSON file", "",
           &MainWindow::read_configuration);
  act_save_config =
      make("&Save Configuration...", QIcon(), "Save application configuration to a JSON file", "",
           [this] { save_configuration(); });
  act_help = make("&Help", QIcon(), "Show Kestrion help", "Help", &MainWindow::show_help);
  act_help->setShortcut(QKeySequence::HelpContents);
  act_help->setShortcutContext(Qt::ApplicationShortcut);
  act_help->setMenuRole(QAction::NoRole);
  act_help_icon = make("Help", help_icon(), "Show Kestrion help", "Help", &MainWindow::show_help);
  act_system_config = make("System configuration", system_configuration_icon(),
                           "Show folders, default parameters, and current system colors",
                           "System configuration", &MainWindow::show_system_configuration);
  act_parameter_config_icon =
      make("Parameter configuration", app_parameters_icon(),
           "Choose folder paths and default plot parameters for new plot windows",
           "Parameter configuration", &MainWindow::configure_parameters);
  act_system_colors_icon = make("System colors", app_color_configuration_icon(),
                                "Choose Kestrion chrome and plot colors (Fusion)", "System colors",
                                &MainWindow::configure_system_colors);
  act_about = make("Kestrion", QIcon(), "About Kestrion", "", &MainWindow::show_about);
  act_author = make("The author", QIcon(), "About the author", "", &MainWindow::show_author);
  act_acknowledgments =
      make("Acknowledgments", QIcon(), "Acknowledgments", "", &MainWindow::show_acknowledgments);

  for (const PlotActionSpec& spec : PLOT_ACTIONS) {
    auto* action = new QAction(QString::fromUtf8(spec.text), this);
    action->setData(QString(spec.mode));
    action->setStatusTip(spec.status_tip);
    connect(action, &QAction::triggered, this,
            [this, action] { _plot_selected(action->data().toString(), action->text()); });
    _plot_actions.push_back(action);
  }
}

void MainWindow::_create_header_and_menus() {
  auto* header = new QWidget(this);
  header->setObjectName("chromeHeader");
  auto* layout = new QVBoxLayout(header);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  _title_bar = new TitleBar(this);
  _menu_bar = new QMenuBar(header);
  _menu_bar->setNativeMenuBar(false);
  layout->addWidget(_title_bar);
  layout->addWidget(_menu_bar);

  QMenu* file_menu = _menu_bar->addMenu("&File");
  file_menu->addAction(act_open);
  file_menu->addAction(act_clear);
  file_menu->addSeparator();
  file_menu->addAction(act_exit);

  _view_menu = _menu_bar->addMenu("&View");
  connect(_view_menu, &QMenu::aboutToShow, this, &MainWindow::_rebuild_view_menu);

  _plot_menu = _menu_bar->addMenu("&Plot");
  for (QAction* action : _plot_actions) _plot_menu->addAction(action);
  connect(_plot_menu, &QMenu::aboutToShow, this, &MainWindow::_update_plot_menu);
  _update_plot_menu();

  QMenu* configure_menu = _menu_bar->addMenu("&Configure");
  configure_menu->addAction(act_system_colors);
  configure_menu->addAction(act_parameter_config);
  configure_menu->addSeparator();
  configure_menu->addAction(act_read_config);
  configure_menu->addAction(act_save_config);

  _menu_bar->addAction(act_help);

  QMenu* about_menu = _menu_bar->addMenu("&About");
  about_menu->addAction(act_about);
  about_menu->addAction(act_author);
  about_menu->addAction(act_acknowledgments);

  setMenuWidget(header);
}

QPushButton* MainWindow::_toolbar_button(const QString& text) {
  auto* button = new QPushButton(text, this);
  button->setObjectName("toolbarButton");
  button->setCursor(Qt::PointingHandCursor);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

void MainWindow::_create_toolbar() {
  _toolbar = new QToolBar("Main", this);
  _toolbar->setObjectName("mainToolbar");
  _toolbar->setMovable(false);
  _toolbar->setFloatable(false);
  _toolbar->setIconSize(QSize(32, 32));
  _toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  _toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
  addToolBar(_toolbar);
  show_toolbar_overflow_arrow(_toolbar);

  _toolbar->addAction(act_open);
  _toolbar->addAction(act_summarize);
  _summarize_button = qobject_cast<QToolButton*>(_toolbar->widgetForAction(act_summarize));
  _toolbar->addAction(act_clear);
  _toolbar->addAction(act_help_icon);
  _toolbar->addAction(act_system_config);
  _toolbar->addAction(act_parameter_config_icon);
  _toolbar->addAction(act_system_colors_icon);

  auto* spacer = new QWidget(_toolbar);
  spacer->setFixedWidth(14);
  spacer->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  _toolbar->addWidget(spacer);

  QPushButton* read = _toolbar_button("Read Configuration");
  connect(read, &QPushButton::clicked, this, &MainWindow::read_configuration);
  _toolbar->addWidget(read);
  QPushButton* save = _toolbar_button("Save Configuration");
  connect(save, &QPushButton::clicked, this, [this] { save_configuration(); });
  _toolbar->addWidget(save);
  _toolbar->addAction(act_exit);
}

// ---- File buffer -------------------------------------------------------------------------------

void MainWindow::open_files() {
  _open_chosen_files(QFileDialog::getOpenFileNames(
      this, "Open Signal File", resolved_folder(_config.signals_dir), open_file_filter()));
}

void MainWindow::open_external_files(const QStringList& paths) { _open_chosen_files(paths); }

void MainWindow::_open_chosen_files(const QStringList& paths) {
  // While a read runs, nothing is asked or recorded (see load_files).
  if (paths.isEmpty() || _current_read != nullptr) return;
  std::optional<double> fs;
  QString dtype = _config.last_raw_dtype;
  if (!_ask_raw_parameters(paths, fs, dtype)) return;
  if (fs) {
    _config.last_raw_fs = *fs;
    _config.last_raw_dtype = dtype;
  }
  _config.last_open_dir = QFileInfo(paths.front()).absolutePath();
  load_files(paths, fs, dtype);
}

bool MainWindow::_ask_raw_parameters(const QStringList& paths, std::optional<double>& fs,
                                     QString& dtype) {
  const auto raw_count = std::count_if(paths.begin(), paths.end(), is_raw_signal_path);
  if (raw_count == 0) return true;
  RawSignalParamsDialog dialog(this, _config.last_raw_fs, _config.last_raw_dtype,
                               static_cast<int>(raw_count));
  if (dialog.exec() != QDialog::Accepted) return false;
  std::tie(fs, dtype) = dialog.values();
  return true;
}

void MainWindow::load_files(const QStringList& paths, std::optional<double> fs,
                            const QString& dtype) {
  // Reads run in the reader process while the event loop runs; one batch at a time.
  if (_current_read != nullptr) return;
  QStringList failures;
  {
    WaitCursor wait(this);
    act_open->setEnabled(false);
    for (const QString& path : paths) {
      const std::filesystem::path p(path.toStdString());
      if (_close_after_read) break;
      try {
        IsolatedRead read(p, fs, dtype.toStdString(), this);
        _current_read = &read;
        const auto forget = qScopeGuard([this] { _current_read = nullptr; });
        _replace_or_append(read.run());
      } catch (const std::exception& e) {
        failures << QString("%1: %2").arg(file_name_of(p), QString::fromUtf8(e.what()));
      }
    }
    act_open->setEnabled(true);
  }
  if (_close_after_read) {
    // The window was closed during the read: finish closing it, with nothing more to report.
    _close_after_read = false;
    QTimer::singleShot(0, this, &QWidget::close);
    return;
  }
  _record_recent_files();
  _refresh_title();
  _rebuild_view_menu();
  _update_plot_menu();
  if (!failures.isEmpty()) {
    QMessageBox::critical(this, "Open Signal File", "Could not read:\n\n" + failures.join("\n"));
  }
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* mime = event->mimeData();
  if (_current_read == nullptr && mime != nullptr && mime->hasUrls()) {
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile()) {
        event->acceptProposedAction();
        return;
      }
    }
  }
  event->ignore();
}

void MainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  if (const QMimeData* mime = event->mimeData(); mime != nullptr) {
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile()) paths << url.toLocalFile();
    }
  }
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The drag source waits for the drop to return; the raw-parameter dialog must not block it.
  QTimer::singleShot(0, this, [this, paths] { open_external_files(paths); });
}

QStringList MainWindow::open_file_paths() const {
  QStringList paths;
  for (const LoadedSignal& entry : _loaded) paths << QString::fromStdString(entry.path.string());
  return paths;
}

QString MainWindow::open_file_filter() const { return QString::fromUtf8(OPEN_FILE_FILTER); }

void MainWindow::_record_recent_files() { _config.recent_files = open_file_paths(); }

void MainWindow::_replace_or_append(LoadedSignal signal) {
  const QString resolved = resolved_text(signal.path);
  for (LoadedSignal& entry : _loaded) {
    if (resolved_text(entry.path) == resolved) {
      entry = std::move(signal);
      return;
    }
  }
  _loaded.push_back(std::move(signal));
}

void MainWindow::_refresh_title() {
  QString title = "Kestrion";
  if (_loaded.size() == 1) {
    title += EM_SEPARATOR + file_name_of(_loaded.front().path);
  } else if (_loaded.size() > 1) {
    title += EM_SEPARATOR + QString("%1 files").arg(_loaded.size());
  }
  setWindowTitle(title);
  _title_bar->set_title(title);
}

QString MainWindow::_file_label(const LoadedSignal& entry) const {
  const QString name = file_name_of(entry.path);
  const auto same_name = std::count_if(_loaded.begin(), _loaded.end(), [&](const LoadedSignal& e) {
    return file_name_of(e.path).compare(name, Qt::CaseInsensitive) == 0;
  });
  if (same_name <= 1) return name;
  const QString folder = QFileInfo(QString::fromStdString(entry.path.string())).absolutePath();
  return name + EM_SEPARATOR + QDir::toNativeSeparators(folder);
}

void MainWindow::_populate_file_menu(QMenu* menu) {
  menu->clear();
  if (_loaded.empty()) {
    menu->addAction("(No files open)")->setEnabled(false);
    return;
  }
  for (std::size_t i = 0; i < _loaded.size(); ++i) {
    const QString full = QString::fromStdString(_loaded[i].path.string());
    QAction* action = menu->addAction(QString("%1.  %2").arg(i + 1).arg(_file_label(_loaded[i])));
    action->setToolTip(full);
    action->setStatusTip(full);
    connect(action, &QAction::triggered, this, [this, i] {
      if (i < _loaded.size()) _show_parameter_summary(_loaded[i]);
    });
  }
}

void MainWindow::_rebuild_view_menu() {
  _populate_file_menu(_view_menu);
  QMenu* old_menu = act_summarize->menu();
  if (_loaded.size() > 1) {
    auto* menu = new QMenu(this);
    _populate_file_menu(menu);
    act_summarize->setMenu(menu);
    if (_summarize_button) _summarize_button->setPopupMode(QToolButton::InstantPopup);
  } else {
    act_summarize->setMenu(static_cast<QMenu*>(nullptr));
    if (_summarize_button) _summarize_button->setPopupMode(QToolButton::DelayedPopup);
  }
  if (old_menu) old_menu->deleteLater();
}

void MainWindow::_update_plot_menu() {
  for (QAction* action : _plot_actions) action->setEnabled(!_loaded.empty());
}

void MainWindow::_show_parameter_summary(const LoadedSignal& entry) {
  ParameterSummaryDialog dialog(
      this, QString::fromUtf8("Signal Parameters \u2014 ") + file_name_of(entry.path),
      QString::fromStdString(entry.summary));
  dialog.exec();
}

void MainWindow::summarize_header() {
  if (_loaded.empty()) {
    QMessageBox::information(this, "Signal File Header", NO_FILES_OPEN);
  } else if (_loaded.size() == 1) {
    _show_parameter_summary(_loaded.front());
  } else {
    _rebuild_view_menu();
  }
}

void MainWindow::clear_file_buffer() {
  const std::size_t count = _loaded.size();
  _loaded.clear();
  clear_signal_cache();
  _record_recent_files();
  _refresh_title();
  _rebuild_view_menu();
  _update_plot_menu();
  _post_status(QString("Cleared %1 file(s) from memory.").arg(count), 4000);
}

void MainWindow::_post_status(const QString& message, int timeout_ms) {
  statusBar()->showMessage(message, timeout_ms);
}

// ---- Plotting ----------------------------------------------------------------------------------

void MainWindow::_plot_selected(const QString& mode, const QString& text) {
  if (_loaded.empty()) {
    QMessageBox::information(this, "Plot", NO_FILES_OPEN);
    return;
  }
  QString plot_label = text;
  plot_label.remove('&');

  std::vector<PlotSignalSelectDialog::FileChannels> channels_by_file;
  bool any_channel = false;
  try {
    WaitCursor wait(this);
    for (const LoadedSignal& entry : _loaded) {
      std::vector<PlotChannel> channels = list_plot_channels(entry);
      any_channel = any_channel || !channels.empty();
      channels_by_file.emplace_back(_file_label(entry), std::move(channels));
    }
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "Plot", QString::fromUtf8(e.what()));
    return;
  }
  if (!any_channel) {
    QMessageBox::information(this, "Plot", NOTHING_TO_PLOT);
    return;
  }

  const int limit = mode == "time_domain" ? TIME_DOMAIN_MAX_SIGNALS : OTHER_PLOT_MAX_SIGNALS;
  PlotSignalSelectDialog dialog(this, plot_label, std::move(channels_by_file), limit);
  if (dialog.exec() != QDialog::Accepted) return;
  _plot_selection = dialog.selected_channels();
  _plot_mode = mode;
  _open_plot_window(mode);
}

void MainWindow::_open_plot_window(const QString& mode) {
  if (mode == "time_domain") {
    _open_time_domain_window();
  } else {
    _open_tf_magnitude_window(mode);
  }
}

void MainWindow::_open_tf_magnitude_window(const QString& mode) {
  const bool show_phase = mode == "time_freq_magnitude_phase";
  const bool show_periodogram = mode == "time_periodogram";
  const bool show_autocorrelation = mode == "time_autocorrelation";
  const char* view = show_phase             ? "magnitude and phase"
                     : show_periodogram     ? "periodogram"
                     : show_autocorrelation ? "autocorrelation/autocovariance"
                                            : "magnitude";
  QWidget* window = nullptr;
  try {
    window = new TimeFrequencyMagnitudeWindow(_plot_selection, this, show_phase, show_periodogram,
                                              show_autocorrelation);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "Plot",
                          QString("Could not open the time\u2013frequency %1 plot window:\n%2")
                              .arg(view, QString::fromUtf8(e.what())));
    return;
  }
  _register_plot_window(window);
}

void MainWindow::_open_time_domain_window() {
  QWidget* window = nullptr;
  try {
    window = new TimeDomainPlotWindow(_plot_selection, this);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "Plot",
                          QString("Could not open the Time-domain plot window:\n%1")
                              .arg(QString::fromUtf8(e.what())));
    return;
  }
  _register_plot_window(window);
}

void MainWindow::_register_plot_window(QWidget* window) {
  _plot_windows.emplace_back(window);
  connect(window, &QObject::destroyed, this,
          [this](QObject* destroyed) { _drop_closed_plot_windows(destroyed); });
  window->show();
  window->raise();
  window->activateWindow();
}

void MainWindow::_drop_closed_plot_windows(const QObject* destroyed) {
  // A widget announces its destruction before its guards are cleared, so the window being
  // destroyed is still named by its pointer here.
  std::erase_if(_plot_windows, [destroyed](const QPointer<QWidget>& w) {
    return w.isNull() || static_cast<const QObject*>(w.data()) == destroyed;
  });
}

// ---- Configuration, help and about -------------------------------------------------------------

namespace {

const char* const CONFIG_FILE_FILTER = "JSON files (*.json);;All files (*.*)";

// Shows a single-instance window, raised and activated.
void present(QWidget* window) {
  window->show();
  window->raise();
  window->activateWindow();
}

QApplication& application() { return *static_cast<QApplication*>(QApplication::instance()); }

}  // namespace

void MainWindow::configure_system_colors() {
  SystemColorsDialog dialog(this, _config.system_colors);
  if (dialog.exec() != QDialog::Accepted) return;
  _config.system_colors = dialog.colors();
  apply_theme(application(), _config.system_colors);
  _post_status("System colors updated. Save the configuration to keep them.", 5000);
}

void MainWindow::configure_parameters() {
  ParameterConfigurationDialog dialog(this, _config);
  if (dialog.exec() != QDialog::Accepted) return;
  dialog.apply_to(_config);
  apply_folder_parameters(_config);
  if (_config_dialog && _config_dialog->isVisible()) show_system_configuration();
  _post_status("Folder paths and plot defaults updated. Save the configuration to keep them.",
               5000);
}

void MainWindow::read_configuration() {
  const QString path = QFileDialog::getOpenFileName(
      this, "Read Configuration", configuration_file_start(_config), CONFIG_FILE_FILTER);
  if (!path.isEmpty()) read_configuration_from(path);
}

void MainWindow::read_configuration_from(const QString& path) {
  try {
    AppConfig loaded = AppConfig::load(path);
    apply_folder_parameters(loaded);
    loaded.last_config_path = path;
    loaded.last_config_dir = QFileInfo(path).absolutePath();
    _config = std::move(loaded);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "Read Configuration",
                          "Could not read configuration:\n" + QString::fromUtf8(e.what()));
    return;
  }
  apply_theme(application(), _config.system_colors);
  if (_config_dialog && _config_dialog->isVisible()) show_system_configuration();
  _post_status("Loaded configuration from " + path, 5000);
}

bool MainWindow::save_configuration() {
  const QString path = QFileDialog::getSaveFileName(
      this, "Save Configuration", configuration_file_start(_config), CONFIG_FILE_FILTER);
  return !path.isEmpty() && save_configuration_to(path);
}

bool MainWindow::save_configuration_to(const QString& path) {
  _config = collect_configuration(*this);
  apply_folder_parameters(_config);
  _config.last_config_path = path;
  _config.last_config_dir = QFileInfo(path).absolutePath();
  try {
    _config.save(path);
  } catch (const std::exception& e) {
    QMessageBox::critical(this, "Save Configuration",
                          "Could not save configuration:\n" + QString::fromUtf8(e.what()));
    return false;
  }
  _post_status("Saved system colors and parameters to " + path, 5000);
  return true;
}

void MainWindow::show_help() {
  if (!_help_dialog) _help_dialog = HelpDialog::create(this);
  if (_help_dialog) present(_help_dialog);
}

void MainWindow::show_system_configuration() {
  if (!_config_dialog) _config_dialog = new SystemConfigurationDialog(this);
  AppConfig shown = _config;
  shown.system_colors = current_colors();
  _config_dialog->populate(shown);
  present(_config_dialog);
}

void MainWindow::show_about() {
  if (!_about_dialog) _about_dialog = AboutDialog::create(this);
  if (_about_dialog) present(_about_dialog);
}

void MainWindow::show_app_identity() {
  if (!_identity_dialog) _identity_dialog = new AppIdentityDialog(this);
  present(_identity_dialog);
}

void MainWindow::show_author() {
  if (!_author_dialog) _author_dialog = new AuthorDialog(this);
  present(_author_dialog);
}

void MainWindow::show_acknowledgments() {
  if (!_acknowledgments_dialog) _acknowledgments_dialog = new AcknowledgmentsDialog(this);
  present(_acknowledgments_dialog);
}

// ---- Window chrome -----------------------------------------------------------------------------

void MainWindow::_lock_to_toolbar_height() {
  const int h1 = menuWidget() ? menuWidget()->sizeHint().height() : 0;
  const int h2 = std::max(_toolbar->sizeHint().height(), 48);
  setMinimumHeight(h1 + h2);
  setMaximumHeight(h1 + h2);
  resize(std::max(width(), _COMPACT_WIDTH), h1 + h2);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  _lock_to_toolbar_height();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (_current_read != nullptr) {
    // The read is stopped first; the window closes when the reading loop has let go of it.
    _close_after_read = true;
    _current_read->cancel();
    event->ignore();
    return;
  }
  for (const QPointer<QWidget>& window : _plot_windows) {
    if (window) window->close();
  }
  _plot_windows.clear();
  event->accept();
}

std::optional<QString> MainWindow::_edge_at(const QPoint& position) const {
  if (position.x() <= _RESIZE_MARGIN) return QString("left");
  if (position.x() >= width() - _RESIZE_MARGIN) return QString("right");
  return std::nullopt;
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    if (auto edge = _edge_at(event->position().toPoint())) {
      _resize_edge = edge;
      _resize_origin = event->globalPosition().toPoint();
      _resize_geom = geometry();
      event->accept();
      return;
    }
  }
  QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
  if (_resize_edge && _resize_geom) {
    const int delta = event->globalPosition().toPoint().x() - _resize_origin.x();
    const QRect g = *_resize_geom;
    if (*_resize_edge == "right") {
      resize(std::max(minimumWidth(), g.width() + delta), height());
    } else {
      const int new_width = std::max(minimumWidth(), g.width() - delta);
      setGeometry(g.x() + (g.width() - new_width), g.y(), new_width, g.height());
    }
    event->accept();
    return;
  }
  if (_edge_at(event->position().toPoint())) {
    setCursor(Qt::SizeHorCursor);
  } else {
    unsetCursor();
  }
  QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
  _resize_edge.reset();
  _resize_geom.reset();
  unsetCursor();
  QMainWindow::mouseReleaseEvent(event);
}

}  // namespace kestrion
