// The plotting layer under the plot windows: dense curves drawn through their per-column
// reduction, axes of stacked plots lined up, and window sizes kept on the screen.

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QtTest>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/plot/plot_widget.h"
#include "app/plot/plot_window_size.h"
#include "app/plot/sample_series.h"

using namespace kestrion;

namespace {

// A noisy tone with a gap of missing samples: many points per pixel column.
std::vector<double> dense_signal(std::size_t n) {
  std::vector<double> y(n);
  std::uint32_t state = 12345;
  for (std::size_t k = 0; k < n; ++k) {
    state = state * 1664525u + 1013904223u;
    const double noise = static_cast<double>(state >> 8) / static_cast<double>(1u << 24) - 0.5;
    y[k] = std::sin(0.003 * static_cast<double>(k)) + 0.4 * noise;
  }
  for (std::size_t k = n / 3; k < n / 3 + 50; ++k) y[k] = std::numeric_limits<double>::quiet_NaN();
  return y;
}

// Per pixel column, the first and last row drawn in white (first > last when none is).
std::vector<std::pair<int, int>> lit_rows(const QImage& image) {
  std::vector<std::pair<int, int>> rows(static_cast<std::size_t>(image.width()),
                                        {image.height(), -1});
  for (int r = 0; r < image.height(); ++r) {
    for (int c = 0; c < image.width(); ++c) {
      if (image.pixel(c, r) != qRgb(255, 255, 255)) continue;
      auto& [first, last] = rows[static_cast<std::size_t>(c)];
      first = std::min(first, r);
      last = std::max(last, r);
    }
  }
  return rows;
}

QImage render(PlotWidget& plot) {
  QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  plot.paint_into(&image, plot.size());
  return image;
}

}  // namespace

class PlotLayerTest : public QObject {
  Q_OBJECT

 private slots:
  void reduced_curve_draws_the_same_pixels_as_every_point_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("width");
    QTest::newRow("30 points per column") << 12000 << 400;
    QTest::newRow("3 points per column") << 1500 << 500;
    QTest::newRow("first and last column partial") << 7777 << 333;
  }
  void reduced_curve_draws_the_same_pixels_as_every_point() {
    QFETCH(int, points);
    QFETCH(int, width);
    const std::vector<double> y = dense_signal(static_cast<std::size_t>(points));
    std::vector<double> x(y.size());
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = (17.0 + static_cast<double>(k)) / 250.0;

    // Uniform data is reduced to pixel columns; explicit x values are drawn point by point.
    std::vector<QImage> images;
    for (const bool uniform : {true, false}) {
      PlotWidget plot;
      plot.resize(width, 200);
      plot.set_antialiased(false);
      plot.set_background_color(Qt::black);
      plot.set_axes_color(Qt::gray);
      plot.set_legend_visible(false);
      plot.set_x_range(x.front(), x.back());
      plot.set_y_range(-1.5, 1.5, false);
      TraceCurve* curve = plot.add_curve(QPen(Qt::white, 1.0), QStringLiteral("c"));
      plot.replot();  // lays out the axis rect, so the reduction knows its columns
      if (uniform) {
        curve->set_uniform(17.0, 250.0, y);
      } else {
        curve->set_points(x, y);
      }
      images.push_back(render(plot));
    }
    // The reduction keeps every column's extremes, so no spike is lost and none is invented:
    // each column's drawn rows lie within the other picture's rows of the same or a
    // neighbouring column (a steep segment may be rasterised into the column beside it), one
    // row of rounding allowed.
    const std::vector<std::pair<int, int>> reduced = lit_rows(images[0]);
    const std::vector<std::pair<int, int>> full = lit_rows(images[1]);
    const auto covered = [](const std::vector<std::pair<int, int>>& a,
                            const std::vector<std::pair<int, int>>& b, std::size_t c) {
      if (a[c].first > a[c].second) return true;
      int top = 1 << 20, bottom = -1;
      for (std::size_t n = c == 0 ? 0 : c - 1; n <= std::min(c + 1, b.size() - 1); ++n) {
        top = std::min(top, b[n].first);
        bottom = std::max(bottom, b[n].second);
      }
      return a[c].first >= top - 1 && a[c].second <= bottom + 1;
    };
    int lit_columns = 0;
    for (std::size_t c = 0; c < full.size(); ++c) {
      QVERIFY2(covered(reduced, full, c) && covered(full, reduced, c),
               qPrintable(QStringLiteral("column %1: rows %2..%3 against %4..%5")
                              .arg(c)
                              .arg(reduced[c].first)
                              .arg(reduced[c].second)
                              .arg(full[c].first)
                              .arg(full[c].second)));
      lit_columns += full[c].first <= full[c].second;
    }
    QVERIFY(lit_columns > width / 2);
  }

  void stacked_plots_share_their_left_margin() {
    // Tick labels of very different widths would give each plot its own left margin.
    std::vector<std::unique_ptr<PlotWidget>> owned;
    std::vector<PlotWidget*> column;
    for (const double span : {1.0, 123456789.0, 10.0}) {
      owned.push_back(std::make_unique<PlotWidget>());
      PlotWidget* plot = owned.back().get();
      plot->resize(600, 150);
      plot->set_axis_label(QCPAxis::atLeft, QStringLiteral("Amplitude"));
      plot->set_y_range(-span, span, false);
      column.push_back(plot);
    }
    align_side_margins(column);
    for (int round = 0; round < 2; ++round) {
      for (PlotWidget* plot : column) plot->replot();
      QCoreApplication::sendPostedEvents();
    }
    const int wide = column[1]->axisRect()->left();
    QVERIFY(wide > 0);
    for (PlotWidget* plot : column) QCOMPARE(plot->axisRect()->left(), wide);
    // The wide plot's margin stays the common one when its labels narrow again.
    column[1]->set_y_range(-1.0, 1.0, false);
    column[1]->replot();
    QCOMPARE(column[1]->axisRect()->left(), wide);
  }

  void plot_window_sizes_stay_on_the_screen() {
    QWidget window;
    const QSize available = window.screen()->availableSize();
    resize_plot_window(&window, available.width() + 500, available.height() + 300);
    QCOMPARE(window.size(), available);
    resize_plot_window(&window, available.width() / 2, available.height() / 3);
    QCOMPARE(window.size(), QSize(available.width() / 2, available.height() / 3));
    // A hidden window takes the configured width, a shown one keeps its own.
    QCOMPARE(plot_window_width(&window, 777), 777);
  }
};

QTEST_MAIN(PlotLayerTest)
#include "plot_layer_test.moc"
