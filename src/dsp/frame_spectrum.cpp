#include "dsp/frame_spectrum.h"

#include <algorithm>

#include "travine/core/errors.h"

namespace dsp {

bool is_lag_view(SpectrumView view) {
  return view == SpectrumView::autocorrelation || view == SpectrumView::autocovariance;
}

std::int64_t transform_length(SpectrumView view, std::int64_t n) {
  return is_lag_view(view) ? 2 * n : n;
}

FramePipeline::FramePipeline(std::int64_t n, SpectrumView view, std::string_view window_kind)
    : n_(n), view_(view) {
  if (!is_power_of_two(n) || n < MIN_FFT_LENGTH || n > MAX_FFT_LENGTH) {
    throw Travine::InvalidValueError("FramePipeline: N must be a power of two from " +
                                     std::to_string(MIN_FFT_LENGTH) + " to " +
                                     std::to_string(MAX_FFT_LENGTH) + ", got " + std::to_string(n));
  }
  windows_.set_kind(window_kind);
  rebuild_table_if_needed();
}

void FramePipeline::rebuild_table_if_needed() {
  const std::int64_t length = transform_length(view_, n_);
  if (table_ && table_->n() == length) return;
  table_ = std::make_unique<FftLookupTable>(length);
  ++table_builds_;
}

void FramePipeline::set_length(std::int64_t n) {
  if (n == n_) return;
  const std::int64_t previous = n_;
  n_ = n;
  try {
    rebuild_table_if_needed();
  } catch (...) {
    n_ = previous;
    throw;
  }
}

void FramePipeline::set_view(SpectrumView view) {
  view_ = view;
  rebuild_table_if_needed();
}

bool FramePipeline::set_window_kind(std::string_view kind) {
  const std::string before = windows_.kind();
  windows_.set_kind(kind);
  if (windows_.kind() == before) return false;
  last_taper_ = nullptr;
  return true;
}

const std::vector<double>* FramePipeline::taper(std::int64_t length, TaperFailure on_failure) {
  try {
    const std::vector<double>& window = windows_.samples(length);
    if (window.data() != last_taper_) {
      last_taper_ = window.data();
      ++taper_builds_;
    }
    return &window;
  } catch (const Travine::TravineError&) {
    if (on_failure == TaperFailure::propagate) throw;
    return nullptr;
  }
}

void FramePipeline::compute(std::span<const double> frame, FrameSpectrum& out,
                            TaperFailure on_failure) {
  const std::size_t count = std::min(frame.size(), static_cast<std::size_t>(n_));
  const std::vector<double>* window = taper(static_cast<std::int64_t>(count), on_failure);
  out.rectangular_taper = window == nullptr;
  tapered_.resize(count);
  for (std::size_t i = 0; i < count; ++i) tapered_[i] = window ? frame[i] * (*window)[i] : frame[i];

  const FftLookupTable& table = *table_;
  switch (view_) {
    case SpectrumView::autocorrelation:
    case SpectrumView::autocovariance:
      table.autocorrelation_into(tapered_, n_, view_ == SpectrumView::autocovariance, work_,
                                 out.values);
      out.phase.clear();
      break;
    case SpectrumView::periodogram:
      table.periodogram_into(tapered_, work_, out.values);
      out.phase.clear();
      break;
    case SpectrumView::magnitude_phase:
      table.magnitude_phase_into(tapered_, work_, out.values, out.phase);
      break;
    case SpectrumView::magnitude:
      table.magnitude_into(tapered_, work_, out.values);
      out.phase.clear();
      break;
  }
}

}  // namespace dsp
