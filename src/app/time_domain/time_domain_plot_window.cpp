/*
 * Draws one window of N samples of each chosen channel, in a shared pane or a column of panes, and
 * reports it in the status line. The view is held in start_, the window length and the mode flags;
 * _apply_window turns them into x limits, curve data, y ranges and status text. plots_ and
 * view_boxes_ run in step by pane, curves_ and markers_ by channel, so an overlay has one plot but
 * several curves. Rebuilding the panes leaves them empty until _apply_window runs. Summary levels
 * are built on other threads, whose completion reaches the window through queued calls.
 */
#include "app/time_domain/time_domain_plot_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <set>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "app/plot/channel_axes.h"
#include "app/plot/column_title.h"
#include "app/plot/export/format_tumbler.h"
#include "app/plot/export/plot_export.h"
#include "app/plot/export/save_cluster.h"
#include "app/plot/navigation/window_navigation.h"
#include "app/plot/pane_splitter.h"
#include "app/plot/plot_widget.h"
#include "app/plot/plot_window_constants.h"
#include "app/plot/plot_window_size.h"
#include "app/plot/plot_window_style.h"
#include "app/plot/range_controls.h"
#include "app/plot/sample_series.h"
#include "app/plot/slide_timer.h"
#include "app/plot/toolbar_flow.h"
#include "app/plot/window_teardown.h"
#include "app/signal_io/level_builds.h"
#include "travine/core/errors.h"

namespace kestrion {
namespace {

// Runs in the member initialiser, so an empty list ends construction before any pane or toolbar
// exists. Later code relies on this when it takes channels_.front() or plots_.front() without a
// check.
std::vector<PlotChannel> require_channels(std::vector<PlotChannel> channels) {
  if (channels.empty()) {
    throw Travine::InvalidValueError("TimeDomainPlotWindow requires at least one signal.");
  }
  return channels;
}

// Takes the samples one channel has in the window, not N: 256 samples give size 7, 257 give 5 and
// 1025 give 3. A short channel can thus have larger markers than a long one beside it.
int marker_size_for(std::int64_t count) {
  if (count <= 256) return 7;
  if (count <= 1024) return 5;
  return 3;
}

}  // namespace

TimeDomainPlotWindow::TimeDomainPlotWindow(std::vector<PlotChannel> channels, QWidget* parent)
    : QMainWindow(parent), channels_(require_channels(std::move(channels))) {
  setWindowFlag(Qt::Window, true);
  // Closing deletes the window, so it has to be created with new, and a plain pointer to it
  // dangles after the close.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setStyleSheet(plot_window_style_sheet());

  const AppConfig cfg = config();
  signals_.reserve(channels_.size());
  for (const PlotChannel& channel : channels_) {
    signals_.emplace_back(channel.array);
    // The longest channel sets the range that start_ may cover; shorter ones simply run out of
    // samples before its end.
    max_len_ = std::max(max_len_, signals_.back().size());
  }
  start_ = 0;
  discrete_ = cfg.discrete_waveform;
  overlay_ = cfg.overlay;
  // The configured wish for a time axis holds only if the channels allow it; otherwise the window
  // opens on sample indices.
  show_time_ = cfg.show_time && _can_use_time_axis();
  antialias_ = cfg.antialias;
  committed_n_ = nav::initial_window_length(cfg.n, max_len_);
  zoom_.reset();

  // Comes before the toolbar, while toolbar_built_ is still false, so this first build reads no
  // toolbar buttons.
  _build_plot_area();

  timer_ = new SlideTimer(this);
  connect(timer_, &QTimer::timeout, this, &TimeDomainPlotWindow::_step_forward);

  TimeDomainToolbarStart start;
  start.n = committed_n_;
  start.channel_count = static_cast<int>(channels_.size());
  start.discrete = discrete_;
  start.overlay_asked = overlay_;
  start.show_time = show_time_;
  start.time_axis_usable = _can_use_time_axis();
  toolbar_ = build_time_domain_toolbar(this, cfg, start);
  const SaveCluster save = make_save_cluster(toolbar_.flow, [this] { _save_plot(); });
  // The exit button stays last in the row, with the save controls just ahead of it.
  toolbar_.flow->insert_before(save.cluster, toolbar_.exit_button);
  tumbler_ = save.tumbler;
  toolbar_built_ = true;
  _connect_toolbar();
  statusBar();
  _refresh_title();
  _after_toolbar();
  // Registers the builds ahead of the first redraw, so that redraw's status line can already show
  // their progress.
  _summarise_channels();
  _apply_window();
}

TimeDomainPlotWindow::~TimeDomainPlotWindow() {
  // Once removed, a callback is never called again; one already posted goes with the window.
  for (const auto& [build, id] : level_callbacks_) build->remove_done_callback(id);
  // The toolbar's fields may still finish an edit while the base class deletes them.
  disconnect_children_from(this);
}

// Asks the host on each call and keeps no copy, so panes built later use the settings the host
// gives at that moment.
AppConfig TimeDomainPlotWindow::config() const { return host_config(parentWidget()); }

// ---- Plot area -------------------------------------------------------------------------------

bool TimeDomainPlotWindow::_uses_overlay() const { return overlay_ || channels_.size() == 1; }

// Discards all panes and makes new ones for the current layout. The vectors hold plain pointers
// into the widget tree and are emptied first, so none refers to the old panes. The new curves have
// no data, so a caller has to follow with _apply_window.
void TimeDomainPlotWindow::_build_plot_area() {
  _clear_zoom_regions();
  plots_.clear();
  view_boxes_.clear();
  curves_.clear();
  markers_.clear();

  auto* host = new QWidget;
  const int count = static_cast<int>(channels_.size());
  if (_uses_overlay()) {
    PlotWidget* plot = _new_plot_widget(true);
    for (int k = 0; k < count; ++k) _add_trace(plot, k);
  } else {
    for (int k = 0; k < count; ++k) {
      const bool bottom = k == count - 1;
      PlotWidget* plot = _new_plot_widget(bottom);
      // The bottom pane's tick labels read for every pane above it.
      plot->set_bottom_tick_labels_optional(!bottom);
      _add_trace(plot, k);
      // Ties each lower pane's x axis to the first pane, so the stack moves as one.
      if (k > 0) plot->link_x_to(plots_.front());
    }
    link_plot_column(plots_, host);
  }

  host->setObjectName(QStringLiteral("plotHost"));
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, PLOT_RIGHT_MARGIN_PX, 0);
  layout->setSpacing(0);
  if (plots_.size() == 1) {
    layout->addWidget(plots_.front());
  } else {
    auto* splitter = new PaneSplitter(host);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(3);
    for (std::size_t i = 0; i < plots_.size(); ++i) {
      splitter->addWidget(plots_[i]);
      splitter->setStretchFactor(static_cast<int>(i), 1);
    }
    layout->addWidget(splitter);
  }
  // Taking the old host out hands its ownership to this method. Deferred deletion lets an event
  // handler still running in one of the old panes return before they are destroyed.
  if (QWidget* old = takeCentralWidget()) old->deleteLater();
  setCentralWidget(host);

  // New panes start with the grid and the legend on, so after a rebuild the buttons' states have
  // to be applied again.
  if (toolbar_built_) {
    _on_grid_toggled(toolbar_.grid_button->isChecked());
    for (PlotWidget* plot : plots_) plot->set_legend_visible(toolbar_.name_button->isChecked());
  }
  _apply_plot_window_size();
  // The view boxes are new as well, so an armed zoom has to set its cursor on them again.
  if (zoom_.armed()) _set_zoom_cursors(true);
}

// Appends the plot and its view box together, which keeps both vectors aligned by index. The plot
// has no parent yet; the layout or splitter in _build_plot_area adopts it.
PlotWidget* TimeDomainPlotWindow::_new_plot_widget(bool shows_x_label) {
  const AppConfig cfg = config();
  auto* box = new TimeShiftViewBox;
  // The view box passes drags back to this window through this pointer.
  box->time_window = this;
  auto* plot = new PlotWidget(nullptr, box);
  plot->set_antialiased(antialias_);
  plot->set_background_color(QColor(QString::fromLatin1(PLOT_BACKGROUND)));
  plot->set_axes_color(QColor(QString::fromLatin1(PLOT_FOREGROUND)));
  plot->set_legend_text_color(QColor(QString::fromLatin1(PLOT_FOREGROUND)));
  plot->set_axis_label(QCPAxis::atLeft, tr("Amplitude"));
  plot->set_axis_label(QCPAxis::atBottom,
                       shows_x_label ? (show_time_ ? tr("Time (s)") : tr("Sample")) : QString());
  plot->set_grid(true, cfg.grid_alpha);
  plot->set_legend_visible(true);
  plots_.push_back(plot);
  view_boxes_.push_back(box);
  return plot;
}

// Has to be called with k rising from 0 without gaps: curves and markers are appended, and
// _draw_channel later finds them at index k.
void TimeDomainPlotWindow::_add_trace(PlotWidget* plot, int k) {
  const AppConfig cfg = config();
  // The colour follows the channel's index, so a signal keeps it when the layout changes.
  const QColor color = trace_color(cfg, k);
  const PlotChannel& channel = channels_[static_cast<std::size_t>(k)];
  auto* curve =
      plot->add_curve(QPen(color, cfg.pen_width),
                      QStringLiteral("%1 / %2").arg(QString::fromStdString(channel.file_name),
                                                    QString::fromStdString(channel.name)));
  auto* markers = plot->add_markers(static_cast<double>(cfg.marker_size), QBrush(color),
                                    QPen(QColor(QString::fromLatin1(MARKER_OUTLINE)), 0.8));
  markers->setVisible(false);
  // In discrete mode both draw the same reduction of the channel's window.
  markers->share_reduction_of(curve);
  curves_.push_back(curve);
  markers_.push_back(markers);
}

void TimeDomainPlotWindow::_apply_plot_window_size() {
  const AppConfig cfg = config();
  // Stacked panes get twice the configured height however many there are: with a plot_height of
  // 400, two or five channels ask for 800, and an overlay or a single channel for 400.
  const bool doubled = channels_.size() > 1 && !overlay_;
  const int height = static_cast<int>(cfg.plot_height) * (doubled ? 2 : 1);
  resize_plot_window(this, plot_window_width(this, static_cast<int>(cfg.plot_width)), height);
}

// ---- Axes ------------------------------------------------------------------------------------

std::optional<double> TimeDomainPlotWindow::_channel_fs(int index) const {
  return usable_fs(channels_[static_cast<std::size_t>(index)]);
}

// One channel without a sampling frequency rules out the time axis for all, since they share one x
// range.
bool TimeDomainPlotWindow::_can_use_time_axis() const { return every_channel_has_fs(channels_); }

std::vector<double> TimeDomainPlotWindow::_x_values(std::int64_t start, std::int64_t count,
                                                    std::optional<double> fs) const {
  return slice_x_values(start, count, fs, show_time_);
}

// Reads start_ as it stands, so it has to be clamped before this is called.
std::pair<double, double> TimeDomainPlotWindow::_x_limits(std::int64_t n) const {
  return time_window_x_limits(channels_, signals_, start_, n, show_time_);
}

// Only the last pane carries the label, the same rule _build_plot_area follows when it creates the
// panes.
void TimeDomainPlotWindow::_update_x_axis_labels() {
  const QString label = show_time_ ? tr("Time (s)") : tr("Sample");
  for (std::size_t i = 0; i < plots_.size(); ++i) {
    const bool shows = i + 1 == plots_.size();
    plots_[i]->set_axis_label(QCPAxis::atBottom, shows ? label : QString());
  }
}

// ---- Drawing ---------------------------------------------------------------------------------

void TimeDomainPlotWindow::_draw_channel(int k, std::int64_t n) {
  const auto i = static_cast<std::size_t>(k);
  TraceCurve* curve = curves_[i];
  ScatterMarkers* markers = markers_[i];
  // The curves read the samples they draw from the channel, through its summary levels once
  // those are built: a window of any length is never converted whole.
  const ChannelWindow window = signals_[i].window(start_, n, levels_used_);
  // A channel shorter than the longest may have nothing in this window. Its old curve and markers
  // have to be cleared, or they would stay from the previous position.
  if (window.count == 0) {
    curve->clear_data();
    markers->clear_data();
    markers->setVisible(false);
    return;
  }
  const std::optional<double> fs = show_time_ ? _channel_fs(k) : std::nullopt;
  // The divisor turns sample indices into x values: at 1000 Hz, sample 5000 lies at 5.0 s. A
  // divisor of 1 leaves the index as it is.
  const double divisor = fs.value_or(1.0);
  const double first = static_cast<double>(start_);
  if (discrete_) {
    // Each stem is a separate pair of points, so neighbouring stems must not be joined.
    curve->set_connection(TraceCurve::Connection::Pairs);
    curve->set_channel_window(first, divisor, window, /*as_stems=*/true);
    markers->set_size(marker_size_for(window.count));
    markers->set_channel_window(first, divisor, window);
    markers->setVisible(true);
  } else {
    curve->set_channel_window(first, divisor, window);
    curve->set_connection(TraceCurve::Connection::InRow);
    markers->clear_data();
    markers->setVisible(false);
  }
}

// Starts the summaries once per window. A channel that fails or needs no background build is
// passed over, and the others still get theirs.
void TimeDomainPlotWindow::_summarise_channels() {
  for (ChannelSignal& signal : signals_) {
    try {
      signal.summarise();
    } catch (const std::exception&) {
      continue;  // not summarised: drawn from the samples, as short channels are
    }
    const std::shared_ptr<LevelBuild>& build = signal.level_build();
    if (!build) continue;
    const int id = build->on_done([this] {
      // On the building thread: the status line is rewritten on the window's.
      QMetaObject::invokeMethod(
          this, [this] { _refresh_level_progress(); }, Qt::QueuedConnection);
    });
    // Keeps the build alive through the shared pointer, and the id lets the destructor remove the
    // callback, which captures this.
    level_callbacks_.emplace_back(build, id);
  }
  // With nothing left to build, no timer is created, and level_progress_timer_ stays null.
  if (!summary_levels_pending()) return;
  level_progress_timer_ = new QTimer(this);
  level_progress_timer_->setInterval(250);
  connect(level_progress_timer_, &QTimer::timeout, this,
          &TimeDomainPlotWindow::_refresh_level_progress);
  level_progress_timer_->start();
}

bool TimeDomainPlotWindow::summary_levels_pending() const {
  return std::any_of(level_callbacks_.begin(), level_callbacks_.end(), [](const auto& entry) {
    const LevelBuild::State state = entry.first->state();
    return state == LevelBuild::State::Waiting || state == LevelBuild::State::Running;
  });
}

// Adds up samples over unfinished builds only, so a finished one leaves both sums: builds at 900
// and 200 of 1000 each read 55%, and once the first is done the second alone reads 20%. The
// separator is part of the result, so an empty part leaves no stray bar.
QString TimeDomainPlotWindow::_level_progress_part(const QString& sep) const {
  std::int64_t done = 0, total = 0;
  for (const auto& [build, id] : level_callbacks_) {
    const LevelBuild::State state = build->state();
    if (state != LevelBuild::State::Waiting && state != LevelBuild::State::Running) continue;
    done += build->samples_done();
    total += build->samples_total();
  }
  if (total == 0) return {};
  const auto percent = static_cast<int>(100.0 * static_cast<double>(done) / total);
  // Stops at 99, because a build that still counts here is not finished even if all its samples
  // are done.
  return sep + QStringLiteral("summary levels %1%").arg(std::clamp(percent, 0, 99));
}

void TimeDomainPlotWindow::_refresh_level_progress() {
  const bool pending = summary_levels_pending();
  // The last call still goes on to rewrite the line, which removes the progress part.
  if (!pending && level_progress_timer_) level_progress_timer_->stop();
  // A message of its own (a zoom hint, a saved file) stays until the next redraw.
  if (statusBar()->currentMessage() != shown_status_) return;
  // Remembers the new text, so the next refresh recognises the line as its own.
  shown_status_ = _status_text();
  statusBar()->showMessage(shown_status_);
}

// Redraws the whole view from the current state. The length comes first, then the clamped start,
// the x limits that depend on both, the data, the y range and a single repaint per pane.
void TimeDomainPlotWindow::_apply_window() {
  const std::int64_t n = _window_length();
  // set_start stores its value unchecked, so this is where it is brought into range.
  start_ = nav::clamp_start(start_, max_len_);
  const auto [left, right] = _x_limits(n);
  // The x range first, so each curve is reduced to pixel columns once, as its data arrives.
  for (PlotWidget* plot : plots_) plot->set_x_range(left, right);
  for (int k = 0; k < static_cast<int>(channels_.size()); ++k) _draw_channel(k, n);
  // Auto range lets each pane fit its own data; otherwise the toolbar's limits go to all panes
  // alike.
  if (toolbar_.range && toolbar_.range->auto_range()) {
    for (PlotWidget* plot : plots_) plot->set_auto_y(true);
  } else if (toolbar_.range) {
    toolbar_.range->apply(plots_);
  }
  _replot_all();
  shown_status_ = _status_text();
  statusBar()->showMessage(shown_status_);
}

void TimeDomainPlotWindow::_replot_all() {
  for (PlotWidget* plot : plots_) plot->redraw();
}

// Returns whatever the bar shows now, which can be a saved-file message instead of the redraw's
// text.
QString TimeDomainPlotWindow::status_line() const { return statusBar()->currentMessage(); }

QString TimeDomainPlotWindow::_status_text() const {
  const std::int64_t n = _window_length();
  const std::int64_t last = nav::last_shown_sample(start_, n, max_len_);
  const QString sep = QStringLiteral("  |  ");
  QString text = QStringLiteral("Samples %1–%2 of %3").arg(start_).arg(last).arg(max_len_) + sep +
                 QStringLiteral("N=%1").arg(n) + sep +
                 QStringLiteral("hop=%1 (%2% of N)")
                     .arg(_hop_samples())
                     .arg(toolbar_.advance_field ? toolbar_.advance_field->value() : 1) +
                 sep + (discrete_ ? QStringLiteral("discrete") : QStringLiteral("continuous")) +
                 sep + (_uses_overlay() ? QStringLiteral("overlay") : QStringLiteral("stacked")) +
                 sep + (show_time_ ? QStringLiteral("time (s)") : QStringLiteral("sample index"));
  text += fs_status_part(channels_, sep);
  if (zoom_.zoomed()) text += sep + QStringLiteral("zoomed");
  text += _level_progress_part(sep);
  return text;
}

// ---- Title, saving, closing ------------------------------------------------------------------

void TimeDomainPlotWindow::_refresh_title() {
  if (channels_.size() == 1) {
    const PlotChannel& c = channels_.front();
    // Both names go into one arg call, so a file name that itself contains %2 is not mistaken for
    // a placeholder.
    setWindowTitle(QStringLiteral("Time domain — %1 / %2")
                       .arg(QString::fromStdString(c.file_name), QString::fromStdString(c.name)));
  } else {
    setWindowTitle(QStringLiteral("Time domain — %1 signals").arg(channels_.size()));
  }
}

void TimeDomainPlotWindow::_save_plot() {
  const std::vector<QCustomPlot*> plots(plots_.begin(), plots_.end());
  const std::optional<QString> path =
      prompt_and_save_plot(this, plots, channels_, tumbler_ ? tumbler_->current_format() : "PNG",
                           "time_domain", [this] { _apply_window(); });
  // No path means no file to report, and the line stays as it was. The message differs from
  // shown_status_, so progress refreshes leave it alone.
  if (path) statusBar()->showMessage("Saved " + *path);
}

void TimeDomainPlotWindow::_return_to_kestrion() { close(); }

// Stops the sliding first, so no step redraws a closing window. The main window comes forward only
// if the base class accepted the close.
void TimeDomainPlotWindow::closeEvent(QCloseEvent* event) {
  if (timer_) timer_->stop();
  QMainWindow::closeEvent(event);
  if (event->isAccepted()) _raise_main_window();
}

// Without a parent, looks through the top-level windows for the first other one that is a
// ConfigHost, and does nothing if there is none.
void TimeDomainPlotWindow::_raise_main_window() {
  QWidget* main = parentWidget();
  if (!main) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != this && dynamic_cast<ConfigHost*>(w)) {
        main = w;
        break;
      }
    }
  }
  if (!main) return;
  // A hidden window has to be shown first, as raising and activating do not make it visible.
  main->show();
  main->raise();
  main->activateWindow();
}

}  // namespace kestrion
