#pragma once
// Saving a plot window as an image: the switch between live and export colours, the image writer,
// the proposed file name, the export folders and the whole confirm → choose → write export.

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/signal_io/plot_channel.h"

class QCustomPlot;
class QMainWindow;
class QWidget;

namespace kestrion {

// Colours of the paper an image is written on, and of the live dark plots.
inline const QString _EXPORT_BG = QStringLiteral("#ffffff");
inline const QString _EXPORT_FG = QStringLiteral("#1a2330");
inline const QString _EXPORT_LEGEND = QStringLiteral("#000000");
inline const QString _LIVE_BG = QStringLiteral("#1a2330");
inline const QString _LIVE_FG = QStringLiteral("#e7eef5");
inline const QString _LIVE_LEGEND = QStringLiteral("#e7eef5");

inline constexpr int JPEG_QUALITY = 92;
inline const QString SVG_TITLE = QStringLiteral("Kestrion plot");

// An image file could not be written; the message is "Could not write {path}".
class ImageWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Switches the plots and their host widget to export colours (white paper, dark axes, black
// legend text) or back to the live dark colours, and replots them.
void apply_export_paper(const std::vector<QCustomPlot*>& plots, QWidget* host, bool enabled);

// Export colours for the guard's lifetime; the live colours come back in the destructor, also when
// writing throws. Plots or a host deleted meanwhile are skipped.
class ExportPaperGuard {
 public:
  ExportPaperGuard(const std::vector<QCustomPlot*>& plots, QWidget* host);
  ~ExportPaperGuard();
  ExportPaperGuard(const ExportPaperGuard&) = delete;
  ExportPaperGuard& operator=(const ExportPaperGuard&) = delete;

 private:
  std::vector<QCustomPlot*> _alive_plots() const;

  std::vector<QPointer<QCustomPlot>> _plots;
  QPointer<QWidget> _host;
};

// Renders `widget` into `path`: "SVG" as an SVG document titled "Kestrion plot"; "JPG" as JPEG at
// quality 92 and anything else as PNG, both on a white fill. Throws ImageWriteError.
void save_widget_image(QWidget* widget, const QString& path, const QString& fmt);

// `text` with every character other than a letter, a digit, "-", "_" or "." replaced by "_", and
// leading and trailing "." and "_" removed; "kestrion_plot" when nothing is left.
QString _safe_stem(const QString& text);
// "{file stem}_{signal name}_{kind}" for one channel, "kestrion_{kind}" otherwise, made safe.
QString suggested_plot_name(const std::vector<PlotChannel>& channels, const QString& kind);

// The folder the Save dialog starts in: the configured images folder when it exists, else the
// application directory, else the home folder. The channels play no part.
QString export_start_dir(QWidget* window, const std::vector<PlotChannel>& channels);
// Records the folder of `path` as `last_export_dir` of the main window's live configuration.
void remember_export_dir(QWidget* window, const QString& path);

// `path` with the image extension of `fmt` ("svg", "png", "jpg") when its own extension is not one
// of .png, .svg, .jpg and .jpeg (any case); replaces the last extension or adds one.
QString _with_image_extension(const QString& path, const QString& fmt);

// The two questions of an export, replaceable so that tests can answer them.
struct PlotExportPrompts {
  // Shows the question box; true when the user chose Save.
  std::function<bool(QWidget* window, const QString& title, const QString& question)> confirm;
  // Shows the Save File dialog; the chosen path, or empty when cancelled.
  std::function<QString(QWidget* window, const QString& title, const QString& proposed_path,
                        const QString& filter)>
      choose_path;
};

// The modal question box and Save File dialog.
PlotExportPrompts standard_plot_export_prompts();

// Asks, proposes a file name, writes the window's central widget on export colours, restores the
// live colours (then runs `redraw`) and records the export folder. Returns the written path, or
// nothing when the user cancelled or the export failed (the failure is shown in a message box).
std::optional<QString> prompt_and_save_plot(
    QMainWindow* window, const std::vector<QCustomPlot*>& plots,
    const std::vector<PlotChannel>& channels, const QString& fmt,
    const QString& kind = QStringLiteral("time_domain"), const std::function<void()>& redraw = {},
    const PlotExportPrompts& prompts = standard_plot_export_prompts());

}  // namespace kestrion
