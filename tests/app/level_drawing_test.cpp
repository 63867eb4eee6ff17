// Drawing long time windows from summary levels: curves, stems and markers drawn from a
// channel's levels, or from its samples a block at a time, are the same picture, pixel for
// pixel, as the per-column reduction of every converted sample; and a time-domain window over
// long channels looks, ranges and seeds the same whether its levels are built or not.

#include <QApplication>
#include <QImage>
#include <QRegularExpression>
#include <QToolButton>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "app/plot/plot_widget.h"
#include "app/plot/range_controls.h"
#include "app/plot/sample_series.h"
#include "app/signal_io/channel_samples.h"
#include "app/signal_io/summary_levels.h"
#include "app/signal_io/window_reduction.h"
#include "app/time_domain/time_domain_plot_window.h"
#include "plot_window_fixtures.h"

using namespace kestrion;
using plot_test::FakeHost;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Boolean channels are stored one byte per element.
struct BoolSample {};

// A recorded signal in element type T: a slow tone with noise, spikes of the type's extremes,
// flat runs and (for reals) runs of missing samples; column `column` of a matrix of `columns`
// when `columns` > 1, so its samples are strided.
template <typename T>
Travine::Array random_channel(std::size_t n, int columns, std::mt19937_64& rng) {
  using E = std::conditional_t<std::is_same_v<T, BoolSample>, std::uint8_t, T>;
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  double scale = 1.0;
  if constexpr (std::is_integral_v<E> && !std::is_same_v<T, BoolSample>) {
    scale = 0.4 * static_cast<double>(std::numeric_limits<E>::max());
  }
  const auto element = [&](double v) -> E {
    if constexpr (std::is_same_v<T, BoolSample>) {
      return static_cast<E>(v > 0.0);
    } else if constexpr (std::is_same_v<E, Travine::Float16>) {
      return Travine::Float16::from_float(static_cast<float>(v));
    } else if constexpr (std::is_integral_v<E>) {
      return static_cast<E>(std::clamp(std::round(v),
                                       static_cast<double>(std::numeric_limits<E>::lowest()),
                                       static_cast<double>(std::numeric_limits<E>::max())));
    } else if constexpr (std::is_same_v<E, std::complex<float>> ||
                         std::is_same_v<E, std::complex<double>>) {
      using F = typename E::value_type;
      return E(static_cast<F>(v), static_cast<F>(0.3 * v));
    } else {
      return static_cast<E>(v);
    }
  };
  constexpr bool has_nan = !std::is_integral_v<E>;
  std::vector<E> values(n * static_cast<std::size_t>(columns));
  const double period = 20000.0 + 50000.0 * std::abs(unit(rng));
  for (std::size_t k = 0; k < n;) {
    const std::size_t run = std::min<std::size_t>(n - k, 1 + rng() % 60000);
    const auto kind = rng() % 10;
    const double level = scale * unit(rng);
    for (std::size_t i = 0; i < run; ++i, ++k) {
      double v = scale * (0.8 * std::sin(static_cast<double>(k) / period) + 0.15 * unit(rng));
      if (kind == 0) v = level;                            // flat: ties everywhere
      if (kind == 1 && rng() % 997 == 0) v = 2.4 * scale;  // spikes
      if (kind == 2 && has_nan) v = i % 5 == 0 ? v : NaN;  // mostly missing
      if (kind == 3 && has_nan && run > 3000) v = NaN;     // a gap wider than columns
      for (int c = 0; c < columns; ++c) {
        values[k * static_cast<std::size_t>(columns) + static_cast<std::size_t>(c)] =
            element(c == columns - 1 ? v : scale * unit(rng));
      }
    }
  }
  const Travine::Shape shape = columns > 1 ? Travine::Shape{static_cast<std::int64_t>(n), columns}
                                           : Travine::Shape{static_cast<std::int64_t>(n)};
  Travine::Array a;
  if constexpr (std::is_same_v<T, BoolSample>) {
    a = Travine::Array::from_bool_bytes(std::move(values), shape);
  } else {
    a = Travine::Array::from_vector(std::move(values), shape);
  }
  return columns > 1 ? a.take(1, columns - 1) : a;
}

// The plot drawn into an image the plot layer draws into itself.
QImage render(PlotWidget& plot) {
  QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  plot.paint_into(&image, plot.size());
  return image;
}

// Empty when the images are the same; else how many pixels differ and the first.
QString difference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return QStringLiteral("sizes differ");
  int count = 0;
  QString first;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.pixel(x, y) == b.pixel(x, y)) continue;
      if (count++ == 0) {
        first = QStringLiteral("first at %1, %2: %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16)
                    .arg(b.pixel(x, y), 8, 16);
      }
    }
  }
  return count == 0 ? QString() : QStringLiteral("%1 pixels differ, %2").arg(count).arg(first);
}

// How the channel of a case is drawn.
enum class Source { Values, Samples, Levels };

}  // namespace

class LevelDrawingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeHost> host;

  // Random windows of random channels of element type T, drawn as a line (antialiased into the
  // image's pixels, or aliased by the painter) and as stems with markers, in plots of random
  // widths: from the levels, from the samples and from every converted value alike.
  template <typename T>
  void windows_draw_alike(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    for (int round = 0; round < 3; ++round) {
      // Lengths that are no multiple of any bucket, plain or a strided matrix column.
      const std::size_t n = 700000 + rng() % 400000;
      const int columns = round == 1 ? 3 : 1;
      const Travine::Array channel = random_channel<T>(n, columns, rng);
      const std::shared_ptr<const SummaryLevels> levels = SummaryLevels::build(channel);
      for (int view = 0; view < 3; ++view) {
        const int width = 150 + static_cast<int>(rng() % 450);
        PlotWidget plot;
        plot.resize(width, 150);
        plot.set_legend_visible(false);
        plot.set_grid(false, 0.0);
        plot.set_antialiased(view != 2);
        TraceCurve* curve = plot.add_curve(QPen(Qt::red, 1.0), QStringLiteral("c"));
        ScatterMarkers* markers =
            plot.add_markers(3.0, QBrush(Qt::green), QPen(QColor(QStringLiteral("#f4f8fb")), 0.8));
        plot.replot();  // lays out the axis rect, so the reduction knows its columns
        // Many samples per column (the levels answer them), now and then fewer.
        const std::size_t least = view == 1
                                      ? 20 * static_cast<std::size_t>(width)
                                      : 1100 * static_cast<std::size_t>(plot.axisRect()->width());
        const std::size_t start = rng() % (n - least);
        const std::size_t count = least + rng() % (n - start - least + 1);
        const auto first = static_cast<double>(start);
        plot.set_x_range(first, first + static_cast<double>(count) - 1.0);
        const QString where = QStringLiteral("round %1 view %2: start %3 count %4 width %5")
                                  .arg(round)
                                  .arg(view)
                                  .arg(start)
                                  .arg(count)
                                  .arg(width);
        const std::vector<double> y = samples_as_double(channel, static_cast<std::int64_t>(start),
                                                        static_cast<std::int64_t>(count));
        const auto draw = [&](Source source, bool stems) {
          ChannelWindow window{channel, source == Source::Levels ? levels : nullptr,
                               static_cast<std::int64_t>(start), static_cast<std::int64_t>(count)};
          curve->set_connection(stems ? TraceCurve::Connection::Pairs
                                      : TraceCurve::Connection::InRow);
          markers->setVisible(stems);
          if (source == Source::Values) {
            curve->set_uniform(first, 1.0, y);
            markers->set_uniform(first, 1.0, y);
          } else {
            curve->set_channel_window(first, 1.0, window, stems);
            markers->set_channel_window(first, 1.0, window);
          }
          plot.set_auto_y(true);
          plot.redraw();
          return render(plot);
        };
        // Once to lay the plot out for its range (tick labels set its margins), then measured.
        draw(Source::Values, false);
        const QImage line = draw(Source::Values, false);
        const QCPRange y_range = plot.yAxis->range();
        for (const Source source : {Source::Samples, Source::Levels}) {
          const QImage drawn = draw(source, false);
          const QString from = source == Source::Levels
                                   ? QStringLiteral(", line from the levels: ")
                                   : QStringLiteral(", line from the samples: ");
          QVERIFY2(plot.yAxis->range() == y_range,
                   qPrintable(where + from +
                              QStringLiteral("y range %1 .. %2, not %3 .. %4")
                                  .arg(plot.yAxis->range().lower)
                                  .arg(plot.yAxis->range().upper)
                                  .arg(y_range.lower)
                                  .arg(y_range.upper)));
          const QString d = difference(drawn, line);
          QVERIFY2(d.isEmpty(), qPrintable(where + from + d));
        }
        const QImage stems = draw(Source::Samples, true);
        const QString d = difference(draw(Source::Levels, true), stems);
        QVERIFY2(d.isEmpty(), qPrintable(where + QStringLiteral(", stems: ") + d));
      }
    }
  }

  TimeDomainPlotWindow* open(std::vector<PlotChannel> channels) {
    auto* w = new TimeDomainPlotWindow(std::move(channels), host.get());
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    return w;
  }

  // Every plot of the window as drawn now, redrawn from the levels or from the samples.
  static std::vector<QImage> drawn(TimeDomainPlotWindow* w, bool from_levels) {
    w->set_summary_levels_used(from_levels);
    w->_apply_window();
    std::vector<QImage> images;
    for (PlotWidget* plot : w->plots()) {
      plot->redraw();
      images.push_back(render(*plot));
    }
    return images;
  }

 private slots:
  void init() {
    host = std::make_unique<FakeHost>();
    host->config.plot_width = 900;
    host->config.plot_height = 240;
  }
  void cleanup() { host.reset(); }

  void integer_windows_draw_alike() {
    windows_draw_alike<std::int8_t>(1);
    windows_draw_alike<std::uint8_t>(2);
    windows_draw_alike<std::int16_t>(3);
    windows_draw_alike<std::uint16_t>(4);
    windows_draw_alike<std::int32_t>(5);
    windows_draw_alike<std::uint32_t>(6);
    windows_draw_alike<std::int64_t>(7);
    windows_draw_alike<std::uint64_t>(8);
    windows_draw_alike<BoolSample>(9);
  }
  void real_windows_draw_alike() {
    windows_draw_alike<Travine::Float16>(10);
    windows_draw_alike<float>(11);
    windows_draw_alike<double>(12);
    windows_draw_alike<std::complex<float>>(13);
    windows_draw_alike<std::complex<double>>(14);
  }

  // A window over long channels, stacked, at any N: the same pictures, vertical ranges and
  // seeded manual range from the levels as from the samples, and the status line follows the
  // builds.
  void a_window_of_long_channels_looks_the_same_from_its_levels() {
    std::mt19937_64 rng(21);
    std::vector<PlotChannel> channels;
    const Travine::Array arrays[] = {random_channel<std::int16_t>(3000001, 2, rng),
                                     random_channel<float>(2500003, 1, rng),
                                     random_channel<std::complex<float>>(1200007, 1, rng)};
    for (const Travine::Array& a : arrays) {
      PlotChannel c = plot_test::channel({});
      c.array = a;
      c.n_samples = a.size();
      channels.push_back(c);
    }
    std::unique_ptr<TimeDomainPlotWindow> w(open(channels));
    // While a build is under way the status line says how far it has come.
    const QString building = w->status_line();
    if (w->summary_levels_pending()) {
      QVERIFY2(
          building.contains(QRegularExpression(QStringLiteral("  \\|  summary levels \\d+%$"))),
          qPrintable(building));
    }
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->summary_levels_pending(), 60000);
    QTRY_VERIFY(!w->status_line().contains(QStringLiteral("summary levels")));
    QVERIFY(w->status_line().endsWith(QStringLiteral("  |  fs=1000 Hz")));

    for (int view = 0; view < 6; ++view) {
      w->resize(700 + static_cast<int>(rng() % 900), w->height());
      QCoreApplication::processEvents();
      const std::int64_t n =
          view == 0 ? 50000000 : 1000000 + static_cast<std::int64_t>(rng() % 2500000);
      w->toolbar().mode_button->setChecked(view % 3 == 2);
      w->_set_committed_n(n);
      w->set_start(static_cast<std::int64_t>(rng() % 2000000));
      const std::vector<QImage> from_samples = drawn(w.get(), false);
      std::vector<QCPRange> ranges;
      for (PlotWidget* plot : w->plots()) ranges.push_back(plot->yAxis->range());
      const std::vector<QImage> from_levels = drawn(w.get(), true);
      for (std::size_t p = 0; p < from_levels.size(); ++p) {
        const QString where = QStringLiteral("view %1, N %2, start %3, plot %4")
                                  .arg(view)
                                  .arg(n)
                                  .arg(w->start())
                                  .arg(p);
        QCOMPARE(w->plots()[p]->yAxis->range().lower, ranges[p].lower);
        QCOMPARE(w->plots()[p]->yAxis->range().upper, ranges[p].upper);
        const QString d = difference(from_levels[p], from_samples[p]);
        QVERIFY2(d.isEmpty(), qPrintable(where + QStringLiteral(": ") + d));
      }
      // Auto range off seeds the manual range from the window: the same either way.
      RangeControls* range = w->toolbar().range;
      w->set_summary_levels_used(false);
      range->auto_button->setChecked(false);
      const nav::YRange seeded = range->fields();
      range->auto_button->setChecked(true);
      w->set_summary_levels_used(true);
      range->auto_button->setChecked(false);
      QCOMPARE(range->fields().lo, seeded.lo);
      QCOMPARE(range->fields().hi, seeded.hi);
      range->auto_button->setChecked(true);
    }
  }
};

QTEST_MAIN(LevelDrawingTest)
#include "level_drawing_test.moc"
