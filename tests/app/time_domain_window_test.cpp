// The time-domain plot window: layout, drawing, status line, toolbar handlers, dragging and zoom.

#include <QApplication>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <complex>
#include <limits>
#include <memory>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "app/plot/column_title.h"
#include "app/plot/navigation/window_navigation.h"
#include "app/plot/plot_widget.h"
#include "app/plot/range_controls.h"
#include "app/plot/sample_series.h"
#include "app/plot/slide_timer.h"
#include "app/plot/toolbar_flow.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "app/time_domain/window_length_field.h"
#include "plot_window_fixtures.h"
#include "travine/core/errors.h"

using namespace kestrion;
using plot_test::channel;
using plot_test::drag;
using plot_test::FakeHost;
using plot_test::fits_and_shows_every_control;

namespace {

// Sample k is (k mod 100) / 10 - 5, a sawtooth from -5.0 to 4.9 that starts again at every
// multiple of 100. Sample 0 is -5.0, sample 99 is 4.9 and sample 100 is -5.0 again. Any 100
// samples in a row contain both extremes, so the vertical ranges expected below can be worked out
// without knowing where the window starts.
std::vector<double> ramp(std::size_t n) {
  std::vector<double> v(n);
  for (std::size_t k = 0; k < n; ++k) v[k] = static_cast<double>(k % 100) / 10.0 - 5.0;
  return v;
}

}  // namespace

// Each private slot is one test, run by Qt Test in the order of declaration; a slot whose name
// ends in _data fills the rows for the slot of the same name without that ending. Windows get a
// raw pointer to the host, so a window has to be gone before the host is.
class TimeDomainWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeHost> host;

  // The caller owns the returned window, and most tests put it into a unique_ptr. It is neither
  // shown nor laid out here, which is enough for tests that read state but not for those that need
  // pixel positions.
  TimeDomainPlotWindow* open(std::vector<PlotChannel> channels) {
    auto* w = new TimeDomainPlotWindow(std::move(channels), host.get());
    // With WA_DeleteOnClose set, Qt would delete the window when it closes and the owning
    // unique_ptr would delete it a second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
  }
  // Shown and laid out, so the plots have their pixel size.
  static void show(TimeDomainPlotWindow* w) {
    w->show();
    // A failing QVERIFY returns from the function it stands in, which here is this helper:
    // settle() is skipped, the failure is recorded, and the calling test goes on.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    settle(w);
  }
  // One channel of 20000 samples, shown, its time window starting at sample 5000.
  TimeDomainPlotWindow* shown_at_5000() {
    TimeDomainPlotWindow* w = open({channel(ramp(20000))});
    show(w);
    // Setting the start and refreshing the view are two steps: set_start() places the window,
    // _apply_window() brings the plots in line with it. Tests that compare curves or axis ranges
    // call both, in this order.
    w->set_start(5000);
    w->_apply_window();
    settle(w);
    return w;
  }
  // Layouts activated and every plot laid out at its size.
  static void settle(TimeDomainPlotWindow* w) {
    // Layout changes arrive as posted events, so they are delivered first; the replot then
    // computes axis rectangles from the new widget sizes. In the reverse order, axisRect() and
    // coordToPixel() would still answer for the old size.
    QCoreApplication::processEvents();
    for (PlotWidget* p : w->plots()) p->replot();
  }

 private slots:
  // Runs before each test and before each row of a data-driven one, so a config value changed by
  // one test can't reach the next. A test that needs other initial settings writes them to
  // host->config before it calls open().
  void init() {
    host = std::make_unique<FakeHost>();
    host->config.plot_width = 900;
    host->config.plot_height = 300;
  }
  // The windows are locals of the test function and are destroyed when it returns, before this
  // runs, so the host outlives them.
  void cleanup() { host.reset(); }

  // The constructor has to throw when the channel list is empty. Reaching QFAIL means that it
  // accepted the empty list; an exception of another type isn't caught here and fails the test as
  // well. The message is compared word for word.
  void construction_without_channels_fails() {
    try {
      TimeDomainPlotWindow w({}, host.get());
      QFAIL("no error");
    } catch (const Travine::InvalidValueError& e) {
      QCOMPARE(QString::fromUtf8(e.what()),
               QStringLiteral("TimeDomainPlotWindow requires at least one signal."));
    }
  }

  void one_channel_is_an_overlay_with_the_layout_button_disabled() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    QCOMPARE(w->plots().size(), std::size_t{1});
    QVERIFY(!w->toolbar().layout_button->isEnabled());
    QVERIFY(w->status_line().contains(QStringLiteral("  |  overlay  |  ")));
    QCOMPARE(w->windowTitle(), QString::fromUtf8("Time domain — run.sig / ch"));
    // One overlay plot takes the configured plot height of 300 as the height of the window.
    // Stacked panes take twice that, as the next test shows with 600.
    QCOMPARE(w->height(), 300);
    QVERIFY(w->isWindow());
    QCOMPARE(w->plots().front()->axis_label(QCPAxis::atBottom), QStringLiteral("Sample"));
    QCOMPARE(w->plots().front()->axis_label(QCPAxis::atLeft), QStringLiteral("Amplitude"));
  }

  void three_channels_stack_in_a_splitter_with_one_x_label() {
    std::unique_ptr<TimeDomainPlotWindow> w(
        open({channel(ramp(100)), channel(ramp(100)), channel(ramp(100))}));
    QCOMPARE(w->plots().size(), std::size_t{3});
    auto* splitter = w->centralWidget()->findChild<QSplitter*>();
    QVERIFY(splitter);
    QCOMPARE(splitter->count(), 3);
    QVERIFY(!splitter->childrenCollapsible());
    QCOMPARE(w->centralWidget()->objectName(), QStringLiteral("plotHost"));
    // The stacked panes share their x positions, so the upper ones have an empty bottom label and
    // the lowest one names the axis for all of them.
    QCOMPARE(w->plots()[0]->axis_label(QCPAxis::atBottom), QString());
    QCOMPARE(w->plots()[1]->axis_label(QCPAxis::atBottom), QString());
    QCOMPARE(w->plots()[2]->axis_label(QCPAxis::atBottom), QStringLiteral("Sample"));
    QCOMPARE(w->height(), 600);
    QCOMPARE(w->windowTitle(), QString::fromUtf8("Time domain — 3 signals"));
    QVERIFY(w->status_line().contains(QStringLiteral("  |  stacked  |  ")));

    // Switching to the overlay keeps the height rule and redraws every trace in one plot.
    w->toolbar().layout_button->setChecked(true);
    // The button rebuilds the plot area: three plots become one, while the number of curves stays
    // at three. Pointers taken from plots() or curves() before the switch must be fetched again.
    QCOMPARE(w->plots().size(), std::size_t{1});
    QCOMPARE(w->curves().size(), std::size_t{3});
    QCOMPARE(w->toolbar().layout_button->toolTip(),
             QStringLiteral("Stack signals in separate panes"));
    QCOMPARE(w->height(), 300);
    // The new curves have to be filled as part of the switch, since the test makes no call to
    // _apply_window().
    QVERIFY(w->curves()[2]->point_count() > 0);
  }

  void sixteen_stacked_panes_fit_the_screen() {
    // The size asked for is 2200 by 2 * 640 = 1280, more than the common screens tried below, so
    // the window has to limit itself when it is shown.
    host->config.plot_width = 2200;
    host->config.plot_height = 640;  // stacked panes ask for twice that
    std::vector<PlotChannel> sixteen;
    for (int k = 0; k < 16; ++k)
      sixteen.push_back(channel(ramp(3000), 1000.0, "c" + std::to_string(k)));
    std::unique_ptr<TimeDomainPlotWindow> w(open(std::move(sixteen)));
    show(w.get());
    // The helpers return a description of what is wrong, and an empty string means that nothing
    // is. The text goes into the failure message, so a failing run says which part doesn't fit.
    const QString outside = plot_test::outside_the_screen(w.get());
    QVERIFY2(outside.isEmpty(), qPrintable(outside));
    const TimeDomainToolbar& t = w->toolbar();
    QString problems = plot_test::fits_and_shows_every_control(w.get(), t.bar, t.flow, w->plots());
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // Whatever this screen is: at the sizes of common screens, less a panel and a title bar, the
    // window takes that size and shows everything.
    for (const QSize screen : {QSize(1920, 1080), QSize(1366, 768)}) {
      // Taking 70 pixels off the height leaves 1920 x 1010 and 1366 x 698.
      const QSize room = screen - QSize(0, 70);
      w->resize(room);
      settle(w.get());
      // Qt doesn't let resize() go below a window's minimum size. If sixteen panes and the toolbar
      // demanded more than the room, the window would stay larger and this comparison would fail.
      QCOMPARE(w->size(), room);
      problems = plot_test::fits_and_shows_every_control(w.get(), t.bar, t.flow, w->plots());
      QVERIFY2(
          problems.isEmpty(),
          qPrintable(
              QStringLiteral("%1 x %2: %3").arg(room.width()).arg(room.height()).arg(problems)));
      // Every pane gets the same data area, the bottom one (taller by its axis labels) too, and
      // room for a name of the legend below its offset.
      const int first = w->plots().front()->axisRect()->height();
      const int last = w->plots().back()->axisRect()->height();
      QVERIFY2(std::abs(first - last) <= 2,
               qPrintable(QStringLiteral("%1 against %2").arg(first).arg(last)));
      const QRect legend = w->plots().front()->legend->outerRect();
      QVERIFY2(legend.bottom() <= w->plots().front()->axisRect()->bottom(),
               qPrintable(QStringLiteral("legend to %1 in %2").arg(legend.bottom()).arg(first)));
    }
    // At 1920 pixels the controls take two rows, the icon buttons at the right end of the second.
    w->resize(1920, 1000);
    settle(w.get());
    QVERIFY(t.flow->row_count() <= 2);
    // Rows count from 0, so the last one is row_count() - 1. With one row or two, the exit button
    // has to be in the last.
    QCOMPARE(t.flow->row_of(t.exit_button), t.flow->row_count() - 1);
    // The button's right edge is mapped into the coordinates of the flow and must lie within 2
    // pixels of the flow's own right edge.
    QVERIFY(t.exit_button->mapTo(t.flow, QPoint(t.exit_button->width(), 0)).x() >=
            t.flow->width() - 2);
  }

  void short_panes_share_one_left_title_and_space_their_ticks() {
    std::vector<PlotChannel> sixteen;
    for (int k = 0; k < 16; ++k)
      sixteen.push_back(channel(ramp(3000), 1000.0, "c" + std::to_string(k)));
    std::unique_ptr<TimeDomainPlotWindow> w(open(std::move(sixteen)));
    show(w.get());
    w->resize(1366, 698);
    settle(w.get());
    // A layout change requested while the first pass replots is still a posted event when that
    // pass ends. The second pass delivers it and computes the plots again, so the geometry read
    // below is the final one.
    settle(w.get());
    auto* title = w->centralWidget()->findChild<ColumnTitle*>();
    QVERIFY(title != nullptr);
    QVERIFY(title->shared());
    QVERIFY(title->isVisible());
    const std::vector<PlotWidget*>& plots = w->plots();
    for (PlotWidget* p : plots) {
      QVERIFY(!p->left_title_drawn());
      // The pane keeps the text of its axis label even while the shared column title is shown in
      // its place. Whether it is drawn is a separate matter, which left_title_drawn() answers.
      QCOMPARE(p->axis_label(QCPAxis::atLeft), QStringLiteral("Amplitude"));
      // Neighbouring tick labels of the left axis never touch.
      const int line = QFontMetrics(p->yAxis->tickLabelFont()).height();
      const QVector<double> ticks = p->yAxis->tickVector();
      // Starting at 1 pairs each tick with the one before it. A pane with no tick or a single one
      // has no pair and passes. The distance is taken as an absolute value because pixel y grows
      // downwards while the values grow upwards.
      for (qsizetype i = 1; i < ticks.size(); ++i) {
        const double apart =
            std::abs(p->yAxis->coordToPixel(ticks[i]) - p->yAxis->coordToPixel(ticks[i - 1]));
        QVERIFY2(apart > line, qPrintable(QStringLiteral("%1 px apart").arg(apart)));
      }
    }
    // Only the bottom pane labels the x values of the short panes.
    QVERIFY(plots.back()->bottom_tick_labels_shown());
    QVERIFY(!plots.front()->bottom_tick_labels_shown());
    // The title stands over the whole column, left of the tick labels.
    QWidget* host = w->centralWidget();
    // The local host hides the fixture's member of that name: it is the central widget here.
    // Positions inside the panes are mapped into its coordinates so that they can be compared with
    // the geometry of the title.
    const QRect area = title->geometry();
    QVERIFY(area.top() <= plots.front()->mapTo(host, plots.front()->axisRect()->topLeft()).y());
    QVERIFY(area.bottom() >= plots.back()->mapTo(host, plots.back()->axisRect()->bottomLeft()).y());
    const int pane_left = plots.front()->mapTo(host, QPoint(0, 0)).x();
    // The widest tick label of all the panes decides how far left the labels reach. Measuring the
    // front pane alone could miss a longer number in another one.
    int widest = 0;
    for (PlotWidget* p : plots) {
      for (const QString& label : p->yAxis->tickVectorLabels()) {
        widest = std::max(widest, QFontMetrics(p->yAxis->tickLabelFont()).horizontalAdvance(label));
      }
    }
    // Tick labels end one padding to the left of the axis and extend further left by their own
    // width. Subtracting the padding and the widest label from the axis position gives the x that
    // the title must stay clear of.
    const int labels_left = pane_left + plots.front()->axisRect()->left() -
                            plots.front()->yAxis->tickLabelPadding() - widest;
    QVERIFY2(area.left() >= pane_left - 2 && area.right() < labels_left,
             qPrintable(QStringLiteral("%1 .. %2 against %3 .. %4")
                            .arg(area.left())
                            .arg(area.right())
                            .arg(pane_left)
                            .arg(labels_left)));
    // Tall panes draw their own titles again.
    w->resize(1366, 16 * 150);
    // The window is now 16 * 150 = 2400 pixels high, close to 150 for each pane before the toolbar
    // and status line take their share. That is enough for the panes to go back to separate titles
    // and x labels, so sharing has to be undone as well as started by a resize.
    settle(w.get());
    settle(w.get());
    QVERIFY(!title->shared());
    QVERIFY(!title->isVisible());
    QVERIFY(plots[3]->left_title_drawn());
    QVERIFY(plots.front()->bottom_tick_labels_shown());
  }

  void status_line_names_the_view() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    // The sample numbers are inclusive, so N=1024 from start 0 reads 0–1023. The hop is 1% of N in
    // whole samples: 10.24 becomes 10.
    QCOMPARE(w->status_line(),
             QString::fromUtf8("Samples 0–1023 of 5000  |  N=1024  |  hop=10 (1% of N)  |  "
                               "continuous  |  overlay  |  sample index  |  fs=1000 Hz"));
    w->toolbar().mode_button->setChecked(true);
    w->toolbar().time_axis_button->setChecked(true);
    QVERIFY(w->status_line().contains(
        QStringLiteral("  |  discrete  |  overlay  |  time (s)  |  fs=1000 Hz")));
  }

  // Covers the end of the status line. Equal rates give one number, different rates give "varies",
  // and a channel without a rate is ignored as long as another has one: {0, 250} reads 250 Hz.
  // With no rate at all the fs part is left out, so the line ends with the axis name. A million
  // appears in exponent form.
  void status_line_frequency_part_data() {
    QTest::addColumn<QList<double>>("rates");  // 0 means none
    QTest::addColumn<QString>("ending");
    QTest::newRow("one") << QList<double>{1000.0, 1000.0} << QStringLiteral("  |  fs=1000 Hz");
    QTest::newRow("varies") << QList<double>{1000.0, 2000.0} << QStringLiteral("  |  fs varies");
    QTest::newRow("half") << QList<double>{0.5} << QStringLiteral("  |  fs=0.5 Hz");
    QTest::newRow("million") << QList<double>{1e6} << QStringLiteral("  |  fs=1e+06 Hz");
    QTest::newRow("one known") << QList<double>{0.0, 250.0} << QStringLiteral("  |  fs=250 Hz");
    QTest::newRow("none") << QList<double>{0.0} << QStringLiteral("  |  sample index");
  }
  void status_line_frequency_part() {
    QFETCH(QList<double>, rates);
    QFETCH(QString, ending);
    std::vector<PlotChannel> channels;
    for (double fs : rates) {
      // The 0 of the data rows becomes an empty optional here, because a missing frequency is
      // given to the channel as no value and not as zero.
      channels.push_back(channel(ramp(300), fs > 0 ? std::optional(fs) : std::nullopt));
    }
    std::unique_ptr<TimeDomainPlotWindow> w(open(channels));
    QVERIFY2(w->status_line().endsWith(ending), qPrintable(w->status_line()));
  }

  // The config asks for the time axis, but one channel without a frequency is enough to overrule
  // it, since its samples have no position in seconds. The button is then both unchecked and
  // disabled, and its tooltip gives the reason.
  void a_channel_without_frequency_keeps_the_time_axis_off() {
    host->config.show_time = true;
    std::unique_ptr<TimeDomainPlotWindow> w(
        open({channel(ramp(300), 1000.0), channel(ramp(300), std::nullopt)}));
    QVERIFY(!w->show_time());
    QVERIFY(!w->toolbar().time_axis_button->isEnabled());
    QVERIFY(!w->toolbar().time_axis_button->isChecked());
    QCOMPARE(w->toolbar().time_axis_button->toolTip(),
             QStringLiteral("Elapsed time is unavailable because sampling frequency was not "
                            "found for every selected signal"));
  }

  void time_axis_limits_span_the_union_of_the_slices() {
    host->config.show_time = true;
    host->config.n = 100;
    std::unique_ptr<TimeDomainPlotWindow> w(
        open({channel(ramp(1000), 1000.0), channel(ramp(1000), 2000.0)}));
    QVERIFY(w->show_time());
    QCOMPARE(w->toolbar().time_axis_button->toolTip(), QStringLiteral("Show sample index"));
    w->set_start(10);
    w->_apply_window();
    const auto [left, right] = w->_x_limits(100);
    // Samples 10 to 109 are 0.010 to 0.109 s at 1000 Hz and 0.005 to 0.0545 s at 2000 Hz. The left
    // limit comes from the faster channel and the right one from the slower, which gives 0.005 to
    // 0.109.
    QCOMPARE(left, 10.0 / 2000.0);
    QCOMPARE(right, 109.0 / 1000.0);
    QCOMPARE(w->plots()[0]->xAxis->range().lower, left);
    QCOMPARE(w->curves()[1]->x_at(0), 10.0 / 2000.0);
    // Near the end the time span shrinks to the samples present; the sample span does not.
    w->set_start(950);
    // The window from 950 would end at sample 1049, but the signals end at 999, so the right limit
    // is 0.999 s. _x_limits() works from the current start, so no _apply_window() is needed before
    // this call.
    QCOMPARE(w->_x_limits(100).second, 999.0 / 1000.0);
    w->toolbar().time_axis_button->setChecked(false);
    QCOMPARE(w->toolbar().time_axis_button->toolTip(),
             QStringLiteral("Show elapsed time in seconds"));
    QCOMPARE(w->_x_limits(100), (std::pair<double, double>(950.0, 1049.0)));
    QCOMPARE(w->plots()[1]->axis_label(QCPAxis::atBottom), QStringLiteral("Sample"));
  }

  void at_the_last_sample_only_the_longest_signal_shows() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(500)), channel(ramp(2000))}));
    // At 400 the shorter signal still has its samples 400 to 499 in view, which gives its pane a
    // fitted range to remember. At 1999 it has none left, while the longer signal shows its very
    // last sample.
    w->set_start(400);
    w->_apply_window();
    const QCPRange before = w->plots()[0]->yAxis->range();
    w->set_start(1999);
    w->_apply_window();
    QCOMPARE(w->curves()[0]->point_count(), std::size_t{0});
    QCOMPARE(w->curves()[1]->point_count(), std::size_t{1});
    // A pane whose signal has ended is emptied and keeps the last vertical range it had: automatic
    // ranging has nothing to fit.
    QCOMPARE(w->plots()[0]->yAxis->range().lower, before.lower);
    QCOMPARE(w->plots()[0]->yAxis->range().upper, before.upper);
    QVERIFY(w->status_line().startsWith(QString::fromUtf8("Samples 1999–1999 of 2000  |  ")));
  }

  // The rows fix where the size changes: 256 samples still get 7 and 257 get 5, which lasts at
  // least up to 1024. By 2048 the size is down to 3.
  void discrete_marker_sizes_shrink_with_the_window_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("size");
    QTest::newRow("256") << 256 << 7.0;
    QTest::newRow("257") << 257 << 5.0;
    QTest::newRow("1024") << 1024 << 5.0;
    QTest::newRow("2048") << 2048 << 3.0;
  }
  void discrete_marker_sizes_shrink_with_the_window() {
    QFETCH(int, n);
    QFETCH(double, size);
    host->config.discrete_waveform = true;
    host->config.n = n;
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    QCOMPARE(w->markers()[0]->size(), size);
    QVERIFY(w->markers()[0]->visible());
    // Stems: 2 points per sample, from zero to the value.
    const TraceCurve* curve = w->curves()[0];
    // Sample k becomes points 2k and 2k + 1, both at x = k, the first at zero and the second at
    // the sample's value. Pairs joins the two and leaves a gap before the next stem. Points 2 and
    // 3 therefore both lie at x = 1, and point 1 has the value of ramp sample 0, -5.0.
    QCOMPARE(curve->point_count(), static_cast<std::size_t>(2 * n));
    QCOMPARE(curve->connection(), TraceCurve::Connection::Pairs);
    QCOMPARE(curve->y_at(0), 0.0);
    QCOMPARE(curve->y_at(1), -5.0);
    QCOMPARE(curve->x_at(2), 1.0);
    QCOMPARE(curve->x_at(3), 1.0);
    w->toolbar().mode_button->setChecked(false);
    QVERIFY(!w->markers()[0]->visible());
    QCOMPARE(w->toolbar().mode_button->toolTip(),
             QStringLiteral("Continuous line (click for discrete samples)"));
    // Continuous mode needs one point per sample, so the curve has to be filled again with half as
    // many points when the mode changes.
    QCOMPARE(w->curves()[0]->point_count(), static_cast<std::size_t>(n));
  }

  void complex_and_integer_samples_are_drawn_as_reals() {
    PlotChannel c = channel({});
    // Complex samples are drawn by magnitude: 3 + 4i gives 5 and 0 - 2i gives 2. Integers are
    // converted with their sign, so -7 stays -7 and isn't drawn as 7.
    c.array = Travine::Array::from_vector(
        std::vector<std::complex<double>>{{3.0, 4.0}, {0.0, -2.0}, {1.0, 0.0}});
    PlotChannel i = channel({});
    i.array = Travine::Array::from_vector(std::vector<std::int16_t>{-7, 8, 9});
    std::unique_ptr<TimeDomainPlotWindow> w(open({c, i}));
    QCOMPARE(w->curves()[0]->y_at(0), 5.0);
    QCOMPARE(w->curves()[0]->y_at(1), 2.0);
    QCOMPARE(w->curves()[1]->y_at(0), -7.0);
  }

  void n_field_commits_only_on_enter() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    show(w.get());
    WindowLengthField* field = w->toolbar().n_field;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("300"));
    w->toolbar().next_button->setFocus();  // clicking elsewhere
    // Losing the focus throws the typed 300 away: both the window length and the field are back at
    // 1024. The range fields behave differently, since there leaving the field takes the typed
    // value over.
    QCOMPARE(w->_window_length(), std::int64_t{1024});
    QCOMPARE(field->value(), 1024);
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("300"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(w->_window_length(), std::int64_t{300});
    QVERIFY(w->status_line().contains(QStringLiteral("N=300  |  hop=3 (1% of N)")));
    QCOMPARE(field->maximum(), 50000000);
    QCOMPARE(field->minimum(), 2);
  }

  // A button is enabled as long as its result stays within 2 to 50000000. At 4, halving gives 2,
  // which is allowed; at 3 it would give 1. Doubling 25000000 lands exactly on the maximum, while
  // 25000001 would pass it. The signal has 5000 samples, so its length doesn't limit N here.
  void halve_and_double_stay_in_range() {
    host->config.n = 4;
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    QVERIFY(w->toolbar().halve_button->isEnabled());
    w->toolbar().halve_button->click();
    QCOMPARE(w->_window_length(), std::int64_t{2});
    QVERIFY(!w->toolbar().halve_button->isEnabled());
    w->_set_committed_n(3);
    QVERIFY(!w->toolbar().halve_button->isEnabled());
    w->_set_committed_n(25000000);
    QVERIFY(w->toolbar().double_button->isEnabled());
    w->toolbar().double_button->click();
    QCOMPARE(w->_window_length(), std::int64_t{50000000});
    QVERIFY(!w->toolbar().double_button->isEnabled());
    w->_set_committed_n(25000001);
    QVERIFY(!w->toolbar().double_button->isEnabled());
  }

  void initial_n_is_bounded_by_the_longest_signal() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(500))}));
    // The default of 1024 is cut to the 500 samples there are, and the field shows the same number
    // as the window uses.
    QCOMPARE(w->_window_length(), std::int64_t{500});
    QCOMPARE(w->toolbar().n_field->value(), 500);
  }

  void stepping_and_sliding_stop_at_the_end() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    w->toolbar().next_button->click();
    // One step is the hop, 1% of 1024 or 10 samples. Going back from 3 would give -7 and is held
    // at 0.
    QCOMPARE(w->start(), std::int64_t{10});
    w->set_start(3);
    w->toolbar().previous_button->click();
    QCOMPARE(w->start(), std::int64_t{0});
    w->toolbar().sliding_button->setChecked(true);
    QVERIFY(w->slide_timer()->isActive());
    QVERIFY(!w->toolbar().next_button->isEnabled());
    QCOMPARE(w->slide_timer()->interval(), 250);
    w->toolbar().speed_field->setValue(16);
    // The interval is 1000 ms divided by the hops per second, in whole milliseconds: 1000 / 16 =
    // 62.5 becomes 62. The 250 ms before it correspond to 4 hops per second. The running timer
    // takes the new interval without a restart of the slide.
    QCOMPARE(w->slide_timer()->interval(), 62);
    w->set_start(4999);
    w->_step_forward();  // a tick at the end of the data
    // Sample 4999 is the last one, so the start can't move on. The step ends the slide instead:
    // the button goes off, the timer stops and manual stepping is possible again.
    QCOMPARE(w->start(), std::int64_t{4999});
    QVERIFY(!w->toolbar().sliding_button->isChecked());
    QVERIFY(!w->slide_timer()->isActive());
    QVERIFY(w->toolbar().next_button->isEnabled());
    // A new Advance value counts from the next step on.
    w->set_start(0);
    w->toolbar().advance_field->setValue(50);
    w->_step_forward();
    QCOMPARE(w->start(), std::int64_t{512});
    QVERIFY(w->status_line().contains(QStringLiteral("hop=512 (50% of N)")));
  }

  // Switching the automatic range off seeds the fields from the data. Constant data has no height,
  // so a margin is put around the value: 0.1 either side of 2.0. Zeros get a margin of 1, which
  // keeps minimum and maximum apart.
  void vertical_range_seeding_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("lo");
    QTest::addColumn<double>("hi");
    QTest::newRow("constant 2") << 2.0 << 1.9 << 2.1;
    QTest::newRow("zeros") << 0.0 << -1.0 << 1.0;
  }
  void vertical_range_seeding() {
    QFETCH(double, value);
    QFETCH(double, lo);
    QFETCH(double, hi);
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(std::vector<double>(300, value))}));
    RangeControls* range = w->toolbar().range;
    QVERIFY(!range->min_field->isEnabled());
    range->auto_button->setChecked(false);
    QVERIFY(range->min_field->isEnabled());
    QVERIFY(range->plus_button->isEnabled());
    QCOMPARE(range->min_field->value(), lo);
    QCOMPARE(range->max_field->value(), hi);
    // The axis shows 2% of the span beyond the fields at each end. For 1.9 to 2.1 that is 0.004,
    // so the axis starts at 1.896; for -1 to 1 it starts at -1.04.
    const double pad = 0.02 * (hi - lo);
    QCOMPARE(w->plots()[0]->yAxis->range().lower, lo - pad);
    QVERIFY(!w->plots()[0]->auto_y());
  }

  void manual_range_fields_show_their_whole_text() {
    std::vector<double> loud(3000);
    // Samples alternate between -123456 and 123456, so the seeded limits are long numbers and one
    // of them has a minus sign as well.
    for (std::size_t k = 0; k < loud.size(); ++k) loud[k] = (k % 2 ? 1.0 : -1.0) * 123456.0;
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(loud)}));
    show(w.get());
    RangeControls* range = w->toolbar().range;
    w->resize(1600, w->height());  // the toolbar squeezed, its fields still shown
    range->auto_button->setChecked(false);
    QCoreApplication::processEvents();
    for (QDoubleSpinBox* field : {range->min_field, range->max_field}) {
      const int text = field->fontMetrics().horizontalAdvance(field->text());
      QVERIFY(field->isVisible());
      QVERIFY2(field->width() > text, qPrintable(field->text()));
    }
  }

  void toolbar_fields_show_their_widest_value() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(std::vector<double>(3000, 0.5))}));
    show(w.get());
    w->resize(1600, w->height());  // the toolbar squeezed to its fields' least widths
    QSpinBox* speed = w->toolbar().speed_field;
    speed->setValue(speed->maximum());
    QCoreApplication::processEvents();
    // The text area inside the box, beside its arrows and padding, holds "200 hops/s".
    const auto* text_area = speed->findChild<QLineEdit*>();
    QVERIFY(text_area != nullptr);
    // The width is measured in the line edit inside the spin box. The width of the whole box
    // includes arrows and padding and could look sufficient while the text is cut off.
    const int text = text_area->fontMetrics().horizontalAdvance(speed->text());
    QVERIFY2(text_area->width() >= text, qPrintable(QStringLiteral("%1 px for %2 px of \"%3\"")
                                                        .arg(text_area->width())
                                                        .arg(text)
                                                        .arg(speed->text())));
  }

  void infinite_samples_stay_out_of_the_vertical_range() {
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> spiky = ramp(300);
    // The two samples replaced were -4.0 and -3.0, not extremes of the ramp, so the finite samples
    // still span -5.0 to 4.9.
    spiky[10] = inf;
    spiky[20] = -inf;
    std::unique_ptr<TimeDomainPlotWindow> w(
        open({channel(spiky), channel(std::vector<double>(300, inf)), channel(ramp(300))}));
    RangeControls* range = w->toolbar().range;
    range->auto_button->setChecked(false);
    QCOMPARE(range->fields(), (nav::YRange{-5.0, 4.9}));
    // A manual range applies to every pane, including the one that holds nothing but infinities.
    // The span of 9.9 adds 0.198 at the top.
    for (PlotWidget* plot : w->plots()) QCOMPARE(plot->yAxis->range().upper, 4.9 + 0.02 * 9.9);
    // The automatic range fits the finite samples too, pane by pane; a pane with none keeps its
    // range.
    range->auto_button->setChecked(true);
    QCOMPARE(w->plots()[0]->yAxis->range().upper, 4.9 + 0.02 * 9.9);
    QVERIFY(std::isfinite(w->plots()[1]->yAxis->range().size()));
    // Nothing finite to seed from: -1 .. 1.
    std::unique_ptr<TimeDomainPlotWindow> unbounded(
        open({channel(std::vector<double>{inf, -inf, inf})}));
    unbounded->toolbar().range->auto_button->setChecked(false);
    QCOMPARE(unbounded->toolbar().range->fields(), (nav::YRange{-1.0, 1.0}));
  }

  void typed_range_values_count_when_the_edit_is_finished() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(300))}));
    show(w.get());
    RangeControls* range = w->toolbar().range;
    range->auto_button->setChecked(false);
    range->min_field->setValue(100.0);  // a finished change: max <= min becomes min + 1
    QCOMPARE(range->max_field->value(), 101.0);
    auto* text = range->max_field->findChild<QLineEdit*>();
    // Selecting the old text first makes the keys replace it. No Return is sent, so the edit is
    // still open when this returns and the caller decides how it ends.
    const auto type_into_max = [&](const QString& keys) {
      range->max_field->setFocus();
      text->selectAll();
      QTest::keyClicks(range->max_field, keys);
    };
    // While typing, the field shows what is typed and the plot stays.
    type_into_max(QStringLiteral("5000"));
    QCOMPARE(text->text(), QStringLiteral("5000"));
    // The minimum of 100 pushed the maximum to 101, a span of 1 with a margin of 0.02. The axis
    // stays there until the 5000 is confirmed, when the span becomes 4900 and the margin 98.
    QCOMPARE(w->plots()[0]->yAxis->range().upper, 101.0 + 0.02);
    QTest::keyClick(range->max_field, Qt::Key_Return);
    QCOMPARE(range->max_field->value(), 5000.0);
    QCOMPARE(w->plots()[0]->yAxis->range().upper, 5000.0 + 0.02 * 4900.0);
    // Leaving the field finishes the edit too, and the rule holds for what was typed.
    type_into_max(QStringLiteral("50"));
    QCOMPARE(range->max_field->value(), 5000.0);
    w->toolbar().next_button->setFocus();
    // The typed 50 lies below the minimum of 100, so finishing the edit turns it into 100 + 1.
    QCOMPARE(range->max_field->value(), 101.0);
    QCOMPARE(w->plots()[0]->yAxis->range().upper, 101.0 + 0.02);
    // The arrows count at once.
    range->max_field->stepUp();
    QCOMPARE(w->plots()[0]->yAxis->range().upper, 102.0 + 0.04);
  }

  void gain_steps_and_the_max_above_min_rule() {
    std::vector<double> samples = ramp(300);
    samples[0] = 0.0;
    samples[1] = 10.0;
    for (std::size_t k = 2; k < samples.size(); ++k) samples[k] = 5.0;
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(samples)}));
    RangeControls* range = w->toolbar().range;
    range->plus_button->click();  // Auto range on: nothing
    range->auto_button->setChecked(false);
    QCOMPARE(range->fields(), (nav::YRange{0.0, 10.0}));
    range->plus_button->click();
    // Plus widens the span of 10 by a tenth at each end, to -1 and 11, and keeps the centre at 5.
    QCOMPARE(range->fields(), (nav::YRange{-1.0, 11.0}));
    // Thirty clicks are more than it takes to reach the narrowest span. It stops at 0.1 around the
    // centre, 4.95 to 5.05, and doesn't shrink to nothing.
    for (int i = 0; i < 30; ++i) range->minus_button->click();
    QCOMPARE(range->min_field->value(), 4.95);
    QCOMPARE(range->max_field->value(), 5.05);
    range->max_field->setValue(3.0);
    // 3.0 is not above the minimum of 4.95, so the maximum becomes 4.95 + 1 = 5.95.
    QCOMPARE(range->max_field->value(), 5.95);
    QCOMPARE(w->plots()[0]->yAxis->range().upper, 5.95 + 0.02);
    // Moving the window leaves the manual range alone.
    w->toolbar().next_button->click();
    QCOMPARE(range->max_field->value(), 5.95);
  }

  void a_full_width_drag_moves_n_minus_one_samples() {
    std::unique_ptr<TimeDomainPlotWindow> w(shown_at_5000());
    PlotWidget* plot = w->plots()[0];
    const QRect area = plot->axisRect()->rect();
    w->toolbar().sliding_button->setChecked(true);
    // QRect::right() is the last pixel inside the rectangle, so right() + 1 makes the drag exactly
    // as long as the area is wide. The axis runs from the first sample to the last, 1023 steps for
    // 1024 samples, which is how far the start moves. Dragging to the right brings earlier samples
    // into view.
    drag(plot, QPointF(area.left(), area.center().y()),
         QPointF(area.right() + 1, area.center().y()));
    QCOMPARE(w->start(), std::int64_t{5000 - 1023});
    QVERIFY(!w->toolbar().sliding_button->isChecked());  // and it does not resume
    QCOMPARE(w->view_boxes()[0]->cursor_shape(), Qt::OpenHandCursor);
    // Dragging on the bottom axis counts as the plot; towards the start it clamps at 0.
    drag(plot, QPointF(area.left(), area.bottom() + 5),
         QPointF(area.right() + 1, area.bottom() + 5));
    QCOMPARE(w->start(), std::int64_t{5000 - 2 * 1023});
    for (int i = 0; i < 3; ++i) {
      drag(plot, QPointF(area.left(), area.center().y()),
           QPointF(area.right() + 1, area.center().y()));
    }
    // Three more drags from 2954 would lead to 2954 - 3069 = -115, so the start stops at 0.
    QCOMPARE(w->start(), std::int64_t{0});
  }

  void a_drag_on_the_left_axis_pans_y_only() {
    std::unique_ptr<TimeDomainPlotWindow> w(shown_at_5000());
    PlotWidget* plot = w->plots()[0];
    const QRect area = plot->axisRect()->rect();
    const QCPRange before = plot->yAxis->range();
    drag(plot, QPointF(area.left() - 10, area.center().y()),
         QPointF(area.left() - 10, area.center().y() + 40));
    QCOMPARE(w->start(), std::int64_t{5000});
    // Dragging down by 40 pixels moves the curve down with the pointer, so the axis now shows
    // higher values. The unchanged size tells a pan from a zoom.
    QVERIFY(plot->yAxis->range().lower > before.lower);
    QCOMPARE(plot->yAxis->range().size(), before.size());
    // A right-drag on the data area zooms y.
    drag(plot, area.center(), area.center() + QPointF(0, 40), Qt::RightButton);
    QCOMPARE(w->start(), std::int64_t{5000});
    QVERIFY(plot->yAxis->range().size() > before.size());
  }

  void zoom_selects_and_undo_restores_the_view() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(20000)), channel(ramp(20000))}));
    show(w.get());
    RangeControls* range = w->toolbar().range;
    range->auto_button->setChecked(false);
    // This writes the two fields without applying them to the plots. The values -3 and 4 differ
    // from the seeded range, so finding them again after the undo proves that they came from the
    // snapshot.
    range->set_fields_silently({-3.0, 4.0});
    w->toolbar().sliding_button->setChecked(true);
    w->set_start(40);
    w->_apply_window();

    w->toolbar().zoom_button->setChecked(true);
    QVERIFY(w->_zoom_armed());
    QVERIFY(!w->toolbar().sliding_button->isChecked());  // paused for the selection
    QCOMPARE(w->view_boxes()[1]->cursor_shape(), Qt::CrossCursor);
    QCOMPARE(w->status_line(),
             QStringLiteral("Zoom: drag left to right on the plot to select a time window"));

    // Switching the layout while armed keeps the crosshair.
    w->toolbar().layout_button->setChecked(true);
    // The switch creates new view boxes, so the armed state has to be applied to them too; a
    // cursor set on the old ones is lost.
    QCOMPARE(w->view_boxes()[0]->cursor_shape(), Qt::CrossCursor);
    w->toolbar().layout_button->setChecked(false);
    // The panes were rebuilt by the two switches. They need their pixel size before coordToPixel()
    // can turn sample numbers into drag positions.
    settle(w.get());

    // Select samples 140 .. 239, right to left.
    PlotWidget* plot = w->plots()[0];
    const double x_hi = plot->xAxis->coordToPixel(239.0);
    const double x_lo = plot->xAxis->coordToPixel(140.0);
    const double y = plot->axisRect()->center().y();
    drag(plot, QPointF(x_hi, y), QPointF(x_lo, y));
    QVERIFY(w->zoomed());
    // Both ends belong to the selection: 239 - 140 + 1 = 100 samples. The start is the smaller
    // end, whichever way the drag went.
    QCOMPARE(w->_window_length(), std::int64_t{100});
    QCOMPARE(w->start(), std::int64_t{140});
    QCOMPARE(w->toolbar().n_field->value(), 100);
    QCOMPARE(w->zoom_region_count(), std::size_t{0});
    QVERIFY(w->status_line().endsWith(QStringLiteral("  |  zoomed")));
    QCOMPARE(w->toolbar().zoom_button->toolTip(), QStringLiteral("Restore the previous view"));
    QCOMPARE(w->view_boxes()[0]->cursor_shape(), Qt::OpenHandCursor);
    // The button stays checked from arming through the zoomed state. Unchecking it therefore has
    // two meanings: it cancels a selection not yet made, or restores the earlier view once there
    // is one to restore.
    QVERIFY(w->toolbar().zoom_button->isChecked());

    // In the zoomed state the user may still change things; undo returns to the snapshot.
    w->toolbar().next_button->click();
    range->set_fields_silently({0.0, 1.0});
    w->toolbar().zoom_button->setChecked(false);
    QVERIFY(!w->zoomed());
    QCOMPARE(w->_window_length(), std::int64_t{1024});
    QCOMPARE(w->start(), std::int64_t{40});
    QCOMPARE(range->fields(), (nav::YRange{-3.0, 4.0}));
    // The slide was running before the zoom was armed and is part of what undo brings back. That
    // is why manual stepping is disabled again.
    QVERIFY(w->toolbar().sliding_button->isChecked());
    QVERIFY(w->slide_timer()->isActive());
    QVERIFY(!w->toolbar().next_button->isEnabled());
    QCOMPARE(w->toolbar().zoom_button->toolTip(), QStringLiteral("Zoom to a selected time window"));
    QVERIFY(!w->status_line().contains(QStringLiteral("zoomed")));
  }

  void zoom_within_one_sample_asks_for_more() {
    host->config.n = 10;
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(1000))}));
    show(w.get());
    w->toolbar().zoom_button->setChecked(true);
    // Calling the commit directly gives exact fractions that don't depend on pixels. Ends are
    // rounded to the nearest sample: 3.2 and 3.4 both become 3, a single sample, so the selection
    // is refused and the zoom stays armed for another try. 3.2 and 3.6 become 3 and 4, the
    // smallest window allowed.
    w->_commit_zoom(3.2, 3.4);
    QVERIFY(w->_zoom_armed());
    QVERIFY(!w->zoomed());
    QCOMPARE(w->status_line(),
             QStringLiteral("Zoom: drag a wider time window (at least 2 samples)"));
    QCOMPARE(w->view_boxes()[0]->cursor_shape(), Qt::CrossCursor);
    w->_commit_zoom(3.2, 3.6);
    QVERIFY(w->zoomed());
    QCOMPARE(w->_window_length(), std::int64_t{2});
    QCOMPARE(w->start(), std::int64_t{3});
  }

  void cancelling_zoom_resumes_a_paused_slide() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(5000))}));
    w->toolbar().sliding_button->setChecked(true);
    w->toolbar().zoom_button->setChecked(true);
    QVERIFY(!w->slide_timer()->isActive());
    // No selection was made, so unchecking the button cancels the zoom, and the slide that arming
    // had paused goes on.
    w->toolbar().zoom_button->setChecked(false);
    QVERIFY(w->toolbar().sliding_button->isChecked());
    QVERIFY(w->slide_timer()->isActive());
    QVERIFY(!w->_zoom_armed());
  }

  void grid_and_legend_switches() {
    std::unique_ptr<TimeDomainPlotWindow> w(open({channel(ramp(300)), channel(ramp(300))}));
    QVERIFY(w->plots()[1]->grid_visible());
    w->toolbar().grid_button->setChecked(false);
    QVERIFY(!w->plots()[1]->grid_visible());
    w->toolbar().name_button->setChecked(false);
    QVERIFY(!w->plots()[0]->legend_visible());
    QCOMPARE(w->toolbar().name_button->toolTip(), QStringLiteral("Show signal name"));
    // A rebuilt plot area follows the buttons.
    w->toolbar().layout_button->setChecked(true);
    QVERIFY(!w->plots()[0]->legend_visible());
    QVERIFY(!w->plots()[0]->grid_visible());
    // QCPLegend::item() returns null for an index it doesn't have, so this shows that the
    // overlay's legend has an entry for the second signal even while the legend is hidden.
    QCOMPARE(w->plots()[0]->legend->item(1) != nullptr, true);
  }

  void closing_stops_the_slide_and_raises_the_main_window() {
    // Built without open(), so the window keeps its delete-on-close behaviour and nothing here may
    // own it. The QPointer turns null when the window is destroyed, and w must not be used after
    // the click.
    auto* w = new TimeDomainPlotWindow({channel(ramp(5000))}, host.get());
    QPointer<TimeDomainPlotWindow> guard(w);
    w->show();
    w->toolbar().sliding_button->setChecked(true);
    w->toolbar().exit_button->click();
    QVERIFY(host->isVisible());
    // The deletion happens later, from the event loop. QTRY_VERIFY keeps processing events until
    // the pointer is null or its time runs out, where a plain QVERIFY could look too early.
    QTRY_VERIFY(guard.isNull());  // deleted on close
  }
};

// Supplies main() with a QApplication, which widgets need. The class with Q_OBJECT is declared in
// a source file and not in a header, so the generated moc code has to be included below it.
QTEST_MAIN(TimeDomainWindowTest)
#include "time_domain_window_test.moc"
