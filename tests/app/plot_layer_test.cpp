// The plotting layer under the plot windows: dense curves drawn through their per-column
// reduction, curves, stems, grid lines, axes and legend names drawn straight into image pixels
// looking as the painter and the toolkit draw them, the widget's paint, axes of stacked plots
// lined up, and window sizes kept on the screen.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "app/plot/channel_signal.h"
#include "app/plot/column_raster.h"
#include "app/plot/export/plot_export.h"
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
  for (std::size_t k = n / 3; k < std::min(n, n / 3 + 50); ++k) {
    y[k] = std::numeric_limits<double>::quiet_NaN();
  }
  return y;
}

// The plot drawn into an image of `format`: the default is one the plot layer draws into itself,
// ARGB32 one it leaves to the painter.
QImage render(PlotWidget& plot, QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
  QImage image(plot.size(), format);
  image.fill(Qt::black);
  plot.paint_into(&image, plot.size());
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The same plot drawn by the painter alone.
QImage render_through_painter(PlotWidget& plot) { return render(plot, QImage::Format_ARGB32); }

// The widget's own paint into an image of `format` with `pixel_ratio` device pixels per pixel, as
// on a high-density screen.
QImage widget_paint(PlotWidget& plot, qreal pixel_ratio, QImage::Format format) {
  QImage image(plot.size() * pixel_ratio, format);
  image.setDevicePixelRatio(pixel_ratio);
  image.fill(Qt::black);
  QPainter painter(&image);
  plot.render(&painter);
  painter.end();
  image.setDevicePixelRatio(1.0);
  return image.convertToFormat(QImage::Format_RGB32);
}

// Empty when no pixel of `area` (device pixels) differs by more than `tolerance` in a channel
// between the two images; else how many do, and the first.
QString pixel_mismatch(const QImage& a, const QImage& b, const QRect& area, int tolerance) {
  int differing = 0;
  QString first;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
      if (d <= tolerance) continue;
      if (differing++ == 0) {
        first = QStringLiteral("(%1, %2): %3 against %4")
                    .arg(x)
                    .arg(y)
                    .arg(QColor(p).name(), QColor(q).name());
      }
    }
  }
  if (differing == 0) return {};
  return QStringLiteral("%1 pixels differ, the first at %2").arg(differing).arg(first);
}

// Per pixel column, the first and last row at least half lit in red, and the column's red in
// all (first > last when no row is).
struct ColumnInk {
  int first = 0;
  int last = -1;
  double total = 0.0;
};

std::vector<ColumnInk> column_ink(const QImage& image) {
  std::vector<ColumnInk> columns(static_cast<std::size_t>(image.width()),
                                 ColumnInk{image.height(), -1, 0.0});
  for (int r = 0; r < image.height(); ++r) {
    for (int c = 0; c < image.width(); ++c) {
      const int red = qRed(image.pixel(c, r));
      ColumnInk& column = columns[static_cast<std::size_t>(c)];
      column.total += red / 255.0;
      if (red < 128) continue;
      column.first = std::min(column.first, r);
      column.last = std::max(column.last, r);
    }
  }
  return columns;
}

// Whether column c's lit rows in `a` lie within the lit rows of the same or a neighbouring column
// in `b` (a steep segment may be rasterised into the column beside it), one row of rounding
// allowed.
bool rows_within(const std::vector<ColumnInk>& a, const std::vector<ColumnInk>& b, std::size_t c) {
  if (a[c].first > a[c].last) return true;
  int top = 1 << 20, bottom = -1;
  for (std::size_t n = c == 0 ? 0 : c - 1; n <= std::min(c + 1, b.size() - 1); ++n) {
    top = std::min(top, b[n].first);
    bottom = std::max(bottom, b[n].last);
  }
  return a[c].first >= top - 1 && a[c].last <= bottom + 1;
}

// Empty when column c's lit rows of the two pictures lie within each other's (rows_within both
// ways); else what differs, with `b_name` naming the second picture.
QString column_mismatch(const std::vector<ColumnInk>& a, const std::vector<ColumnInk>& b,
                        std::size_t c, const QString& b_name) {
  if (rows_within(a, b, c) && rows_within(b, a, c)) return {};
  return QStringLiteral("column %1: rows %2..%3, %4 %5..%6")
      .arg(c)
      .arg(a[c].first)
      .arg(a[c].last)
      .arg(b_name)
      .arg(b[c].first)
      .arg(b[c].last);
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
      plot.set_axes_color(QColor(0, 0, 255));  // no red: only the curve is measured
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
    const std::vector<ColumnInk> reduced = column_ink(images[0]);
    const std::vector<ColumnInk> full = column_ink(images[1]);
    int lit_columns = 0;
    for (std::size_t c = 0; c < full.size(); ++c) {
      const QString mismatch = column_mismatch(reduced, full, c, QStringLiteral("every point's"));
      QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
      lit_columns += full[c].first <= full[c].last;
    }
    QVERIFY(lit_columns > width / 2);
  }

  void direct_curves_look_as_the_painter_draws_them_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("antialiased");
    QTest::addColumn<double>("y_span");
    QTest::addColumn<bool>("stems");
    QTest::newRow("dense, antialiased") << 9000 << true << 1.5 << false;
    QTest::newRow("about one point per column") << 700 << true << 1.5 << false;
    QTest::newRow("sparse, antialiased") << 160 << true << 1.5 << false;
    QTest::newRow("values far beyond the y range") << 3000 << true << 0.2 << false;
    QTest::newRow("stems, several per column") << 2000 << true << 1.5 << true;
    QTest::newRow("stems, sparse") << 100 << true << 1.5 << true;
  }
  void direct_curves_look_as_the_painter_draws_them() {
    QFETCH(int, points);
    QFETCH(bool, antialiased);
    QFETCH(double, y_span);
    QFETCH(bool, stems);
    PlotWidget plot;
    plot.resize(640, 240);
    plot.set_antialiased(antialiased);
    plot.set_background_color(Qt::black);
    plot.set_axes_color(QColor(0, 0, 255));  // no red: only the curve is measured
    plot.set_grid(false, 0.0);
    plot.set_legend_visible(false);
    std::vector<double> y = dense_signal(static_cast<std::size_t>(points));
    plot.set_x_range(0.0, static_cast<double>(points - 1));
    plot.set_y_range(-y_span, y_span, false);
    TraceCurve* curve = plot.add_curve(QPen(Qt::red, 1.0), QStringLiteral("c"));
    plot.replot();
    if (stems) {
      // Stems a few pixels long at least: a stem of no height is a dot of the pen's cap to the
      // painter and a pixel of the line's band here, which the row comparison would count.
      for (double& v : y) v = std::isnan(v) ? 0.5 : v + (v < 0.0 ? -0.1 : 0.1);
      std::vector<double> x(y.size());
      for (std::size_t k = 0; k < x.size(); ++k) x[k] = static_cast<double>(k);
      const auto [sx, sy] = _stem_segments(x, y);
      curve->set_connection(TraceCurve::Connection::Pairs);
      curve->set_points(sx, sy);
    } else {
      curve->set_uniform(0.0, 1.0, y);
    }

    const std::vector<ColumnInk> direct = column_ink(render(plot));
    const std::vector<ColumnInk> painted = column_ink(render_through_painter(plot));
    // Each column's strongly lit rows match the painter's in the same or a neighbouring column
    // within a row, and nothing is drawn outside the data area (the painter draws nothing there).
    double direct_ink = 0.0, painted_ink = 0.0;
    for (std::size_t c = 0; c < direct.size(); ++c) {
      direct_ink += direct[c].total;
      painted_ink += painted[c].total;
      const QString mismatch = column_mismatch(direct, painted, c, QStringLiteral("the painter's"));
      QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    }
    // As much ink in all: a line of the same weight, not a thicker or fainter one.
    QVERIFY(painted_ink > 0.0);
    const double ratio = direct_ink / painted_ink;
    QVERIFY2(ratio > 0.8 && ratio < 1.25, qPrintable(QString::number(ratio)));
  }

  void a_flat_line_covers_its_rows_exactly_data() {
    QTest::addColumn<double>("y");  // the line's height in device pixels
    QTest::addColumn<int>("row_19");
    QTest::addColumn<int>("row_20");
    QTest::addColumn<int>("row_21");
    // A one-pixel line is the band y ± 0.5; a row shows the part of it inside the row, in 255ths
    // rounded to the nearest.
    QTest::newRow("between two rows") << 20.0 << 128 << 128 << 0;
    QTest::newRow("a quarter into a row") << 20.25 << 64 << 191 << 0;
    QTest::newRow("three quarters into a row") << 20.75 << 0 << 191 << 64;
    QTest::newRow("on a row's centre") << 20.5 << 0 << 255 << 0;
  }
  void a_flat_line_covers_its_rows_exactly() {
    QFETCH(double, y);
    QFETCH(int, row_19);
    QFETCH(int, row_20);
    QFETCH(int, row_21);
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32}) {
      // White on transparent (its alpha is the coverage) and on black (its grey is).
      QImage image(100, 40, format);
      image.fill(format == QImage::Format_RGB32 ? Qt::black : Qt::transparent);
      {
        ColumnRaster raster(image, image.rect(), Qt::white, 1.0);
        const double xs[] = {-5.0, 37.5, 105.0};
        const double ys[] = {y, y, y};
        raster.line_through(xs, ys, 3);
      }
      for (int c = 0; c < image.width(); ++c) {
        for (int r = 0; r < image.height(); ++r) {
          const int expected = r == 19 ? row_19 : r == 20 ? row_20 : r == 21 ? row_21 : 0;
          const QRgb p = image.pixel(c, r);
          const int value = format == QImage::Format_RGB32 ? qRed(p) : qAlpha(p);
          QVERIFY2(
              value == expected,
              qPrintable(
                  QStringLiteral("(%1, %2): %3, not %4").arg(c).arg(r).arg(value).arg(expected)));
        }
      }
    }
  }

  void plot_parts_look_as_the_painter_draws_them_data() {
    QTest::addColumn<double>("grid_alpha");
    QTest::addColumn<bool>("legend");
    QTest::addColumn<qreal>("pixel_ratio");
    QTest::addColumn<double>("y_top");
    QTest::newRow("translucent grid") << 0.3 << false << qreal(1.0) << 2.5;
    QTest::newRow("opaque grid") << 1.0 << false << qreal(1.0) << 2.5;
    QTest::newRow("grid at two device pixels per pixel") << 0.5 << false << qreal(2.0) << 2.5;
    QTest::newRow("legend names") << 0.0 << true << qreal(1.0) << 2.5;
    QTest::newRow("legend names at two device pixels per pixel")
        << 0.0 << true << qreal(2.0) << 2.5;
    QTest::newRow("tick labels with powers of ten") << 0.3 << true << qreal(1.0) << 3.2e7;
  }
  void plot_parts_look_as_the_painter_draws_them() {
    // Grid lines blended straight into the image, and legend names, tick labels and axis titles
    // copied from the images they were drawn into once, give the picture the painter and the
    // toolkit give, within rounding of the blend.
    QFETCH(double, grid_alpha);
    QFETCH(bool, legend);
    QFETCH(qreal, pixel_ratio);
    QFETCH(double, y_top);
    PlotWidget plot;
    plot.resize(420, 180);
    plot.set_background_color(QColor(QStringLiteral("#1a2330")));
    plot.set_axes_color(QColor(QStringLiteral("#e0e6ee")));
    plot.set_legend_text_color(QColor(QStringLiteral("#e0e6ee")));
    plot.set_grid(grid_alpha > 0.0, grid_alpha);
    plot.set_legend_visible(legend);
    plot.set_x_range(-3.0, 17.0);
    plot.set_y_range(-1.0, y_top, true);
    plot.set_axis_label(QCPAxis::atLeft, QStringLiteral("Amplitude"));
    plot.set_axis_label(QCPAxis::atBottom, QStringLiteral("Time (s)"));
    plot.add_curve(QPen(Qt::transparent, 1.0), QStringLiteral("ch 1 — gain ×2"));
    plot.add_curve(QPen(Qt::transparent, 1.0), QStringLiteral("Mic_ref/left"));
    plot.add_markers(5.0, Qt::NoBrush, Qt::NoPen);
    // One entry per curve, none for markers.
    QCOMPARE(plot.legend->itemCount(), 2);

    // Into an image of a format the plot layer leaves to the painter, everything is drawn by the
    // painter and the toolkit. The whole picture must match; at two device pixels per pixel the
    // data area and its frame (the toolkit draws its tick labels at the widget's own pixel ratio
    // and scales them up, where the axes here draw them at the image's).
    const QImage direct = widget_paint(plot, pixel_ratio, QImage::Format_RGB32);
    const QImage painted = widget_paint(plot, pixel_ratio, QImage::Format_ARGB32);
    const QRect data_area = QTransform::fromScale(pixel_ratio, pixel_ratio)
                                .mapRect(QRectF(plot.axisRect()->rect().adjusted(-1, -1, 1, 1)))
                                .toAlignedRect();
    const QString mismatch =
        pixel_mismatch(direct, painted, pixel_ratio == 1.0 ? direct.rect() : data_area, 2);
    QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
    // There is something to compare: grid lines or names on the background.
    QImage background(direct.size(), QImage::Format_RGB32);
    background.fill(QColor(QStringLiteral("#1a2330")));
    QVERIFY(!pixel_mismatch(direct, background, data_area, 0).isEmpty());
  }

  void legend_names_stand_on_a_fill_of_the_background() {
    PlotWidget plot;
    plot.resize(400, 200);
    plot.set_background_color(QColor(QStringLiteral("#1a2330")));
    plot.set_axes_color(QColor(QStringLiteral("#e7eef5")));
    plot.set_legend_text_color(QColor(QStringLiteral("#e7eef5")));
    plot.set_legend_visible(true);
    plot.set_x_range(0.0, 1.0);
    plot.set_y_range(-1.0, 1.0, false);
    TraceCurve* curve = plot.add_curve(QPen(Qt::white, 3.0), QStringLiteral("run.sig / ch"));
    render(plot);  // laid out as drawn
    // A bright trace straight through the legend's box.
    const QRect box = plot.legend->outerRect();
    const double y = plot.yAxis->pixelToCoord(box.center().y());
    const std::vector<double> flat{y, y};
    curve->set_uniform(0.0, 1.0, flat);
    // Beside the name, inside the box, the trace shows through only faintly; outside it is bright.
    const QPoint in_box(box.right() - 3, box.center().y());
    const QPoint beyond(box.right() + 30, box.center().y());
    for (const bool painter_only : {false, true}) {
      const QImage image = painter_only ? render_through_painter(plot) : render(plot);
      QVERIFY2(image.pixelColor(beyond).lightness() > 200,
               qPrintable(image.pixelColor(beyond).name()));
      QVERIFY2(image.pixelColor(in_box).lightness() < 100,
               qPrintable(image.pixelColor(in_box).name()));
    }
    // On the export's paper the fill is the paper's.
    curve->setPen(QPen(Qt::black, 3.0));
    apply_export_paper({&plot}, nullptr, true);
    const QImage paper = render(plot);
    QVERIFY2(paper.pixelColor(beyond).lightness() < 60,
             qPrintable(paper.pixelColor(beyond).name()));
    QVERIFY2(paper.pixelColor(in_box).lightness() > 180,
             qPrintable(paper.pixelColor(in_box).name()));
  }

  void repaint_shows_the_plot_on_its_background() {
    // The widget draws straight into its window: the background colour everywhere but the curve.
    PlotWidget plot;
    plot.resize(300, 120);
    plot.set_background_color(QColor(QStringLiteral("#1a2330")));
    plot.set_axes_color(QColor(QStringLiteral("#1a2330")));
    plot.set_grid(false, 0.0);
    plot.set_legend_visible(false);
    plot.set_x_range(0.0, 1.0);
    plot.set_y_range(-1.0, 1.0, false);
    TraceCurve* curve = plot.add_curve(QPen(Qt::white, 1.0), QStringLiteral("c"));
    plot.replot();
    const std::vector<double> flat{0.0, 0.0};
    curve->set_uniform(0.0, 1.0, flat);
    plot.replot();
    const QImage shown = plot.grab().toImage();
    QCOMPARE(shown.size(), plot.size());
    QCOMPARE(shown.pixelColor(2, 2), QColor(QStringLiteral("#1a2330")));
    // The flat line: one row, or two half-lit rows when it falls between rows.
    const QPoint centre = plot.axisRect()->center();
    int lit_rows = 0, brightest = 0;
    for (int r = centre.y() - 3; r <= centre.y() + 3; ++r) {
      const QColor c = shown.pixelColor(centre.x(), r);
      lit_rows += c != QColor(QStringLiteral("#1a2330"));
      brightest = std::max(brightest, c.lightness());
    }
    QVERIFY2(lit_rows >= 1 && lit_rows <= 2, qPrintable(QString::number(lit_rows)));
    QVERIFY2(brightest > 120, qPrintable(QString::number(brightest)));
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
