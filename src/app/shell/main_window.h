#pragma once
// The slim frameless main window: title bar, menus and toolbar, the file buffer, and the commands
// that open files, show their header summaries, clear the buffer, configure the program and
// start plot windows.

#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <optional>
#include <vector>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "app/signal_io/loaded_signal.h"
#include "app/signal_io/plot_channel.h"

class QAction;
class QDragEnterEvent;
class QDropEvent;
class QMenu;
class QMenuBar;
class QPushButton;
class QToolBar;
class QToolButton;

namespace kestrion {

class AboutDialog;
class AcknowledgmentsDialog;
class AppIdentityDialog;
class AuthorDialog;
class IsolatedRead;
class HelpDialog;
class SystemConfigurationDialog;
class TitleBar;

inline constexpr int _RESIZE_MARGIN = 6;
inline constexpr int _COMPACT_WIDTH = 750;
inline constexpr int MINIMUM_WIDTH = 600;

class MainWindow : public QMainWindow, public ConfigHost {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);

  // ConfigHost
  AppConfig& live_config() override { return _config; }
  QStringList open_file_paths() const override;
  QString open_file_filter() const override;

  const std::vector<LoadedSignal>& loaded() const { return _loaded; }
  TitleBar* title_bar() const { return _title_bar; }
  QMenu* view_menu() const { return _view_menu; }
  QMenu* plot_menu() const { return _plot_menu; }
  QToolBar* toolbar() const { return _toolbar; }
  QToolButton* summarize_button() const { return _summarize_button; }
  const std::vector<QAction*>& plot_actions() const { return _plot_actions; }
  const std::vector<PlotChannel>& plot_selection() const { return _plot_selection; }
  const QString& plot_mode() const { return _plot_mode; }
  const std::vector<QPointer<QWidget>>& plot_windows() const { return _plot_windows; }

  // Puts a record into the buffer: replaces the entry with the same resolved path in place, or
  // appends it.
  void _replace_or_append(LoadedSignal signal);
  void _refresh_title();
  QString _file_label(const LoadedSignal& entry) const;
  void _populate_file_menu(QMenu* menu);
  void _rebuild_view_menu();
  void _update_plot_menu();
  // "left", "right" or nothing, for a position in window coordinates.
  std::optional<QString> _edge_at(const QPoint& position) const;
  void _lock_to_toolbar_height();

  QAction* act_open = nullptr;
  QAction* act_summarize = nullptr;
  QAction* act_clear = nullptr;
  QAction* act_exit = nullptr;
  QAction* act_system_colors = nullptr;
  QAction* act_parameter_config = nullptr;
  QAction* act_read_config = nullptr;
  QAction* act_save_config = nullptr;
  QAction* act_help = nullptr;
  QAction* act_help_icon = nullptr;
  QAction* act_system_config = nullptr;
  QAction* act_parameter_config_icon = nullptr;
  QAction* act_system_colors_icon = nullptr;
  QAction* act_about = nullptr;
  QAction* act_author = nullptr;
  QAction* act_acknowledgments = nullptr;

 public slots:
  void open_files();
  void summarize_header();
  void clear_file_buffer();
  void configure_system_colors();
  void configure_parameters();
  void read_configuration();
  bool save_configuration();
  void show_help();
  void show_system_configuration();
  void show_about();
  void show_app_identity();
  void show_author();
  void show_acknowledgments();

  // The two configuration commands after their file dialogs.
  void read_configuration_from(const QString& path);
  bool save_configuration_to(const QString& path);

  // Reads the given files into the buffer (the Open command after its dialogs) and reports the
  // failures in one box.
  void load_files(const QStringList& paths, std::optional<double> fs, const QString& dtype);

  // Opens files named outside the Open dialog (on the command line, or dropped on the window) as
  // Open does: raw files ask for their parameters first, and the raw parameters, the folder and
  // the open files are recorded in the configuration.
  void open_external_files(const QStringList& paths);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void _create_actions();
  void _create_header_and_menus();
  void _create_toolbar();
  QPushButton* _toolbar_button(const QString& text);
  void _show_parameter_summary(const LoadedSignal& entry);
  // With raw files among `paths`, asks for their sampling frequency and sample type (pre-filled
  // from the configuration) into `fs` and `dtype`; false when the user cancels.
  bool _ask_raw_parameters(const QStringList& paths, std::optional<double>& fs, QString& dtype);
  // The Open command after its file dialog, also for files named outside it.
  void _open_chosen_files(const QStringList& paths);
  void _plot_selected(const QString& mode, const QString& text);
  void _open_plot_window(const QString& mode);
  void _open_time_domain_window();
  void _open_tf_magnitude_window(const QString& mode);
  void _register_plot_window(QWidget* window);
  // Forgets plot windows that no longer exist, and `destroyed`, which is going.
  void _drop_closed_plot_windows(const QObject* destroyed = nullptr);
  void _post_status(const QString& message, int timeout_ms);
  void _record_recent_files();

  std::vector<LoadedSignal> _loaded;
  // The read running in the reader process, while the event loop runs during it.
  IsolatedRead* _current_read = nullptr;
  bool _close_after_read = false;
  std::vector<PlotChannel> _plot_selection;
  QString _plot_mode;
  std::vector<QPointer<QWidget>> _plot_windows;
  std::vector<QAction*> _plot_actions;

  AppConfig _config;
  QPointer<HelpDialog> _help_dialog;
  QPointer<SystemConfigurationDialog> _config_dialog;
  QPointer<AboutDialog> _about_dialog;
  QPointer<AppIdentityDialog> _identity_dialog;
  QPointer<AuthorDialog> _author_dialog;
  QPointer<AcknowledgmentsDialog> _acknowledgments_dialog;

  TitleBar* _title_bar = nullptr;
  QMenuBar* _menu_bar = nullptr;
  QMenu* _view_menu = nullptr;
  QMenu* _plot_menu = nullptr;
  QToolBar* _toolbar = nullptr;
  QToolButton* _summarize_button = nullptr;

  std::optional<QString> _resize_edge;
  QPoint _resize_origin;
  std::optional<QRect> _resize_geom;
};

}  // namespace kestrion
