// The time–frequency window: views and their flags, layout, axes, the refresh and status line,
// and the toolbar's length, stepping, range, window-kind and display controls.

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>
#include <cmath>
#include <memory>
#include <numbers>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "app/plot/navigation/vertical_range.h"
#include "app/plot/plot_widget.h"
#include "app/plot/range_controls.h"
#include "app/plot/sample_series.h"
#include "app/plot/slide_timer.h"
#include "app/time_frequency/spectrum_view_names.h"
#include "app/time_frequency/time_frequency_magnitude_window.h"
#include "plot_window_fixtures.h"
#include "travine/core/errors.h"

using namespace kestrion;
using plot_test::channel;
using plot_test::drag;
using plot_test::FakeHost;

namespace {

// A cosine of amplitude 2 on bin `bin` of `period` samples.
std::vector<double> tone(std::size_t n, double bin = 8.0, double period = 1024.0) {
  // The defaults give 8 whole cycles in 1024 samples, 128 samples a cycle, so a 1024-sample
  // rectangular frame puts the tone on bin 8 alone. The wave starts at its peak, 2, and falls to
  // −2 at sample 64; the manual-range test relies on those two extremes.
  std::vector<double> v(n);
  for (std::size_t m = 0; m < n; ++m) {
    v[m] = 2.0 * std::cos(2.0 * std::numbers::pi * bin * static_cast<double>(m) / period);
  }
  return v;
}

// A cosine of amplitude `amplitude` on bin `bin` of `n` samples, starting at phase `degrees`.
std::vector<double> phased_tone(std::size_t n, double bin, double degrees, double amplitude) {
  // The length n is also the period, so a frame of n samples holds a whole number of cycles and
  // nothing leaks into neighbouring bins. The starting phase is then the phase the spectrum shows
  // at that bin.
  std::vector<double> v(n);
  const double phase = degrees * std::numbers::pi / 180.0;
  for (std::size_t m = 0; m < n; ++m) {
    v[m] = amplitude *
           std::cos(2.0 * std::numbers::pi * bin * static_cast<double>(m) / static_cast<double>(n) +
                    phase);
  }
  return v;
}

// Picks one part of the status line by position: 0 samples, 1 N, 2 hop, 3 waveform mode, 4 DFT
// mode, 5 layout, 6 time axis, 7 view, 8 frequency or lag axis, 9 window, 10 rate. An index past
// the end yields an empty string, so a shortened line fails the comparison instead of crashing the
// test.
QString field(const QString& status, int index) {
  return status.split(QStringLiteral("  |  ")).value(index);
}

}  // namespace

// QtTest runs each private slot as a test, with init() before it and cleanup() after it; slots
// ending in _data supply rows to the test they are named after. The helpers above the slots
// section are plain methods and are not run as tests. Windows hold a raw pointer to the host, so
// they have to be gone before cleanup() resets it; the ones from open() are locals and die when
// the test returns.
class TimeFrequencyWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeHost> host;

  // Builds a window without showing it. The settings under test go into host->config before this
  // call, because the window takes its initial N, window kind, modes and axes from there.
  std::unique_ptr<TimeFrequencyMagnitudeWindow> open(std::vector<PlotChannel> channels,
                                                     bool phase = false, bool periodogram = false,
                                                     bool autocorrelation = false) {
    auto w = std::make_unique<TimeFrequencyMagnitudeWindow>(std::move(channels), host.get(), phase,
                                                            periodogram, autocorrelation);
    // The unique_ptr owns the window. If Qt also deleted it on close, it would be destroyed twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
  }
  // One channel of 5000 samples at N = 256, shown, its frame starting at sample 1000.
  std::unique_ptr<TimeFrequencyMagnitudeWindow> shown_at_1000() {
    // With N = 256 the frame set below covers samples 1000 to 1255, far from both ends of the
    // signal, so a drag of up to 255 samples either way is not clamped.
    host->config.n = 256;
    auto w = open({channel(tone(5000))});
    w->show();
    // Without an exposed window the plot has no real geometry to drag in; callers check for null
    // and fail there.
    if (!QTest::qWaitForWindowExposed(w.get())) return nullptr;
    QCoreApplication::processEvents();
    // QCustomPlot lays out its axis rectangle during a replot, and the drag tests read that
    // rectangle for their pixel positions.
    w->time_plots()[0]->replot();
    // Moving the start and refreshing the plots are two steps: tests that look at curves, axes or
    // the status line call _apply_window() after set_start().
    w->set_start(1000);
    w->_apply_window();
    return w;
  }

 private slots:
  // A new host for each test keeps configuration changes from leaking into the next one. The
  // 300-pixel plot height is what the window height checks are measured against.
  void init() {
    host = std::make_unique<FakeHost>();
    host->config.plot_width = 900;
    host->config.plot_height = 300;
  }
  // QtTest calls this even when a failed check returned early from the test.
  void cleanup() { host.reset(); }

  void construction_without_channels_fails() {
    // The message is part of what is checked, so the exception is caught by hand. QFAIL is reached
    // only if the constructor returns normally.
    try {
      TimeFrequencyMagnitudeWindow w({}, host.get());
      QFAIL("no error");
    } catch (const Travine::InvalidValueError& e) {
      QCOMPARE(QString::fromUtf8(e.what()),
               QStringLiteral("TimeFrequencyMagnitudeWindow requires at least one signal."));
    }
  }

  void configured_n_snaps_to_a_power_of_two() {
    // The nearest power of two wins: 3072 lies exactly between 2048 and 4096 and goes down, while
    // 3073 goes up. The result is held between 4 and 65536, which the cases 1 and 1 << 20 show.
    const struct {
      std::int64_t configured, n;
    } cases[] = {{1000, 1024}, {3072, 2048}, {3073, 4096}, {1, 4}, {1 << 20, 65536}};
    for (const auto& c : cases) {
      host->config.n = c.configured;
      const auto w = open({channel(tone(100))});
      QCOMPARE(w->_window_length(), c.n);
      // In this view the DFT table is as long as the frame; the lag view uses twice the length.
      QCOMPARE(w->pipeline().table().n(), c.n);
      QCOMPARE(w->toolbar().n_label->text(), QString::number(c.n));
    }
  }

  void view_flags_take_precedence_in_order() {
    using V = dsp::SpectrumView;
    // Autocorrelation beats periodogram, and periodogram beats phase. The third row sets two flags
    // and the fourth all three, and the phase plots disappear as soon as a stronger flag is set.
    const struct {
      bool phase, periodogram, autocorrelation;
      V view;
      std::size_t phase_plots;
      const char* title;
      const char* left;
    } cases[] = {
        {false, false, false, V::magnitude, 0, "Time – frequency magnitude — run.sig / ch",
         "|X(f)|"},
        {true, false, false, V::magnitude_phase, 1,
         "Time – frequency magnitude and phase — run.sig / ch", "|X(f)|"},
        {true, true, false, V::periodogram, 0, "Time – periodogram — run.sig / ch", "|X(f)|²"},
        {true, true, true, V::autocorrelation, 0, "Time – autocorrelation — run.sig / ch", "R(τ)"},
        {false, false, true, V::autocorrelation, 0, "Time – autocorrelation — run.sig / ch",
         "R(τ)"},
    };
    for (const auto& c : cases) {
      const auto w = open({channel(tone(2000))}, c.phase, c.periodogram, c.autocorrelation);
      QCOMPARE(w->spectrum_view(), c.view);
      QCOMPARE(w->phase_plots().size(), c.phase_plots);
      QCOMPARE(w->windowTitle(), QString::fromUtf8(c.title));
      QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atLeft), QString::fromUtf8(c.left));
      // The getters report the view that was chosen, not the flags that were passed, so at most
      // one is true even for the rows that set several.
      QCOMPARE(w->show_phase() + w->show_periodogram() + w->show_autocorrelation() <= 1, true);
      // Only the lag view has the autocovariance switch, and it has no frequency axis.
      QCOMPARE(w->toolbar().acov_button != nullptr, c.autocorrelation);
      QCOMPARE(w->toolbar().freq_axis_button == nullptr, c.autocorrelation);
      QCOMPARE(w->height(), c.phase_plots ? 450 : 300);
    }
  }

  void at_most_eight_channels_in_rows_of_splitters() {
    std::vector<PlotChannel> nine;
    // Channel names run from c0 to c8, so the check on the last name proves that the ninth channel
    // was the one dropped.
    for (int k = 0; k < 9; ++k) nine.push_back(channel(tone(500), 1000.0, "c" + std::to_string(k)));
    const auto w = open(std::move(nine), /*phase=*/true);
    QCOMPARE(w->channels().size(), std::size_t{8});
    QCOMPARE(w->channels().back().name, std::string("c7"));
    QCOMPARE(w->time_plots().size(), std::size_t{8});
    QCOMPARE(w->phase_plots().size(), std::size_t{8});
    QCOMPARE(w->windowTitle(),
             QString::fromUtf8("Time – frequency magnitude and phase — 8 signals"));
    // The height does not grow in step with the rows: eight channels with phase take 600 pixels,
    // one channel with phase takes 450.
    QCOMPARE(w->height(), 600);
    QCOMPARE(w->centralWidget()->objectName(), QStringLiteral("plotHost"));
    // The outer splitter stacks one row per channel. Each row is itself a splitter that holds the
    // time, magnitude and phase plots from left to right, so index 1 is the magnitude plot.
    auto* rows = qobject_cast<QSplitter*>(w->centralWidget()->layout()->itemAt(0)->widget());
    QVERIFY(rows);
    QCOMPARE(rows->orientation(), Qt::Vertical);
    QCOMPARE(rows->count(), 8);
    auto* row = qobject_cast<QSplitter*>(rows->widget(3));
    QVERIFY(row && row->orientation() == Qt::Horizontal);
    QCOMPARE(row->count(), 3);
    QCOMPARE(row->widget(1), static_cast<QWidget*>(w->mag_plots()[3]));
    QVERIFY(w->status_line().contains(QStringLiteral("  |  horizontal  |  ")));
    // The time plots follow the first one in x.
    w->time_plots()[0]->set_x_range(10.0, 20.0);
    // The range set on the first plot reaches the sixth without a refresh, so the link is between
    // the axes themselves.
    QCOMPARE(w->time_plots()[5]->xAxis->range().lower, 10.0);
  }

  void eight_channels_with_phase_fit_the_screen() {
    // A configured size this large, with eight rows, has to be cut down to the screen when the
    // window opens.
    host->config.plot_width = 2200;
    host->config.plot_height = 640;
    std::vector<PlotChannel> eight;
    for (int k = 0; k < 8; ++k)
      eight.push_back(channel(tone(3000), 1000.0, "c" + std::to_string(k)));
    const auto w = open(std::move(eight), /*phase=*/true);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QCoreApplication::processEvents();
    // The helper returns a description of what lies outside, and an empty string means that
    // everything fits; QVERIFY2 prints it on failure.
    const QString outside = plot_test::outside_the_screen(w.get());
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    const TimeFrequencyToolbar& t = w->toolbar();
    const std::vector<PlotWidget*> plots = w->_export_plots();
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768)}) {
      // 70 pixels of height are held back, which leaves 1920 × 1010 and 1366 × 698 for the window.
      const QSize room = screen - QSize(0, 70);
      w->resize(room);
      QCoreApplication::processEvents();
      // The plots need a replot at the new size before their contents are inspected, or the check
      // would see the old layout.
      for (PlotWidget* p : plots) p->replot();
      QCoreApplication::processEvents();
      // Qt does not shrink a window below its minimum size, so an exact match shows that neither
      // the toolbar nor the plots force it to be larger.
      QCOMPARE(w->size(), room);
      const QString problems =
          plot_test::fits_and_shows_every_control(w.get(), t.bar, t.flow, plots);
      QVERIFY2(problems.isEmpty(), qPrintable(problems));
    }
    // Moving a column boundary in one row moves it in all.
    auto* rows = qobject_cast<QSplitter*>(w->centralWidget()->layout()->itemAt(0)->widget());
    auto* first = qobject_cast<QSplitter*>(rows->widget(0));
    auto* last = qobject_cast<QSplitter*>(rows->widget(7));
    QList<int> widths = first->sizes();
    // What one column gains the next one loses, so the total stays the same and the splitter has
    // no need to rescale the sizes.
    widths[0] += 60;
    widths[1] -= 60;
    first->setSizes(widths);
    // setSizes() does not emit splitterMoved, which Qt sends when a handle is dragged, so the test
    // sends the signal itself.
    emit first->splitterMoved(widths[0], 1);
    QCOMPARE(last->sizes(), first->sizes());
  }

  void seconds_axis_at_the_last_sample() {
    host->config.n = 32768;
    host->config.show_time = true;
    // At 100 Hz the first channel's last sample, 17000, lies at 170 s. The second channel has
    // 12000 samples and ended long before that, yet its time plot must show the same instant.
    const auto w = open({channel(tone(17001), 100.0), channel(tone(12000), 100.0)}, /*phase=*/true);
    QVERIFY(w->show_time());
    w->set_start(17000);
    w->_apply_window();
    // One sample left, at 170 s: the axis is about that instant, in seconds.
    for (PlotWidget* plot : w->time_plots()) {
      const QCPRange x = plot->xAxis->range();
      // A single sample has no extent in time, so the axis needs a width of its own: it must
      // contain 170 s and be no wider than one sample period, 0.01 s. The 1e-12 allows for
      // rounding.
      QVERIFY2(x.lower < 170.0 && x.upper > 170.0 && x.size() <= 0.01 + 1e-12,
               qPrintable(QStringLiteral("%1 .. %2").arg(x.lower).arg(x.upper)));
    }
    QCOMPARE(w->time_curves()[0]->x_at(0), 170.0);
    // Switched to samples and back at that frame, as a user would.
    w->toolbar().time_axis_button->setChecked(false);
    // In samples the axis spans the whole frame length, 17000 to 17000 + 32767, although one
    // sample is left. In seconds it covers just the samples that are present.
    QCOMPARE(w->time_plots()[0]->xAxis->range().lower, 17000.0);
    QCOMPARE(w->time_plots()[0]->xAxis->range().upper, 17000.0 + 32767.0);
    w->toolbar().time_axis_button->setChecked(true);
    QVERIFY(std::abs(w->time_plots()[1]->xAxis->range().center() - 170.0) < 1e-9);
    // A frame of more samples spans them.
    w->set_start(16990);
    w->_apply_window();
    // Samples 16990 to 17000 are left, 11 of them, so the axis runs from 169.9 s to 170.0 s.
    QCOMPARE(w->time_plots()[0]->xAxis->range().lower, 169.9);
    QCOMPARE(w->time_plots()[0]->xAxis->range().upper, 170.0);
  }

  void channels_that_ended_show_nothing_while_the_others_go_on() {
    host->config.n = 256;
    host->config.discrete_waveform = true;
    host->config.discrete_dft = true;
    // The first channel has 300 samples and the second 2000; the frame at 1000 therefore lies past
    // the end of one and well inside the other.
    const auto w = open({channel(tone(300)), channel(tone(2000))}, /*phase=*/true);
    w->set_start(1000);
    w->_apply_window();
    // The first channel ended before the frame: its three plots are emptied, markers hidden;
    // the plots themselves, their axes and legends stay.
    for (TraceCurve* curve : {w->time_curves()[0], w->mag_curves()[0], w->phase_curves()[0]}) {
      QCOMPARE(curve->point_count(), std::size_t{0});
    }
    for (ScatterMarkers* markers :
         {w->time_markers()[0], w->mag_markers()[0], w->phase_markers()[0]}) {
      QVERIFY(!markers->visible());
      QCOMPARE(markers->point_count(), std::size_t{0});
    }
    QVERIFY(w->time_plots()[0]->legend_visible());
    QCOMPARE(w->time_plots()[0]->axis_label(QCPAxis::atLeft), QStringLiteral("Amplitude"));
    // Its time plot follows the frame with the others.
    QCOMPARE(w->time_plots()[0]->xAxis->range().lower, 1000.0);
    // Discrete drawing stores two points per stem, base and tip: 256 samples give 512 points, and
    // the 256 / 2 + 1 = 129 bins give 258.
    QCOMPARE(w->time_curves()[1]->point_count(), std::size_t{2 * 256});
    QCOMPARE(w->mag_curves()[1]->point_count(), std::size_t{2 * 129});
    QVERIFY(w->phase_markers()[1]->visible());
    // The total in the status line comes from the longer channel, so the line stays meaningful
    // after the shorter one has ended.
    QVERIFY(w->status_line().startsWith(QString::fromUtf8("Samples 1000–1255 of 2000  |  ")));
  }

  void frequency_axes_in_hertz_index_and_normalised() {
    host->config.n = 1024;
    const auto w = open({channel(tone(4096))}, /*phase=*/true);
    // The rows are in the order in which the button cycles. Each pass checks the current mode and
    // then clicks to the next, so reordering the rows breaks the test.
    const struct {
      int mode;
      double last;
      const char* label;
      const char* status;
      const char* tooltip;
    } cases[] = {
        {FREQ_AXIS_HZ, 500.0, "Frequency (Hz)", "Hz",
         "DFT frequency axis: Frequency (Hz). Click for coefficient index."},
        {FREQ_AXIS_INDEX, 512.0, "Coefficient index", "coefficient index",
         "DFT frequency axis: Coefficient index. Click for normalized frequency."},
        {FREQ_AXIS_NORMALIZED, 0.5, "Normalized frequency", "normalized (0–0.5)",
         "DFT frequency axis: Normalized frequency. Click for frequency (hz)."},
    };
    for (const auto& c : cases) {
      QCOMPARE(w->freq_axis_mode(), c.mode);
      const std::vector<double> axis = w->_freq_axis(0);
      QCOMPARE(axis.size(), std::size_t{513});
      QCOMPARE(axis.front(), 0.0);
      QCOMPARE(axis.back(), c.last);
      // The bin spacing is the rate over N: 1000 / 1024 = 0.9765625 Hz. Bin 512 then lies at 500
      // Hz, half the rate.
      if (c.mode == FREQ_AXIS_HZ) QCOMPARE(axis[1], 0.9765625);
      TraceCurve* curve = w->mag_curves()[0];
      QCOMPARE(curve->point_count(), std::size_t{513});
      QVERIFY(std::abs(curve->x_at(512) - c.last) < 1e-9 * c.last);
      QCOMPARE(w->mag_plots()[0]->xAxis->range().upper, c.last);
      QCOMPARE(w->phase_plots()[0]->xAxis->range().upper, c.last);
      QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atBottom), QString::fromUtf8(c.label));
      QCOMPARE(w->phase_plots()[0]->axis_label(QCPAxis::atBottom), QString::fromUtf8(c.label));
      QCOMPARE(field(w->status_line(), 8), QString::fromUtf8(c.status));
      QCOMPARE(w->toolbar().freq_axis_button->toolTip(), QString::fromUtf8(c.tooltip));
      // The click prepares the next row; after the last row it must lead back to hertz.
      w->toolbar().freq_axis_button->click();
    }
    QCOMPARE(w->freq_axis_mode(), FREQ_AXIS_HZ);  // round the cycle
    // The tone on bin 8 reads its amplitude 2 as 1 on the single-sided magnitude.
    QVERIFY(std::abs(w->mag_curves()[0]->y_at(8) - 1.0) < 1e-9);
    // The phase axis has fixed limits in degrees, which do not depend on the data.
    QCOMPARE(w->phase_plots()[0]->yAxis->range().lower, -180.0);
    QCOMPARE(w->phase_plots()[0]->yAxis->range().upper, 180.0);
  }

  void a_channel_without_rate_keeps_indices() {
    host->config.show_time = true;
    // The configuration asks for a time axis, but without a sampling rate samples cannot be turned
    // into seconds or bins into hertz. The window must turn the request down and fall back to
    // indices.
    const auto w = open({channel(tone(3000), std::nullopt)});
    QVERIFY(!w->show_time());
    QVERIFY(!w->toolbar().time_axis_button->isEnabled());
    QCOMPARE(w->toolbar().time_axis_button->toolTip(),
             QStringLiteral("Elapsed time is unavailable because sampling frequency was not found "
                            "for every selected signal"));
    QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atBottom), QStringLiteral("Coefficient index"));
    QCOMPARE(w->_freq_axis(0).back(), 512.0);
    // This field names the selected axis mode, which is still hertz, while the plot label above
    // shows the index that this channel falls back to.
    QCOMPARE(field(w->status_line(), 8), QStringLiteral("Hz"));
    QVERIFY(!w->status_line().contains(QStringLiteral("fs=")));
    w->toolbar().time_axis_button->setChecked(true);  // forced off again
    QVERIFY(!w->toolbar().time_axis_button->isChecked());
  }

  void lag_axis_in_samples_and_seconds() {
    host->config.n = 1024;
    const auto w = open({channel(tone(5000))}, false, false, true);
    // The table is twice the frame length. Padding 1024 samples with zeros to 2048 keeps the lags
    // 0 to 1023 from wrapping around, as they would in a circular correlation of length 1024.
    QCOMPARE(w->pipeline().table().n(), 2048);
    QCOMPARE(w->_fft_table_length(), 2048);
    QCOMPARE(field(w->status_line(), 7), QStringLiteral("autocorrelation (DFT 2048)"));
    QCOMPARE(field(w->status_line(), 8), QStringLiteral("lag (samples)"));
    QCOMPARE(w->mag_curves()[0]->point_count(), std::size_t{1024});
    QCOMPARE(w->mag_plots()[0]->xAxis->range().upper, 1023.0);
    QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atBottom), QStringLiteral("Lag (samples)"));

    w->toolbar().time_axis_button->setChecked(true);
    QVERIFY(w->show_time());
    // The last lag is 1023 samples, which is 1.023 s at 1000 Hz.
    QCOMPARE(w->_lag_values(1024, 1000.0).back(), 1.023);
    QCOMPARE(w->mag_plots()[0]->xAxis->range().upper, 1.023);
    QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atBottom), QStringLiteral("Lag (s)"));
    QCOMPARE(w->time_plots()[0]->axis_label(QCPAxis::atBottom), QStringLiteral("Time (s)"));
    QCOMPARE(w->toolbar().time_axis_button->toolTip(), QStringLiteral("Show sample index"));
    QCOMPARE(field(w->status_line(), 8), QStringLiteral("lag (s)"));
    // The one button switches both axes: the time plot, whose frame starts at 0, also ends at
    // 1.023 s.
    QCOMPARE(w->time_plots()[0]->xAxis->range().upper, 1.023);
  }

  void autocovariance_switch_renames_the_view() {
    const auto w = open({channel(std::vector<double>(64, 1.0))}, false, false, true);
    QToolButton* acov = w->toolbar().acov_button;
    QCOMPARE(acov->toolTip(),
             QStringLiteral("Autocorrelation (click for autocovariance: X[0] = 0 before IDFT)"));
    QCOMPARE(w->toolbar().dft_button->toolTip(),
             QStringLiteral("Continuous autocorrelation (click for discrete coefficients)"));
    // The switch changes what is done to X[0], not the transform length, so the table must not be
    // built again.
    const std::uint64_t builds = w->pipeline().table_builds();
    acov->setChecked(true);
    QVERIFY(w->use_autocovariance());
    QVERIFY(w->windowTitle().startsWith(QString::fromUtf8("Time – autocovariance")));
    QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atLeft), QString::fromUtf8("C(τ)"));
    QCOMPARE(acov->toolTip(), QStringLiteral("Autocovariance (click for autocorrelation)"));
    QCOMPARE(w->toolbar().dft_button->toolTip(),
             QStringLiteral("Continuous autocovariance (click for discrete coefficients)"));
    QCOMPARE(field(w->status_line(), 7), QStringLiteral("autocovariance (DFT 2048)"));
    QCOMPARE(w->_export_kind(), QStringLiteral("time_autocovariance"));
    QCOMPARE(w->pipeline().table_builds(), builds);  // the same 2N table
    // 64 ones at N = 1024: without the DC power the lag-0 value is 64 − 64²/2048 = 62.
    QVERIFY(std::abs(w->mag_curves()[0]->y_at(0) - 62.0) < 1e-9);
    acov->setChecked(false);
    QCOMPARE(w->mag_plots()[0]->axis_label(QCPAxis::atLeft), QString::fromUtf8("R(τ)"));
    // The values are plain sums of products without a divisor: 64 ones give 64 at lag 0.
    QVERIFY(std::abs(w->mag_curves()[0]->y_at(0) - 64.0) < 1e-9);
  }

  void export_kinds_and_plots_per_view() {
    const struct {
      bool phase, periodogram, autocorrelation;
      const char* kind;
      const char* dft_tip;
    } cases[] = {
        {false, false, false, "time_frequency_magnitude",
         "Discrete DFT magnitude (click for continuous spectrum)"},
        {true, false, false, "time_frequency_magnitude_and_phase",
         "Discrete DFT magnitude and phase (click for continuous spectrum)"},
        {false, true, false, "time_periodogram",
         "Discrete periodogram (click for continuous spectrum)"},
        {false, false, true, "time_autocorrelation",
         "Discrete autocorrelation (click for continuous spectrum)"},
    };
    host->config.discrete_dft = true;
    for (const auto& c : cases) {
      const auto w =
          open({channel(tone(700)), channel(tone(900))}, c.phase, c.periodogram, c.autocorrelation);
      QCOMPARE(w->_export_kind(), QString::fromUtf8(c.kind));
      QCOMPARE(w->toolbar().dft_button->toolTip(), QString::fromUtf8(c.dft_tip));
      const std::vector<PlotWidget*> plots = w->_export_plots();
      // Two channels give two plots per column: four with time and spectrum, six when phase is
      // added.
      QCOMPARE(plots.size(), std::size_t{c.phase ? 6u : 4u});
      // The export order is by column, not by channel: the time plots of both channels come first,
      // then the spectra.
      QCOMPARE(plots[1], w->time_plots()[1]);
      QCOMPARE(plots[2], w->mag_plots()[0]);
      // Discrete spectra: stems and markers.
      QVERIFY(w->mag_markers()[0]->visible());
      // Pairs joins points 0–1, 2–3 and so on, which draws separate stems instead of one
      // continuous line.
      QCOMPARE(w->mag_curves()[0]->connection(), TraceCurve::Connection::Pairs);
    }
  }

  void hop_and_stepping_to_the_end() {
    // The hop is the given percentage of N as a whole number, and at least 1. 1024 at 1 % is 10.24
    // and gives 10, 2048 at 3 % is 61.44 and gives 61, and 4 at 1 % is 0.04, which is raised to 1
    // so that stepping still moves.
    const struct {
      std::int64_t configured_n;
      int advance;
      std::int64_t hop;
    } cases[] = {{1024, 1, 10}, {4, 1, 1}, {4, 50, 2}, {4096, 100, 4096}, {2048, 3, 61}};
    for (const auto& c : cases) {
      host->config.n = c.configured_n;
      host->config.advance_percent = c.advance;
      const auto w = open({channel(tone(100))});
      QCOMPARE(w->_hop_samples(), c.hop);
    }
    host->config.n = 1024;
    host->config.advance_percent = 1;
    const auto w = open({channel(tone(5000))});
    // The frame may start as late as the last sample, so the final frame can hold a single one.
    QCOMPARE(w->_max_start(), 4999);
    // From 4996 a hop of 10 would lead to 5006, so the next step has to stop at 4999 instead.
    w->set_start(4999 - 3);
    w->toolbar().sliding_button->setChecked(true);
    QVERIFY(w->slide_timer()->isActive());
    QVERIFY(!w->toolbar().next_button->isEnabled());
    // The step is called directly. No event loop runs in between, so the timer cannot add steps of
    // its own.
    w->_slide_forward();
    QCOMPARE(w->start(), 4999);
    w->_slide_forward();  // cannot move: sliding stops by itself
    QVERIFY(!w->toolbar().sliding_button->isChecked());
    QVERIFY(!w->slide_timer()->isActive());
    QVERIFY(w->toolbar().next_button->isEnabled());
    w->toolbar().previous_button->click();
    // Going back takes the full hop even after a shortened last step: 4999 − 10 = 4989.
    QCOMPARE(w->start(), 4989);
  }

  void one_sample_final_frame_gives_a_flat_spectrum() {
    host->config.n = 1024;
    host->config.dft_window = QStringLiteral("nuttall");
    const auto w = open({channel(tone(3000))});
    // Sample 2999 is the last of 3000, so the frame holds one sample and the rest of the transform
    // input is zero.
    w->set_start(2999);
    w->_apply_window();
    QCOMPARE(field(w->status_line(), 0), QStringLiteral("Samples 2999–2999 of 3000"));
    QCOMPARE(w->time_curves()[0]->point_count(), std::size_t{1});
    // The spectrum of a single sample has the same magnitude in every bin: |x| / N. The divisor
    // stays 1024 although one sample is present, and the one-point taper leaves that sample
    // unchanged.
    const double expected = std::abs(tone(3000)[2999]) / 1024.0;
    TraceCurve* mag = w->mag_curves()[0];
    QCOMPARE(mag->point_count(), std::size_t{513});
    // Steps of 64 check nine bins, including both ends, 0 and 512.
    for (std::size_t k = 0; k < 513; k += 64) QVERIFY(std::abs(mag->y_at(k) - expected) < 1e-15);
    QVERIFY(!w->status_line().contains(QStringLiteral("too short")));
  }

  void a_kind_that_cannot_taper_a_short_frame_falls_back_to_rectangular() {
    host->config.n = 64;
    host->config.dft_window = QStringLiteral("ultraspherical");
    const auto w = open({channel(tone(200)), channel(tone(100))});
    QVERIFY(!w->status_line().contains(QStringLiteral("too short")));
    w->set_start(199);  // 1 sample of the first channel, none of the second
    w->_apply_window();
    // The status line keeps the name of the chosen window and adds the one actually applied, so
    // the user can see that the two differ for this frame.
    QVERIFY(w->status_line().endsWith(QStringLiteral(
        "window=Ultraspherical (frame too short for it: tapered Rectangular)  |  fs=1000 Hz")));
    // The number of bins follows N, 64 / 2 + 1 = 33, not the number of samples left.
    QCOMPARE(w->mag_curves()[0]->point_count(), std::size_t{33});
    QCOMPARE(w->mag_curves()[1]->point_count(), std::size_t{0});  // the channel ended
    QVERIFY(!w->mag_markers()[1]->visible());
    // The first channel now fills the frame with samples 100 to 163, and the second has ended. The
    // chosen window is back without being selected again, and a channel with no samples does not
    // bring up the note.
    w->set_start(100);
    w->_apply_window();
    QVERIFY(!w->status_line().contains(QStringLiteral("too short")));
  }

  void halving_and_doubling_stop_at_the_limits() {
    host->config.n = 8;
    const auto w = open({channel(tone(300))}, false, false, true);
    QVERIFY(w->toolbar().halve_button->isEnabled());
    w->toolbar().halve_button->click();
    // 4 is the lowest length allowed, the same limit to which a configured N is raised. The table
    // still has twice that length.
    QCOMPARE(w->_window_length(), 4);
    QCOMPARE(w->pipeline().table().n(), 8);
    QVERIFY(!w->toolbar().halve_button->isEnabled());
    // The method is also called directly because a disabled button would not let the click
    // through; the limit has to hold in the method itself.
    w->_halve_n();  // ignored at the limit
    QCOMPARE(w->_window_length(), 4);
    QCOMPARE(w->toolbar().n_label->text(), QStringLiteral("4"));

    host->config.n = 32768;
    const auto big = open({channel(tone(300))}, false, false, true);
    big->set_start(250);
    big->toolbar().double_button->click();
    QCOMPARE(big->_window_length(), 65536);
    QCOMPARE(big->pipeline().table().n(), 131072);
    QVERIFY(!big->toolbar().double_button->isEnabled());
    const std::uint64_t builds = big->pipeline().table_builds();
    big->_double_n();
    // An unchanged build count shows that the refused call returned before doing any work on the
    // table.
    QCOMPARE(big->pipeline().table_builds(), builds);
    QCOMPARE(big->start(), 250);  // the frame keeps its start
    QCOMPARE(field(big->status_line(), 7), QStringLiteral("autocorrelation (DFT 131072)"));
  }

  void window_menu_and_kind_choice() {
    host->config.dft_window = QStringLiteral("hft70");
    const auto w = open({channel(tone(2000))});
    QCOMPARE(w->window_kind(), std::string("hft70"));
    QVERIFY(w->status_line().contains(QStringLiteral("window=HFT70 flat-top")));
    QMenu* menu = w->toolbar().window_menu;
    // The list holds pointers to the menu's own actions, so the header's changed text can be read
    // through it later, after another kind has been chosen.
    const QList<QAction*> actions = menu->actions();
    QCOMPARE(actions.size(), 24);  // header, separator, 22 kinds
    QCOMPARE(actions[0]->text(), QStringLiteral("In use: HFT70 flat-top"));
    QVERIFY(!actions[0]->isEnabled());
    QVERIFY(actions[1]->isSeparator());
    QCOMPARE(actions[2]->data().toString(), QStringLiteral("rectangular"));
    QVERIFY(w->toolbar().window_kinds->isExclusive());
    QCOMPARE(w->toolbar().window_kinds->checkedAction()->data().toString(),
             QStringLiteral("hft70"));
    QCOMPARE(
        w->toolbar().window_button->toolTip(),
        QStringLiteral("Signal windowing: HFT70 flat-top. Click to choose another DFT window."));
    QCOMPARE(w->toolbar().window_button->popupMode(), QToolButton::InstantPopup);

    // Choosing the kind in use rebuilds nothing.
    const std::uint64_t tapers = w->pipeline().taper_builds();
    const std::uint64_t tables = w->pipeline().table_builds();
    const QString status = w->status_line();
    // Triggering the checked action of an exclusive group leaves it checked but still emits
    // triggered, so the window has to notice for itself that nothing changed.
    w->toolbar().window_kinds->checkedAction()->trigger();
    QCOMPARE(w->pipeline().taper_builds(), tapers);
    QCOMPARE(w->pipeline().table_builds(), tables);
    QCOMPARE(w->status_line(), status);

    QAction* nuttall = nullptr;
    // The entry is found by its key and not by its position, so the order of the catalogue does
    // not matter here.
    for (QAction* a : w->toolbar().window_kinds->actions()) {
      if (a->data().toString() == QStringLiteral("nuttall")) nuttall = a;
    }
    QVERIFY(nuttall);
    nuttall->trigger();
    QCOMPARE(w->window_kind(), std::string("nuttall"));
    // A new kind needs one new taper. The table depends on the length, which did not change.
    QCOMPARE(w->pipeline().taper_builds(), tapers + 1);
    QCOMPARE(w->pipeline().table_builds(), tables);
    QCOMPARE(actions[0]->text(), QStringLiteral("In use: Nuttall"));
    QVERIFY(w->status_line().contains(QStringLiteral("window=Nuttall")));
    QCOMPARE(host->config.dft_window, QStringLiteral("hft70"));  // never written back

    // Hovering a menu entry sends an empty status tip: the status line stays.
    const QString shown = w->status_line();
    // The braces are needed: with parentheses the line would declare a function. A QMainWindow
    // normally passes a status tip on to its status bar, where an empty one would clear the
    // message.
    QStatusTipEvent tip{QString()};
    QApplication::sendEvent(w.get(), &tip);
    QCOMPARE(w->status_line(), shown);

    host->config.dft_window = QStringLiteral("hamming");  // not a catalogue key
    // An unknown key must not fail; the window opens with the rectangular kind.
    QCOMPARE(open({channel(tone(100))})->window_kind(), std::string("rectangular"));
  }

  void status_line_fields_and_rates() {
    host->config.n = 1024;
    const auto one = open({channel(tone(5000))});
    // Comparing the complete line fixes the order of the fields, on which field() and its indices
    // in the other tests depend.
    QCOMPARE(one->status_line(),
             QString::fromUtf8(
                 "Samples 0–1023 of 5000  |  N=1024  |  hop=10 (1% of N)  |  continuous  |  "
                 "DFT continuous  |  vertical  |  sample index  |  FFT  |  Hz  |  "
                 "window=Rectangular  |  fs=1000 Hz"));
    const auto two = open({channel(tone(500), 1000.0), channel(tone(500), 2000.0)}, false, true);
    // A rate is shown only if the channels agree on it; the pair at 1000 and 2000 Hz has no common
    // value to print.
    QVERIFY(two->status_line().endsWith(QStringLiteral("  |  fs varies")));
    QCOMPARE(field(two->status_line(), 7), QString::fromUtf8("periodogram |X|²"));
    const auto same = open({channel(tone(500), 1000.0), channel(tone(500), 1000.0)}, true);
    QVERIFY(same->status_line().endsWith(QStringLiteral("  |  fs=1000 Hz")));
    QCOMPARE(field(same->status_line(), 7), QStringLiteral("FFT magnitude+phase"));
    const auto fast = open({channel(tone(500), 1.5e6)});
    // Six significant digits are too few to write 1500000 in full, so the rate appears in exponent
    // form.
    QVERIFY(fast->status_line().endsWith(QStringLiteral("fs=1.5e+06 Hz")));
  }

  void drawing_modes_and_their_tooltips() {
    const auto w = open({channel(tone(2000))});
    // Until its first toggle this button has a neutral tooltip; after that the text names the
    // current mode.
    QCOMPARE(w->toolbar().mode_button->toolTip(),
             QStringLiteral("Toggle continuous / discrete waveform"));
    w->toolbar().mode_button->setChecked(true);
    QCOMPARE(w->toolbar().mode_button->toolTip(),
             QStringLiteral("Discrete samples (click for continuous line)"));
    QVERIFY(w->time_markers()[0]->visible());
    // The marker size is tied to the number of points drawn; the 1024 samples here and the 513
    // bins below both get 5.
    QCOMPARE(w->time_markers()[0]->size(), 5.0);  // 1024 samples
    QCOMPARE(w->time_curves()[0]->point_count(), std::size_t{2048});
    QCOMPARE(field(w->status_line(), 3), QStringLiteral("discrete"));
    w->toolbar().dft_button->setChecked(true);
    QCOMPARE(w->toolbar().dft_button->toolTip(),
             QStringLiteral("Discrete DFT magnitude (click for continuous spectrum)"));
    QCOMPARE(w->mag_markers()[0]->size(), 5.0);  // 513 points
    QCOMPARE(field(w->status_line(), 4), QStringLiteral("DFT discrete"));
    w->toolbar().dft_button->setChecked(false);
    QVERIFY(!w->mag_markers()[0]->visible());
    QCOMPARE(w->toolbar().dft_button->toolTip(),
             QStringLiteral("Continuous DFT magnitude (click for discrete coefficients)"));
  }

  void grid_and_names_act_on_every_plot() {
    const auto w = open({channel(tone(500)), channel(tone(500))}, true);
    w->toolbar().grid_button->setChecked(false);
    for (PlotWidget* p : w->_export_plots()) QVERIFY(!p->grid_visible());
    w->toolbar().name_button->setChecked(false);
    for (PlotWidget* p : w->_export_plots()) QVERIFY(!p->legend_visible());
    QCOMPARE(w->toolbar().name_button->toolTip(), QStringLiteral("Show signal name"));
    // The legend switch hides the names in the plots, but the curves keep theirs.
    QCOMPARE(w->time_curves()[1]->name(), QStringLiteral("run.sig / ch"));
  }

  void manual_range_acts_on_the_time_plots_only() {
    host->config.auto_range = false;
    const auto w = open({channel(tone(3000))});
    RangeControls* range = w->toolbar().range;
    QVERIFY(range->min_field->isEnabled());
    QCOMPARE(range->auto_button->toolTip(),
             QStringLiteral("Automatic vertical dynamic range (time plots)"));
    // With automatic range off, the fields start from the extremes of the signal, here −2 and 2.
    QCOMPARE(range->fields(), (nav::YRange{-2.0, 2.0}));
    range->plus_button->click();  // the half-range grows by 20 % of half the span 4
    QCOMPARE(range->fields(), (nav::YRange{-2.4, 2.4}));
    QVERIFY(!w->time_plots()[0]->auto_y());
    // The spectrum plot keeps scaling itself; the range controls must not reach it.
    QVERIFY(w->mag_plots()[0]->auto_y());
    range->max_field->setValue(-5.0);  // at or below min: min + 1
    // The minimum is −2.4 by now, so a maximum of −5 is replaced by −2.4 + 1 = −1.4 and the range
    // never turns upside down.
    QCOMPARE(range->max_field->value(), -1.4);
    range->auto_button->setChecked(true);
    QVERIFY(w->time_plots()[0]->auto_y());
    QVERIFY(!range->min_field->isEnabled());
  }

  void dragging_a_time_plot_moves_the_frame() {
    const auto w = shown_at_1000();
    QVERIFY(w != nullptr);
    PlotWidget* plot = w->time_plots()[0];
    w->toolbar().sliding_button->setChecked(true);
    const QRect area = plot->axisRect()->rect();
    const double width = area.width();
    drag(plot, QPointF(area.center()), QPointF(area.center()) + QPointF(width / 2.0, 0));
    // Taking hold of the plot ends automatic sliding, otherwise the timer and the mouse would both
    // move the frame.
    QVERIFY(!w->toolbar().sliding_button->isChecked());
    // A drag to the right brings earlier samples into view, so the start decreases. Half the width
    // covers 255 / 2 = 127.5 samples; nearbyint rounds the tie to the even 128, which gives 872.
    QCOMPARE(w->start(), 1000 - static_cast<std::int64_t>(std::nearbyint(255.0 / 2.0)));
    QCOMPARE(w->view_boxes()[0]->cursor_shape(), Qt::OpenHandCursor);
  }

  void spectra_are_drawn_at_their_scale_and_phase_data() {
    // One angle per quadrant: a swapped or negated real or imaginary part would still give the
    // right magnitude, but the wrong angle in at least one row.
    QTest::addColumn<double>("degrees");
    QTest::newRow("first quadrant") << 60.0;
    QTest::newRow("second quadrant") << 150.0;
    QTest::newRow("third quadrant") << -120.0;
    QTest::newRow("fourth quadrant") << -30.0;
  }
  void spectra_are_drawn_at_their_scale_and_phase() {
    // What the plots show, not only what the numerics compute: a cosine of amplitude 3 on bin 8
    // of N = 256, rectangular window.
    QFETCH(double, degrees);
    host->config.n = 256;
    const std::vector<double> samples = phased_tone(256, 8.0, degrees, 3.0);
    // Magnitude A/2 and the starting phase, on both plots of the phase view.
    const auto w = open({channel(samples)}, /*phase=*/true);
    QVERIFY(std::abs(w->mag_curves()[0]->y_at(8) - 1.5) < 1e-9);
    QVERIFY2(std::abs(w->phase_curves()[0]->y_at(8) - degrees) < 1e-9,
             qPrintable(QString::number(w->phase_curves()[0]->y_at(8))));
    // QCOMPARE compares doubles relatively, which is of no use near zero, so the empty
    // neighbouring bin is checked against an absolute bound.
    QVERIFY(std::abs(w->mag_curves()[0]->y_at(9)) < 1e-9);
    // The periodogram: |X[k]|², unscaled, (A·N/2)² on the tone's bin.
    const auto p = open({channel(samples)}, false, /*periodogram=*/true);
    // (3 · 128)² = 384² = 147456. The bounds below are scaled by this value, because rounding
    // errors grow with it.
    const double expected = std::pow(3.0 * 256.0 / 2.0, 2.0);
    QVERIFY2(std::abs(p->mag_curves()[0]->y_at(8) - expected) < 1e-9 * expected,
             qPrintable(QString::number(p->mag_curves()[0]->y_at(8))));
    QVERIFY(std::abs(p->mag_curves()[0]->y_at(3)) < 1e-9 * expected);
    // Drawn discrete, the stems reach the same values.
    p->toolbar().dft_button->setChecked(true);
    // For bin k, point 2k is the foot of the stem at zero and point 2k + 1 its tip, so bin 8 uses
    // points 16 and 17.
    QCOMPARE(p->mag_curves()[0]->y_at(2 * 8), 0.0);
    QVERIFY(std::abs(p->mag_curves()[0]->y_at(2 * 8 + 1) - expected) < 1e-9 * expected);
  }

  void drags_move_the_frame_by_the_samples_covered_data() {
    // The column names and types must match the QFETCH calls in the test below.
    QTest::addColumn<double>("fraction");  // of the plot's width, to the right
    QTest::addColumn<std::int64_t>("shift");
    // (N − 1) × fraction, ties to even: a drag across the whole width moves N − 1 samples.
    QTest::newRow("whole width") << 1.0 << std::int64_t{-255};
    // Dragging left moves the frame forward, so the signs of the two columns are opposite. A
    // quarter of the width covers 63.75 samples and gives 64; half covers 127.5 and gives the even
    // 128.
    QTest::newRow("whole width leftwards") << -1.0 << std::int64_t{255};
    QTest::newRow("a quarter") << 0.25 << std::int64_t{-64};
    QTest::newRow("half leftwards, a tie") << -0.5 << std::int64_t{128};
  }
  void drags_move_the_frame_by_the_samples_covered() {
    QFETCH(double, fraction);
    QFETCH(std::int64_t, shift);
    const auto w = shown_at_1000();
    QVERIFY(w != nullptr);
    PlotWidget* plot = w->time_plots()[0];
    const QRect area = plot->axisRect()->rect();
    // The drag's length in the view box's own pixels.
    const double width = w->view_boxes()[0]->width();
    // From the data area's left or right edge (its last column: past it lies the right axis).
    const QPointF from(area.left() + (fraction > 0 ? 0.0 : width - 1.0), area.center().y());
    drag(plot, from, from + QPointF(fraction * width, 0.0));
    QCOMPARE(w->start(), 1000 + shift);
  }

  void closing_raises_the_main_window() {
    // Created directly and not through open(), which turns off deletion on close; here the window
    // has to delete itself.
    auto* w = new TimeFrequencyMagnitudeWindow({channel(tone(500))}, host.get());
    // A QPointer becomes null when its object is destroyed, so the deletion can be observed
    // without touching the dead window.
    QPointer<TimeFrequencyMagnitudeWindow> guard(w);
    w->show();
    // The window is closed while its slide timer is running, so closing is tested during activity
    // too.
    w->toolbar().sliding_button->setChecked(true);
    w->toolbar().exit_button->click();
    QVERIFY(host->isVisible());
    // Qt defers the deletion to the event loop, so the check keeps processing events until the
    // pointer is null or the time runs out.
    QTRY_VERIFY(guard.isNull());
  }
};

// Supplies main() with a QApplication, which the widgets need. The moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TimeFrequencyWindowTest)
#include "time_frequency_window_test.moc"
