/*
 * Saves the plots of a window as an SVG, PNG or JPG image. prompt_and_save_plot leads the way: it
 * asks for consent and a path, switches the plots to the export colours through ExportPaperGuard,
 * renders the window's central widget to the file and lets the guard bring the live colours back.
 * The dialogs and event processing in between can destroy widgets, so pointers are checked again
 * after them. Write errors travel as exceptions up to that function, which shows them and returns
 * nullopt.
 */
#include "app/plot/export/plot_export.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMainWindow>
#include <QMessageBox>
#include <QPainter>
#include <QSvgGenerator>
#include <filesystem>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "app/plot/export/format_tumbler.h"
#include "app/plot/plot_widget.h"

namespace kestrion {

namespace {

const QString SAVE_PLOT_TITLE = QStringLiteral("Save plot");
const QString FALLBACK_STEM = QStringLiteral("kestrion_plot");

struct PaperColors {
  QColor background;
  QColor foreground;
  QColor legend;
};

// Both palettes are fixed sets. Going back to live applies the live constants rather than colours
// remembered from before the export, so a colour set elsewhere on these items does not survive
// one.
PaperColors paper_colors(bool exporting) {
  if (exporting) return {QColor(_EXPORT_BG), QColor(_EXPORT_FG), QColor(_EXPORT_LEGEND)};
  return {QColor(_LIVE_BG), QColor(_LIVE_FG), QColor(_LIVE_LEGEND)};
}

// The pen is taken by value and only its colour changes, so width and line style stay as they
// were.
QPen recoloured(QPen pen, const QColor& color) {
  pen.setColor(color);
  return pen;
}

void recolour_axis(QCPAxis* axis, const QColor& color) {
  axis->setBasePen(recoloured(axis->basePen(), color));
  axis->setTickPen(recoloured(axis->tickPen(), color));
  axis->setSubTickPen(recoloured(axis->subTickPen(), color));
  axis->setTickLabelColor(color);
  axis->setLabelColor(color);
}

// The legend and every entry already in it, so existing labels are drawn in the new colour too.
void recolour_legend(QCPLegend* legend, const QColor& color) {
  legend->setTextColor(color);
  for (int i = 0; i < legend->itemCount(); ++i) {
    if (QCPAbstractLegendItem* item = legend->item(i)) item->setTextColor(color);
  }
}

// The plot's main legend and any other legend placed in its layout.
std::vector<QCPLegend*> legends_of(QCustomPlot* plot) {
  std::vector<QCPLegend*> legends;
  if (plot->legend != nullptr) legends.push_back(plot->legend);
  // The search is recursive, so legends nested in inner layouts are found too. The main legend can
  // turn up here again and is skipped, which keeps it in the list once.
  for (QCPLayoutElement* element : plot->plotLayout()->elements(true)) {
    auto* legend = qobject_cast<QCPLegend*>(element);
    if (legend != nullptr && legend != plot->legend) legends.push_back(legend);
  }
  return legends;
}

// Writes through `write` into `path` and checks the result: the file must have been opened,
// written and flushed without error and must not be empty. Image writers report many failures
// only through the device (a full disk surfaces when the buffer is flushed) or not at all (the
// SVG generator), and a failed export must never be reported as saved.
ImageWriteError could_not_write(const QString& path) {
  // The message is UTF-8, and prompt_and_save_plot decodes what() as UTF-8, so a path with
  // accented letters is shown intact.
  return ImageWriteError(QStringLiteral("Could not write %1").arg(path).toStdString());
}

void write_checked(const QString& path, const std::function<bool(QIODevice*)>& write) {
  const auto fail = [&path] { return could_not_write(path); };
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw fail();
  const bool written = write(&file);
  // Flushed explicitly so that its result can be tested: data still in the buffer may fail to
  // reach the disk even when the writer returned true.
  const bool flushed = file.flush();
  file.close();
  if (!written || !flushed || file.error() != QFileDevice::NoError) throw fail();
  const QFileInfo result(path);
  if (!result.exists() || result.size() <= 0) throw fail();
}

// The extension of the last path component ("" when it has none; a leading dot does not count).
QString extension_of(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  int first = 0;
  while (first < name.size() && name.at(first) == QLatin1Char('.')) ++first;
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  // A dot counts only after the leading dots: ".png" has first = 1 and dot = 0 and gives "",
  // "a.tar.gz" gives ".gz", and "plot." gives ".", which _with_image_extension then replaces.
  return dot > first ? name.mid(dot) : QString();
}

QString file_filter(const QString& fmt) {
  if (fmt == QLatin1String("SVG")) return QStringLiteral("SVG image (*.svg)");
  if (fmt == QLatin1String("PNG")) return QStringLiteral("PNG image (*.png)");
  if (fmt == QLatin1String("JPG")) return QStringLiteral("JPEG image (*.jpg *.jpeg)");
  return QStringLiteral("All files (*.*)");
}

}  // namespace

// Switches between paper and live colours in place, for the host, the plots, their axes and their
// legends. Null plots and a null host are skipped. ExportPaperGuard calls it in pairs, so whatever
// is recoloured for paper here must also be recoloured on the way back.
void apply_export_paper(const std::vector<QCustomPlot*>& plots, QWidget* host, bool enabled) {
  const PaperColors colors = paper_colors(enabled);
  if (host != nullptr) {
    // This replaces the host's whole style sheet, and having no selector it reaches the host's
    // child widgets as well.
    host->setStyleSheet(QStringLiteral("background-color: %1;").arg(colors.background.name()));
  }
  for (QCustomPlot* plot : plots) {
    if (plot == nullptr) continue;
    plot->setBackground(QBrush(colors.background));
    for (QCPAxisRect* rect : plot->axisRects()) {
      // A data area without a fill of its own shows the plot's background.
      if (rect->backgroundBrush().style() != Qt::NoBrush) {
        rect->setBackground(QBrush(colors.background));
      }
      for (QCPAxis* axis : rect->axes()) recolour_axis(axis, colors.foreground);
    }
    for (QCPLegend* legend : legends_of(plot)) recolour_legend(legend, colors.legend);
    // A plot widget draws afresh at every paint; the toolkit's own widget paints from layer
    // buffers that only a replot brings up to date.
    if (auto* widget = qobject_cast<PlotWidget*>(plot)) {
      widget->update();
    } else {
      plot->replot();
    }
  }
}

// Holds the export colours for as long as it lives. Constructor and destructor each collect the
// surviving plots anew, since events processed in between may delete some of them; going through
// the destructor restores the colours after an exception too.
ExportPaperGuard::ExportPaperGuard(const std::vector<QCustomPlot*>& plots, QWidget* host)
    : _plots(plots.begin(), plots.end()), _host(host) {
  apply_export_paper(_alive_plots(), _host, true);
}

ExportPaperGuard::~ExportPaperGuard() { apply_export_paper(_alive_plots(), _host, false); }

std::vector<QCustomPlot*> ExportPaperGuard::_alive_plots() const {
  std::vector<QCustomPlot*> alive;
  for (const QPointer<QCustomPlot>& plot : _plots) {
    if (plot) alive.push_back(plot.data());
  }
  return alive;
}

// Renders the widget at its current size. The format comes from fmt alone, not from the extension
// of the path, and whatever is neither SVG nor JPG after normalising is written as PNG. Throws
// through write_checked when the file cannot be written.
void save_widget_image(QWidget* widget, const QString& path, const QString& fmt) {
  const QString format = normalize_save_format(fmt);
  const QSize size = widget->size();
  if (format == QLatin1String("SVG")) {
    write_checked(path, [&](QIODevice* device) {
      QSvgGenerator generator;
      generator.setOutputDevice(device);
      generator.setSize(size);
      // The view box equals the size, so one SVG user unit is one widget pixel.
      generator.setViewBox(QRect(QPoint(0, 0), size));
      generator.setTitle(SVG_TITLE);
      QPainter painter;
      if (!painter.begin(&generator)) return false;
      widget->render(&painter, QPoint(0, 0));
      // Ending the painter makes the generator finish its document, so this has to happen before
      // write_checked flushes and closes the device.
      return painter.end();
    });
    return;
  }
  QImage image(size, QImage::Format_RGB32);
  // A new QImage holds uninitialised pixels; the fill gives parts the widget leaves unpainted the
  // paper colour.
  image.fill(QColor(_EXPORT_BG));
  {
    // Scoped so that painting has ended before the image is encoded.
    QPainter painter(&image);
    widget->render(&painter, QPoint(0, 0));
  }
  const bool jpeg = format == QLatin1String("JPG");
  write_checked(path, [&](QIODevice* device) {
    // -1 asks Qt for the default quality setting; only JPEG gets a chosen one.
    return image.save(device, jpeg ? "JPG" : "PNG", jpeg ? JPEG_QUALITY : -1);
  });
}

// Makes a file name part out of free text: characters other than letters, digits, '-', '_' and '.'
// become '_', then dots and underscores are cut from both ends. "Speed (km/h)" turns into
// "Speed__km_h_" and ends as "Speed__km_h"; text with nothing left, such as "..", gives
// FALLBACK_STEM.
QString _safe_stem(const QString& text) {
  QString safe;
  // Walks whole code points, not UTF-16 units, so a letter stored as a surrogate pair is kept
  // instead of becoming two underscores.
  for (const char32_t code : text.toUcs4()) {
    const bool keep = QChar::isLetterOrNumber(code) || code == U'-' || code == U'_' || code == U'.';
    if (keep) {
      safe += QString::fromUcs4(&code, 1);
    } else {
      safe += QLatin1Char('_');
    }
  }
  const auto trimmed = [](QChar c) { return c == QLatin1Char('.') || c == QLatin1Char('_'); };
  qsizetype begin = 0;
  qsizetype end = safe.size();
  while (begin < end && trimmed(safe.at(begin))) ++begin;
  while (end > begin && trimmed(safe.at(end - 1))) --end;
  const QString stem = safe.mid(begin, end - begin);
  return stem.isEmpty() ? FALLBACK_STEM : stem;
}

// One channel gives file, channel and kind: "run1.csv", "Speed" and "time" make "run1_Speed_time".
// Several channels, or none, give "kestrion_time". The extension is added by the caller.
QString suggested_plot_name(const std::vector<PlotChannel>& channels, const QString& kind) {
  const QString slug = _safe_stem(kind);
  if (channels.size() != 1) return _safe_stem(QStringLiteral("kestrion_") + slug);
  const PlotChannel& channel = channels.front();
  const QString file_stem =
      QString::fromStdString(std::filesystem::path(channel.file_name).stem().string());
  return _safe_stem(file_stem + QLatin1Char('_') + QString::fromStdString(channel.name) +
                    QLatin1Char('_') + slug);
}

QString export_start_dir(QWidget* window, const std::vector<PlotChannel>& /*channels*/) {
  return resolved_folder(host_config(window).images_dir);
}

// Without a config host above the window nothing is stored.
void remember_export_dir(QWidget* window, const QString& path) {
  if (ConfigHost* host = find_config_host(window)) {
    host->live_config().last_export_dir = QFileInfo(path).absolutePath();
  }
}

// Keeps a known image extension in any case, so "trace.PNG" is returned unchanged. Any other
// extension is replaced: with PNG chosen, "trace.txt" and "trace" both become "trace.png".
QString _with_image_extension(const QString& path, const QString& fmt) {
  static const QStringList kept = {".png", ".svg", ".jpg", ".jpeg"};
  const QString extension = extension_of(path);
  if (kept.contains(extension.toLower())) return path;
  const QString base = path.left(path.size() - extension.size());
  return base + QLatin1Char('.') + normalize_save_format(fmt).toLower();
}

// The two questions of an export as replaceable functions, here bound to the standard dialogs.
// confirm is true only for Save, so closing the box counts as cancelling; choose_path returns an
// empty string on cancel, which prompt_and_save_plot takes as the end of the export.
PlotExportPrompts standard_plot_export_prompts() {
  PlotExportPrompts prompts;
  prompts.confirm = [](QWidget* window, const QString& title, const QString& question) {
    return QMessageBox::question(window, title, question, QMessageBox::Save | QMessageBox::Cancel,
                                 QMessageBox::Save) == QMessageBox::Save;
  };
  prompts.choose_path = [](QWidget* window, const QString& title, const QString& proposed,
                           const QString& filter) {
    return QFileDialog::getSaveFileName(window, title, proposed, filter);
  };
  return prompts;
}

// Returns the path written, or nullopt when the user cancels, there is nothing to render, the
// write fails or the window has closed by the end. The warning and error boxes are shown directly
// rather than through the prompts.
std::optional<QString> prompt_and_save_plot(QMainWindow* window,
                                            const std::vector<QCustomPlot*>& plots,
                                            const std::vector<PlotChannel>& channels,
                                            const QString& fmt, const QString& kind,
                                            const std::function<void()>& redraw,
                                            const PlotExportPrompts& prompts) {
  // The dialogs and the event processing below run nested event loops, in which the window may
  // close or rebuild its plots; everything is held through guarded pointers.
  const QPointer<QMainWindow> guarded_window(window);
  if (!guarded_window) return std::nullopt;
  const std::vector<QPointer<QCustomPlot>> guarded_plots(plots.begin(), plots.end());

  const QString format = normalize_save_format(fmt);
  if (!prompts.confirm(window, SAVE_PLOT_TITLE,
                       QStringLiteral("Save this plot as %1?").arg(format))) {
    return std::nullopt;
  }
  const QString suffix = format.toLower();
  const QString proposed = QDir(export_start_dir(window, channels))
                               .filePath(suggested_plot_name(channels, kind) + '.' + suffix);
  const QString chosen =
      prompts.choose_path(window, SAVE_PLOT_TITLE, proposed, file_filter(format));
  if (chosen.isEmpty() || !guarded_window) return std::nullopt;
  const QString path = _with_image_extension(chosen, format);

  QWidget* host = window->centralWidget();
  if (host == nullptr) {
    QMessageBox::warning(window, SAVE_PLOT_TITLE, QStringLiteral("There is no plot to save."));
    return std::nullopt;
  }

  // Collected only now, after the dialogs, so plots deleted while they were open are left out.
  std::vector<QCustomPlot*> alive;
  for (const QPointer<QCustomPlot>& plot : guarded_plots) {
    if (plot) alive.push_back(plot.data());
  }
  const QPointer<QWidget> guarded_host(host);
  bool saved = false;
  {
    ExportPaperGuard paper(alive, host);
    try {
      // Pending layout and paint events run first, then the host is repainted at once in the
      // export colours. Either round of events can delete the host, hence the check before each
      // use; a lost host is reported like a failed write.
      QApplication::processEvents();
      if (guarded_host) host->repaint();
      QApplication::processEvents();
      if (!guarded_host) {
        throw could_not_write(path);
      }
      save_widget_image(host, path, format);
      saved = true;
    } catch (const std::exception& e) {
      // Shown while the export colours are still on screen; the guard restores them after.
      QMessageBox::critical(
          guarded_window, SAVE_PLOT_TITLE,
          QStringLiteral("Could not save the plot:\n") + QString::fromUtf8(e.what()));
    }
  }
  // The guard's scope has ended, so these events are handled with the live colours back. From here
  // on a failed save takes the same way as a good one, redraw included; the early returns above
  // never reach redraw.
  QApplication::processEvents();
  if (redraw) redraw();
  if (!saved || !guarded_window) return std::nullopt;
  // Reached only after a completed save, so a cancelled or failed export leaves the remembered
  // folder alone.
  remember_export_dir(guarded_window, path);
  return path;
}

}  // namespace kestrion
