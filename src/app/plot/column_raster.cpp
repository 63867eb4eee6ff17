#include "app/plot/column_raster.h"

#include <algorithm>
#include <cmath>

#include "app/plot/raster_target.h"

namespace kestrion {

using pixel::mul255;
using pixel::scale_pixel;

ColumnRaster::ColumnRaster(QImage& image, const QRect& clip, const QColor& color, double thickness)
    : clip_(clip.intersected(image.rect())),
      premultiplied_(qPremultiply(color.rgba())),
      alpha_(color.alpha()),
      half_thickness_(static_cast<float>(std::max(thickness, 1.0) / 2.0)) {
  if (clip_.isEmpty()) return;
  bits_ = image.bits();
  stride_ = image.bytesPerLine();
  opaque_image_ = image.format() == QImage::Format_RGB32;
  left_ = clip_.left();
  right_ = clip_.left() + clip_.width();
  // Far-off y values are pulled in to just outside the clip; the rows inside stay the same.
  y_floor_ = clip_.top() - 2.0 * half_thickness_ - 2.0;
  y_ceiling_ = clip_.top() + clip_.height() + 2.0 * half_thickness_ + 2.0;
}

void ColumnRaster::fill_run(int column, double top, double bottom) {
  const auto clamped_top = static_cast<float>(std::clamp(top, y_floor_, y_ceiling_));
  const auto clamped_bottom = static_cast<float>(std::clamp(bottom, y_floor_, y_ceiling_));
  if (clamped_top <= clamped_bottom) fill_column(column, clamped_top, clamped_bottom);  // not NaN
}

void ColumnRaster::end_line(Trace& trace) {
  if (trace.open) fill_run(trace.column, trace.run_top, trace.run_bottom);
  trace.open = false;
  trace.has_last = false;
}

// Inlined into line_through, so that the trace it holds in locals stays in registers.
inline void ColumnRaster::advance(Trace& t, double bx, double by) {
  const double ax = t.last_x, ay = t.last_y;
  const bool continues = t.has_last && bx >= ax;  // false for NaN x too
  t.last_x = bx;
  t.last_y = by;
  // Starts the run of the column at x (inside the clip) with y.
  const auto open_column = [&t](double x, double y) {
    t.open = true;
    t.column = static_cast<int>(x);  // x >= left_ >= 0: the cast is floor
    t.run_top = y;
    t.run_bottom = y;
  };
  if (!continues) {
    end_line(t);
    t.has_last = std::isfinite(bx);
    if (t.has_last && bx >= left_ && bx < right_) open_column(bx, by);
    return;
  }
  // Most segments of a dense signal end in the column the line is in.
  if (t.open && bx < t.column + 1.0) {
    t.run_top = std::min(t.run_top, by);
    t.run_bottom = std::max(t.run_bottom, by);
    return;
  }
  if (bx < left_ || ax >= right_) return;  // the segment is beside the clip
  const double dx = bx - ax;
  const double slope = dx > 0.0 ? (by - ay) / dx : 0.0;
  if (!t.open) open_column(left_, ay + (left_ - ax) * slope);  // enters from the left
  const int last_column = static_cast<int>(right_) - 1;
  const int to = bx >= right_ ? last_column + 1 : static_cast<int>(bx);
  // Across each column edge on the way: the run of the column left ends, and the next starts,
  // where the segment crosses the edge.
  while (t.column < to) {
    const double edge_y = ay + (t.column + 1.0 - ax) * slope;
    fill_run(t.column, std::min(t.run_top, edge_y), std::max(t.run_bottom, edge_y));
    if (t.column + 1 > last_column) {  // leaves the clip on the right
      t.open = false;
      return;
    }
    ++t.column;
    t.run_top = edge_y;
    t.run_bottom = edge_y;
  }
  t.run_top = std::min(t.run_top, by);
  t.run_bottom = std::max(t.run_bottom, by);
}

void ColumnRaster::line_through(const double* x, const double* y, std::size_t count) {
  if (bits_ == nullptr) return;
  Trace trace = trace_;
  for (std::size_t k = 0; k < count; ++k) {
    if (std::isnan(y[k])) {
      end_line(trace);
    } else {
      advance(trace, x[k], y[k]);
    }
  }
  trace_ = trace;
}

void ColumnRaster::fill_column(int column, float top, float bottom) {
  // Everything the loops use is read into locals first: the pixel stores could otherwise alias
  // the members and force them to be read again after each store.
  const float thickness = 2.0f * half_thickness_;
  const quint32 source = premultiplied_;
  const auto alpha = static_cast<quint32>(alpha_);
  const qsizetype stride = stride_;
  const int clip_top = clip_.top();
  const int clip_bottom = clip_.top() + clip_.height() - 1;
  // An RGB32 pixel keeps its unused alpha byte at 0xff, as the image format requires.
  const quint32 keep_alpha = opaque_image_ ? 0xff000000u : 0u;
  // A segment crossing the column with rise h holds sqrt(t² + h²) of ink for thickness t, so the
  // line is a band adding (sqrt(t² + h²) − h) / 2 above and below the span: a flat line gets
  // half the pen each side, a steep one hardly any. A row is covered by the part of the band
  // inside it.
  const float rise = bottom - top;
  const float pad = 0.5f * (std::sqrt(thickness * thickness + rise * rise) - rise);
  const float band_top = top - pad;
  const float band_bottom = bottom + pad;
  // The band lies within a few rows of the clip (see y_floor_), so an offset makes the cast floor.
  constexpr float kOffset = 1024.0f;
  const int first_row = std::max(clip_top, static_cast<int>(band_top + kOffset) - 1024);
  const int last_row = std::min(clip_bottom, static_cast<int>(band_bottom + kOffset) - 1024);
  if (first_row > last_row) return;
  uchar* at = bits_ + stride * first_row + static_cast<qsizetype>(column) * 4;
  const auto blend = [source, alpha, keep_alpha](uchar* where, float cover) {
    auto* pixel = reinterpret_cast<quint32*>(where);
    const auto c = static_cast<quint32>(std::min(cover, 1.0f) * 255.0f + 0.5f);
    if (c == 0) return;
    if (c == 255 && alpha == 255) {
      *pixel = source;
      return;
    }
    const quint32 a = mul255(alpha, c);
    *pixel = (scale_pixel(source, c) + scale_pixel(*pixel, 255 - a)) | keep_alpha;
  };
  if (first_row == last_row) {
    blend(at, std::min(band_bottom, first_row + 1.0f) - std::max(band_top, float(first_row)));
    return;
  }
  blend(at, first_row + 1.0f - band_top);
  at += stride;
  // Rows strictly inside the band are covered whole.
  if (alpha == 255) {
    for (int row = first_row + 1; row < last_row; ++row, at += stride) {
      *reinterpret_cast<quint32*>(at) = source;
    }
  } else {
    for (int row = first_row + 1; row < last_row; ++row, at += stride) blend(at, 1.0f);
  }
  blend(at, band_bottom - last_row);
}

}  // namespace kestrion
