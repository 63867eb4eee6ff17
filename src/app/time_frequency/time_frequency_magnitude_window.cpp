/*
 * Shows a frame of each channel beside its spectrum, and its phase if asked, and redraws them when
 * the frame or a display setting changes. The constructor reads the configuration, builds the
 * plots, then the timer and toolbar, and makes the first refresh. After that, handlers change a
 * member and call _apply_window, which clamps the start, sets the ranges, computes the spectra and
 * draws channel by channel. The per-channel vectors share one index, the channel's position in
 * channels_. Handlers that alter only the look or the vertical limits call _replot_all instead.
 */
#include "app/time_frequency/time_frequency_magnitude_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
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
#include "app/plot/plot_widget.h"
#include "app/plot/plot_window_constants.h"
#include "app/plot/plot_window_size.h"
#include "app/plot/plot_window_style.h"
#include "app/plot/range_controls.h"
#include "app/plot/sample_series.h"
#include "app/plot/slide_timer.h"
#include "app/plot/toolbar_flow.h"
#include "app/plot/window_teardown.h"
#include "app/time_frequency/spectrum_view_box.h"
#include "app/time_frequency/spectrum_view_names.h"
#include "dsp/fft.h"
#include "travine/core/errors.h"

namespace kestrion {
namespace {

// Runs in the initializer list, so an empty list throws before any plot exists. Channels beyond
// the maximum are dropped from the end.
std::vector<PlotChannel> first_channels(std::vector<PlotChannel> channels) {
  if (channels.empty()) {
    throw Travine::InvalidValueError("TimeFrequencyMagnitudeWindow requires at least one signal.");
  }
  if (channels.size() > MAX_TIME_FREQUENCY_CHANNELS) channels.resize(MAX_TIME_FREQUENCY_CHANNELS);
  return channels;
}

// When several flags are set, autocorrelation wins over periodogram and periodogram over phase.
// The show_ members are initialised with the same precedence and must stay in step with it.
dsp::SpectrumView initial_view(bool phase, bool periodogram, bool autocorrelation) {
  if (autocorrelation) return dsp::SpectrumView::autocorrelation;
  if (periodogram) return dsp::SpectrumView::periodogram;
  if (phase) return dsp::SpectrumView::magnitude_phase;
  return dsp::SpectrumView::magnitude;
}

// The configured kind when it is a catalogue key, else the default (an empty text included).
std::string configured_window_kind(const AppConfig& cfg) {
  const std::string kind = cfg.dft_window.toStdString();
  return dsp::window_builder(kind) ? kind : std::string(dsp::DEFAULT_WINDOW_KIND);
}

// Markers shrink as they get denser: 256 points give size 7, 257 give 5 and 1025 give 3.
int marker_size_for(std::size_t count) {
  if (count <= 256) return 7;
  if (count <= 1024) return 5;
  return 3;
}

QSplitter* new_splitter(Qt::Orientation orientation, QWidget* parent) {
  auto* splitter = new QSplitter(orientation, parent);
  // Keeps a plot from being dragged down to nothing, where it would be hard to get back.
  splitter->setChildrenCollapsible(false);
  splitter->setHandleWidth(3);
  return splitter;
}

void add_stretched(QSplitter* splitter, QWidget* widget) {
  splitter->addWidget(widget);
  // The stretch factor is set by index, and the widget just added is the last one.
  splitter->setStretchFactor(splitter->count() - 1, 1);
}

// Moving a column boundary in one row moves it in every row, so that the plots of a channel stay
// in columns (their axes and a column's title line up).
void keep_columns_aligned(QSplitter* rows) {
  QList<QSplitter*> row_splitters;
  for (int i = 0; i < rows->count(); ++i) {
    // Only children that are splitters themselves count as rows.
    if (auto* row = qobject_cast<QSplitter*>(rows->widget(i))) row_splitters.append(row);
  }
  for (QSplitter* row : row_splitters) {
    // The lambda copies the list because it runs long after this function has returned. Rows that
    // already have these sizes are skipped.
    QObject::connect(row, &QSplitter::splitterMoved, row, [row, row_splitters] {
      const QList<int> sizes = row->sizes();
      for (QSplitter* other : row_splitters) {
        if (other != row && other->sizes() != sizes) other->setSizes(sizes);
      }
    });
  }
}

}  // namespace

// The members built here depend on each other: pipeline_ takes n_, so n_ has to be declared before
// it, since declaration order decides the order of initialisation.
TimeFrequencyMagnitudeWindow::TimeFrequencyMagnitudeWindow(std::vector<PlotChannel> channels,
                                                           QWidget* parent, bool show_phase,
                                                           bool show_periodogram,
                                                           bool show_autocorrelation)
    : QMainWindow(parent),
      channels_(first_channels(std::move(channels))),
      show_autocorrelation_(show_autocorrelation),
      show_periodogram_(show_periodogram && !show_autocorrelation),
      show_phase_(show_phase && !show_periodogram && !show_autocorrelation),
      n_(dsp::nearest_fft_length(host_config(parent).n)),
      pipeline_(n_, initial_view(show_phase, show_periodogram, show_autocorrelation),
                configured_window_kind(host_config(parent))) {
  setWindowFlag(Qt::Window, true);
  // Closing deletes the window, so it must be created with new and not be used after it has
  // closed.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setStyleSheet(time_frequency_style_sheet());

  const AppConfig cfg = config();
  signals_.reserve(channels_.size());
  for (const PlotChannel& channel : channels_) {
    signals_.emplace_back(channel.array);
    // The longest channel sets the reach of the frame, so a shorter one can run out of samples
    // before the end; its plots are then cleared.
    max_len_ = std::max(max_len_, signals_.back().size());
  }
  spectra_.resize(channels_.size());
  frame_scratch_.resize(channels_.size());
  start_ = 0;
  discrete_ = cfg.discrete_waveform;
  discrete_freq_ = cfg.discrete_dft;
  freq_axis_mode_ = freq_axis_mode_from_config(cfg.freq_axis);
  antialias_ = cfg.antialias;
  show_time_ = cfg.show_time && _can_use_time_axis();

  // The display flags above must be set by now, since the plots take their axis labels and
  // antialiasing from them.
  _build_plot_area();
  timer_ = new SlideTimer(this);
  connect(timer_, &QTimer::timeout, this, &TimeFrequencyMagnitudeWindow::_slide_forward);

  TimeFrequencyToolbarStart start;
  start.n = n_;
  start.lag_view = show_autocorrelation_;
  start.discrete = discrete_;
  start.discrete_freq = discrete_freq_;
  start.dft_mode_tooltip = _dft_mode_tooltip();
  start.freq_axis_tooltip = _freq_axis_tooltip();
  start.show_time = show_time_;
  start.time_axis_usable = _can_use_time_axis();
  toolbar_ = build_time_frequency_toolbar(this, cfg, start);
  const SaveCluster save = make_save_cluster(toolbar_.flow, [this] { _save_plot(); });
  toolbar_.flow->insert_before(save.cluster, toolbar_.exit_button);
  tumbler_ = save.tumbler;
  _connect_toolbar();
  // The first call creates the status bar, so it exists before the first refresh writes to it.
  statusBar();
  _refresh_title();
  // The range controls need their limits before the first refresh, which applies them when
  // automatic range is off.
  _after_toolbar();
  _apply_window();
}

TimeFrequencyMagnitudeWindow::~TimeFrequencyMagnitudeWindow() {
  // The toolbar's fields may still finish an edit while the base class deletes them.
  disconnect_children_from(this);
}

// Asks the host again at each call, so a later caller sees the settings as they are then.
AppConfig TimeFrequencyMagnitudeWindow::config() const { return host_config(parentWidget()); }

dsp::SpectrumView TimeFrequencyMagnitudeWindow::spectrum_view() const { return pipeline_.view(); }

// ---- Plot area -------------------------------------------------------------------------------

void TimeFrequencyMagnitudeWindow::_build_plot_area() {
  const int count = static_cast<int>(channels_.size());
  // Creates the plots of all channels first; the layout below then finds them by index and can
  // link to the first time plot.
  for (int k = 0; k < count; ++k) _add_channel_plots(k);

  // Created without a parent; setCentralWidget hands it to the window.
  auto* host = new QWidget;
  host->setObjectName(QStringLiteral("plotHost"));
  auto* layout = new QVBoxLayout(host);
  layout->setContentsMargins(0, 0, PLOT_RIGHT_MARGIN_PX, 0);
  layout->setSpacing(0);
  QSplitter* rows = new_splitter(Qt::Vertical, host);
  for (int k = 0; k < count; ++k) {
    const auto i = static_cast<std::size_t>(k);
    // One channel stacks its plots; several put each channel's plots side by side in a row.
    QSplitter* row = count == 1 ? rows : new_splitter(Qt::Horizontal, rows);
    add_stretched(row, time_plots_[i]);
    add_stretched(row, mag_plots_[i]);
    if (show_phase_) add_stretched(row, phase_plots_[i]);
    if (row != rows) add_stretched(rows, row);
    // The other time plots tie their x range to the first channel's, so the channels show the same
    // stretch.
    if (k > 0) time_plots_[i]->link_x_to(time_plots_.front());
  }
  if (count > 1) {
    // Each column of the rows lines its axes up, and its rows keep to one set of column widths.
    link_plot_column(time_plots_, host);
    link_plot_column(mag_plots_, host);
    if (show_phase_) link_plot_column(phase_plots_, host);
    keep_columns_aligned(rows);
  } else {
    // One channel's plots are one column.
    std::vector<PlotWidget*> column = {time_plots_.front(), mag_plots_.front()};
    if (show_phase_) column.push_back(phase_plots_.front());
    align_side_margins(column);
  }
  layout->addWidget(rows);
  setCentralWidget(host);
  _apply_plot_window_size();
}

// Plots have to be made here: this puts each one in legends_, the list that redraws, the grid
// switch and the name switch go through.
PlotWidget* TimeFrequencyMagnitudeWindow::_new_plot(PlotViewBox* box, const QString& left,
                                                    const QString& bottom) {
  const AppConfig cfg = config();
  auto* plot = new PlotWidget(nullptr, box);
  plot->set_antialiased(antialias_);
  plot->set_background_color(QColor(QString::fromLatin1(PLOT_BACKGROUND)));
  plot->set_axes_color(QColor(QString::fromLatin1(PLOT_FOREGROUND)));
  plot->set_legend_text_color(QColor(QString::fromLatin1(PLOT_FOREGROUND)));
  plot->set_axis_label(QCPAxis::atLeft, left);
  plot->set_axis_label(QCPAxis::atBottom, bottom);
  plot->set_grid(true, cfg.grid_alpha);
  plot->set_legend_visible(true);
  legends_.push_back(plot);
  return plot;
}

std::pair<TraceCurve*, ScatterMarkers*> TimeFrequencyMagnitudeWindow::_add_trace(PlotWidget* plot,
                                                                                 int k) {
  const AppConfig cfg = config();
  const QColor color = trace_color(cfg, k);
  const PlotChannel& channel = channels_[static_cast<std::size_t>(k)];
  auto* curve =
      plot->add_curve(QPen(color, cfg.pen_width),
                      QStringLiteral("%1 / %2").arg(QString::fromStdString(channel.file_name),
                                                    QString::fromStdString(channel.name)));
  auto* markers = plot->add_markers(static_cast<double>(cfg.marker_size), QBrush(color),
                                    QPen(QColor(QString::fromLatin1(MARKER_OUTLINE)), 0.8));
  // Markers stay hidden until a discrete trace is drawn.
  markers->setVisible(false);
  return {curve, markers};
}

// Appends to the per-channel vectors, so it must be called once per channel in rising order;
// otherwise index k would point to another channel's plots.
void TimeFrequencyMagnitudeWindow::_add_channel_plots(int k) {
  auto* box = new TimeShiftViewBox;
  // The view box needs the window to hand drags of the time frame to.
  box->time_window = this;
  PlotWidget* time = _new_plot(box, tr("Amplitude"), _x_axis_label());
  time_plots_.push_back(time);
  view_boxes_.push_back(box);
  const auto [time_curve, time_markers] = _add_trace(time, k);
  time_curves_.push_back(time_curve);
  time_markers_.push_back(time_markers);

  PlotWidget* mag =
      _new_plot(new SpectrumViewBox, _spectrum_left_label(), _secondary_axis_label(k));
  mag_plots_.push_back(mag);
  const auto [mag_curve, mag_markers] = _add_trace(mag, k);
  mag_curves_.push_back(mag_curve);
  mag_markers_.push_back(mag_markers);

  // Without phase the phase vectors stay empty, so code that indexes them has to test show_phase_
  // first.
  if (!show_phase_) return;
  PlotWidget* phase = _new_plot(new SpectrumViewBox, tr("Phase (°)"), _freq_axis_label(k));
  phase->set_y_range(-180.0, 180.0, /*padding=*/false);
  // Panning or zooming the spectrum in x takes the phase plot along.
  phase->link_x_to(mag);
  phase_plots_.push_back(phase);
  const auto [phase_curve, phase_markers] = _add_trace(phase, k);
  phase_curves_.push_back(phase_curve);
  phase_markers_.push_back(phase_markers);
}

void TimeFrequencyMagnitudeWindow::_apply_plot_window_size() {
  const AppConfig cfg = config();
  int height = static_cast<int>(cfg.plot_height);
  // Several channels get double height whatever their number or the phase, as each channel's plots
  // share a row. One channel with phase gets half as much again: 301 becomes 451, the fraction cut
  // off.
  if (channels_.size() > 1) {
    height *= 2;
  } else if (show_phase_) {
    height = static_cast<int>(std::floor(static_cast<double>(cfg.plot_height) * 1.5));
  }
  resize_plot_window(this, plot_window_width(this, static_cast<int>(cfg.plot_width)), height);
}

// ---- Axes ------------------------------------------------------------------------------------

std::optional<double> TimeFrequencyMagnitudeWindow::_channel_fs(int index) const {
  return usable_fs(channels_[static_cast<std::size_t>(index)]);
}

bool TimeFrequencyMagnitudeWindow::_can_use_time_axis() const {
  return every_channel_has_fs(channels_);
}

std::vector<double> TimeFrequencyMagnitudeWindow::_x_values(std::int64_t start, std::int64_t count,
                                                            std::optional<double> fs) const {
  return slice_x_values(start, count, fs, show_time_);
}

std::pair<double, double> TimeFrequencyMagnitudeWindow::_x_limits(std::int64_t n) const {
  return time_window_x_limits(channels_, signals_, start_, n, show_time_);
}

// Gives the number by which a bin or lag index is divided to get its x position. With N = 1024 and
// a rate of 48000 in hertz mode it is 1024 / 48000, so bin 512 lies at 24000 Hz. A channel without
// a usable rate falls back to 1, the plain index.
double TimeFrequencyMagnitudeWindow::_spectrum_divisor(int index) const {
  const std::optional<double> fs = _channel_fs(index);
  if (show_autocorrelation_) return show_time_ && fs ? *fs : 1.0;
  if (freq_axis_mode_ == FREQ_AXIS_NORMALIZED) return static_cast<double>(n_);
  if (freq_axis_mode_ == FREQ_AXIS_HZ && fs) return static_cast<double>(n_) / *fs;
  return 1.0;
}

// Computes the same position for one index directly: 512 * 48000 / 1024 = 24000. Its cases must
// match those of _spectrum_divisor, because _draw_channel takes the range from here and the data
// positions from there.
double TimeFrequencyMagnitudeWindow::_spectrum_x(int index, std::int64_t k) const {
  const std::optional<double> fs = _channel_fs(index);
  const double value = static_cast<double>(k);
  if (show_autocorrelation_) return show_time_ && fs ? value / *fs : value;
  if (freq_axis_mode_ == FREQ_AXIS_NORMALIZED) return value / static_cast<double>(n_);
  if (freq_axis_mode_ == FREQ_AXIS_HZ && fs) return value * *fs / static_cast<double>(n_);
  return value;
}

std::vector<double> TimeFrequencyMagnitudeWindow::_freq_axis(int index) const {
  // The bins from 0 up to and including N/2: 513 values for N = 1024.
  std::vector<double> axis(static_cast<std::size_t>(n_ / 2 + 1));
  for (std::size_t k = 0; k < axis.size(); ++k) {
    axis[k] = show_autocorrelation_ ? static_cast<double>(k)
                                    : _spectrum_x(index, static_cast<std::int64_t>(k));
  }
  return axis;
}

std::vector<double> TimeFrequencyMagnitudeWindow::_lag_values(std::int64_t count,
                                                              std::optional<double> fs) const {
  // A negative count gives an empty list instead of a huge size.
  std::vector<double> lags(static_cast<std::size_t>(std::max<std::int64_t>(0, count)));
  for (std::size_t k = 0; k < lags.size(); ++k) {
    lags[k] = show_time_ && fs ? static_cast<double>(k) / *fs : static_cast<double>(k);
  }
  return lags;
}

QString TimeFrequencyMagnitudeWindow::_x_axis_label() const {
  return show_time_ ? tr("Time (s)") : tr("Sample");
}

QString TimeFrequencyMagnitudeWindow::_freq_axis_label(int index) const {
  // Hertz cannot be computed without a rate. _spectrum_x then leaves the index as it is, and the
  // label has to say so.
  if (freq_axis_mode_ == FREQ_AXIS_HZ && !_channel_fs(index)) {
    return freq_axis_name(FREQ_AXIS_INDEX);
  }
  return freq_axis_name(freq_axis_mode_);
}

QString TimeFrequencyMagnitudeWindow::_lag_axis_label() const {
  return show_time_ ? tr("Lag (s)") : tr("Lag (samples)");
}

QString TimeFrequencyMagnitudeWindow::_secondary_axis_label(int index) const {
  return show_autocorrelation_ ? _lag_axis_label() : _freq_axis_label(index);
}

QString TimeFrequencyMagnitudeWindow::_spectrum_left_label() const {
  return spectrum_left_label(spectrum_view());
}

// Labels are set per channel because one may have a sample rate and another not, which gives them
// different frequency labels in the same mode.
void TimeFrequencyMagnitudeWindow::_update_bottom_labels() {
  for (int k = 0; k < static_cast<int>(channels_.size()); ++k) {
    const auto i = static_cast<std::size_t>(k);
    time_plots_[i]->set_axis_label(QCPAxis::atBottom, _x_axis_label());
    mag_plots_[i]->set_axis_label(QCPAxis::atBottom, _secondary_axis_label(k));
    if (show_phase_) phase_plots_[i]->set_axis_label(QCPAxis::atBottom, _freq_axis_label(k));
  }
}

std::int64_t TimeFrequencyMagnitudeWindow::_clamp_fft_length(std::int64_t n) {
  return std::clamp(n, dsp::MIN_FFT_LENGTH, dsp::MAX_FFT_LENGTH);
}

std::int64_t TimeFrequencyMagnitudeWindow::_fft_table_length() const {
  return dsp::transform_length(spectrum_view(), n_);
}

// ---- Refresh ---------------------------------------------------------------------------------

void TimeFrequencyMagnitudeWindow::_clear_channel(int k) {
  const auto i = static_cast<std::size_t>(k);
  std::vector<std::pair<TraceCurve*, ScatterMarkers*>> traces{{time_curves_[i], time_markers_[i]},
                                                              {mag_curves_[i], mag_markers_[i]}};
  if (show_phase_) traces.emplace_back(phase_curves_[i], phase_markers_[i]);
  for (const auto& [curve, markers] : traces) {
    curve->clear_data();
    markers->clear_data();
    markers->setVisible(false);
  }
}

void TimeFrequencyMagnitudeWindow::_draw_time_trace(int k, std::span<const double> frame,
                                                    std::optional<double> fs) {
  const auto i = static_cast<std::size_t>(k);
  TraceCurve* curve = time_curves_[i];
  ScatterMarkers* markers = time_markers_[i];
  const double first = static_cast<double>(start_);
  // Without a rate the divisor is 1 and x counts samples; with 48000 a frame starting at sample
  // 480 begins at 0.01 s.
  const double divisor = fs.value_or(1.0);
  if (discrete_) {
    // The stem buffers are members shared with _draw_freq_trace, so each call overwrites what the
    // one before left in them.
    _stem_segments(first, divisor, frame, stem_x_, stem_y_);
    // Stems are separate strokes, two points each; joined in a row they would be connected to one
    // another. The other branch has to set the connection back.
    curve->set_connection(TraceCurve::Connection::Pairs);
    curve->set_points(stem_x_, stem_y_);
    markers->set_size(marker_size_for(frame.size()));
    markers->set_uniform(first, divisor, frame);
    markers->setVisible(true);
  } else {
    curve->set_connection(TraceCurve::Connection::InRow);
    curve->set_uniform(first, divisor, frame);
    markers->clear_data();
    markers->setVisible(false);
  }
}

// Draws spectrum and phase alike. It follows _draw_time_trace, but starts at index 0 and obeys its
// own discrete switch.
void TimeFrequencyMagnitudeWindow::_draw_freq_trace(TraceCurve* curve, ScatterMarkers* markers,
                                                    std::span<const double> y, double divisor) {
  if (discrete_freq_) {
    _stem_segments(0.0, divisor, y, stem_x_, stem_y_);
    curve->set_connection(TraceCurve::Connection::Pairs);
    curve->set_points(stem_x_, stem_y_);
    markers->set_size(marker_size_for(y.size()));
    markers->set_uniform(0.0, divisor, y);
    markers->setVisible(true);
  } else {
    curve->set_connection(TraceCurve::Connection::InRow);
    curve->set_uniform(0.0, divisor, y);
    markers->clear_data();
    markers->setVisible(false);
  }
}

// Slices the frames and fills spectra_ in one batch. The returned list has one entry per channel,
// empty where the channel has no samples at this position.
std::vector<std::span<const double>> TimeFrequencyMagnitudeWindow::_compute_spectra() {
  const std::size_t count = channels_.size();
  std::vector<std::span<const double>> frames(count);
  std::vector<std::span<const double>> shown;
  std::vector<dsp::FrameSpectrum*> outs;
  for (std::size_t i = 0; i < count; ++i) {
    // Skipped channels go into neither list, so shown and outs stay paired. Their entry in
    // spectra_ keeps older results, which _draw_channel does not read because it returns on an
    // empty frame.
    if (signals_[i].slice_size(start_, n_) == 0) continue;
    frames[i] = signals_[i].slice(start_, n_, frame_scratch_[i]);
    shown.push_back(frames[i]);
    outs.push_back(&spectra_[i]);
  }
  // A window kind that cannot be built at a frame's length must not stop the refresh.
  pipeline_.compute_all(shown, outs, dsp::TaperFailure::use_rectangular);
  return frames;
}

void TimeFrequencyMagnitudeWindow::_draw_channel(int k, std::span<const double> frame) {
  const auto i = static_cast<std::size_t>(k);
  if (frame.empty()) {
    _clear_channel(k);
    return;
  }
  const std::optional<double> fs = _channel_fs(k);
  // The rate is passed on only when the axis shows seconds; otherwise the trace is placed by
  // sample number.
  _draw_time_trace(k, frame, show_time_ ? fs : std::nullopt);

  const dsp::FrameSpectrum& spectrum = spectra_[i];
  // Counts the channels whose taper fell back to rectangular, for the note in the status text.
  if (spectrum.rectangular_taper) ++rectangular_frames_;

  const double divisor = _spectrum_divisor(k);
  // The x position of the last value: with 513 values, that of index 512.
  const double last = _spectrum_x(k, static_cast<std::int64_t>(spectrum.values.size()) - 1);
  // The range goes in before the data, as for the time plots. Together with automatic y on the
  // next line, this also undoes a pan or zoom made by hand in the spectrum.
  mag_plots_[i]->set_x_range(0.0, last);
  mag_plots_[i]->set_auto_y(true);
  _draw_freq_trace(mag_curves_[i], mag_markers_[i], spectrum.values, divisor);
  if (show_phase_) {
    phase_plots_[i]->set_x_range(0.0, last);
    // The phase keeps its fixed scale in degrees, so a y range changed by hand is put back as
    // well.
    phase_plots_[i]->set_y_range(-180.0, 180.0, /*padding=*/false);
    _draw_freq_trace(phase_curves_[i], phase_markers_[i], spectrum.phase, divisor);
  }
}

// The one full refresh, run after any change to start, length, view or axis. Callers may leave
// start_ out of range, since it is clamped before anything reads it.
void TimeFrequencyMagnitudeWindow::_apply_window() {
  start_ = nav::clamp_start(start_, max_len_);
  const auto [left, right] = _x_limits(n_);
  // Starts from zero at each refresh; _draw_channel counts up and the status text reads the total
  // at the end.
  rectangular_frames_ = 0;
  // Ranges before data: a dense curve is reduced to pixel columns as its data arrives.
  for (PlotWidget* plot : time_plots_) plot->set_x_range(left, right);
  const std::vector<std::span<const double>> frames = _compute_spectra();
  for (int k = 0; k < static_cast<int>(channels_.size()); ++k) {
    _draw_channel(k, frames[static_cast<std::size_t>(k)]);
  }
  // The vertical range comes after the data. In manual mode the limits from the fields are applied
  // again, so they hold while the frame moves.
  if (toolbar_.range && toolbar_.range->auto_range()) {
    for (PlotWidget* plot : time_plots_) plot->set_auto_y(true);
  } else if (toolbar_.range) {
    toolbar_.range->apply(time_plots_);
  }
  _replot_all();
  // Comes last because the text reports the clamped start and the count of rectangular tapers
  // gathered while drawing.
  statusBar()->showMessage(_status_text());
}

void TimeFrequencyMagnitudeWindow::_replot_all() {
  for (PlotWidget* plot : legends_) plot->redraw();
}

QString TimeFrequencyMagnitudeWindow::status_line() const { return statusBar()->currentMessage(); }

// Builds the status line from the current members, so it is right only after they have all been
// brought up to date.
QString TimeFrequencyMagnitudeWindow::_status_text() const {
  // The last sample shown is limited by the longest channel and not simply start plus N.
  const std::int64_t last = nav::last_shown_sample(start_, n_, max_len_);
  const QString sep = QStringLiteral("  |  ");
  const QString freq_axis = show_autocorrelation_ ? (show_time_ ? QStringLiteral("lag (s)")
                                                                : QStringLiteral("lag (samples)"))
                                                  : freq_axis_status(freq_axis_mode_);
  QString window = QStringLiteral("window=") + QString::fromUtf8(dsp::window_label(window_kind()));
  if (rectangular_frames_ > 0) {
    window += QStringLiteral(" (frame too short for it: tapered Rectangular)");
  }
  QString text =
      QStringLiteral("Samples %1–%2 of %3").arg(start_).arg(last).arg(max_len_) + sep +
      QStringLiteral("N=%1").arg(n_) + sep +
      QStringLiteral("hop=%1 (%2% of N)")
          .arg(_hop_samples())
          .arg(toolbar_.advance_field ? toolbar_.advance_field->value() : 1) +
      sep + (discrete_ ? QStringLiteral("discrete") : QStringLiteral("continuous")) + sep +
      (discrete_freq_ ? QStringLiteral("DFT discrete") : QStringLiteral("DFT continuous")) + sep +
      (channels_.size() == 1 ? QStringLiteral("vertical") : QStringLiteral("horizontal")) + sep +
      (show_time_ ? QStringLiteral("time (s)") : QStringLiteral("sample index")) + sep +
      spectrum_view_names(spectrum_view(), n_).fft_kind + sep + freq_axis + sep + window;
  text += fs_status_part(channels_, sep);
  return text;
}

// ---- Names, saving, closing ------------------------------------------------------------------

QString TimeFrequencyMagnitudeWindow::_view_title() const {
  return spectrum_view_names(spectrum_view(), n_).title;
}

QString TimeFrequencyMagnitudeWindow::_dft_spectrum_name() const {
  return spectrum_view_names(spectrum_view(), n_).spectrum_name;
}

QString TimeFrequencyMagnitudeWindow::_dft_mode_tooltip() const {
  return dft_mode_tooltip(_dft_spectrum_name(), discrete_freq_);
}

QString TimeFrequencyMagnitudeWindow::_freq_axis_tooltip() const {
  return freq_axis_tooltip(freq_axis_mode_);
}

QString TimeFrequencyMagnitudeWindow::_export_kind() const {
  return spectrum_view_names(spectrum_view(), n_).export_kind;
}

// Lists time plots first, then spectra, then phases; the phase part adds nothing when that view is
// off.
std::vector<PlotWidget*> TimeFrequencyMagnitudeWindow::_export_plots() const {
  std::vector<PlotWidget*> plots = time_plots_;
  plots.insert(plots.end(), mag_plots_.begin(), mag_plots_.end());
  plots.insert(plots.end(), phase_plots_.begin(), phase_plots_.end());
  return plots;
}

void TimeFrequencyMagnitudeWindow::_refresh_title() {
  if (channels_.size() == 1) {
    const PlotChannel& c = channels_.front();
    setWindowTitle(QStringLiteral("%1 — %2 / %3")
                       .arg(_view_title(), QString::fromStdString(c.file_name),
                            QString::fromStdString(c.name)));
  } else {
    // Several signals are given by number, as a title with all their names would grow too long.
    setWindowTitle(QStringLiteral("%1 — %2 signals").arg(_view_title()).arg(channels_.size()));
  }
}

void TimeFrequencyMagnitudeWindow::_save_plot() {
  const std::vector<PlotWidget*> widgets = _export_plots();
  // Copies the list because a vector of PlotWidget pointers does not convert to a vector of
  // base-class pointers.
  const std::vector<QCustomPlot*> plots(widgets.begin(), widgets.end());
  // The export gets _apply_window as a callback, with which it can bring the plots back to their
  // normal state.
  const std::optional<QString> path =
      prompt_and_save_plot(this, plots, channels_, tumbler_ ? tumbler_->current_format() : "PNG",
                           _export_kind(), [this] { _apply_window(); });
  // Without a path there is no saved file to report, and the status line stays as it was.
  if (path) statusBar()->showMessage("Saved " + *path);
}

void TimeFrequencyMagnitudeWindow::_return_to_kestrion() { close(); }

void TimeFrequencyMagnitudeWindow::closeEvent(QCloseEvent* event) {
  // Stopped first, so that no tick moves the frame while the window is closing.
  if (timer_) timer_->stop();
  QMainWindow::closeEvent(event);
  // Tested after the base class has run, since that is where the event may still be ignored; the
  // main window comes forward only if this one really closes.
  if (event->isAccepted()) _raise_main_window();
}

bool TimeFrequencyMagnitudeWindow::event(QEvent* event) {
  // QMainWindow would show the tip in the status bar and so replace the line written by
  // _apply_window, which status_line also reads.
  if (event->type() == QEvent::StatusTip) return true;
  return QMainWindow::event(event);
}

// Prefers the parent. Without one it takes the first other top-level window that is a ConfigHost,
// and if there is none it does nothing.
void TimeFrequencyMagnitudeWindow::_raise_main_window() {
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
  // Shown first, because raising or activating a hidden window would not bring it into view.
  main->show();
  main->raise();
  main->activateWindow();
}

}  // namespace kestrion
