#pragma once
// One analysis frame through to the view a plot shows: the frame tapered by the catalogue window
// of its own length, zero-padded to the transform length, then its single-sided magnitude (with
// or without phase), its periodogram, or its linear autocorrelation or autocovariance.
//
// FramePipeline owns the one FftLookupTable (replaced only when the transform length changes),
// the DftWindowCache and the work buffers, so sliding a frame along a signal allocates nothing
// beyond the result buffers the caller keeps.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/fft.h"
#include "dsp/signal_windows.h"

namespace dsp {

enum class SpectrumView {
  magnitude,
  magnitude_phase,
  periodogram,
  autocorrelation,
  autocovariance
};

// The autocorrelation and autocovariance: N lags from a 2N-point transform.
bool is_lag_view(SpectrumView view);
// The transform length a view needs for an analysis length n: 2n for lag views, else n.
std::int64_t transform_length(SpectrumView view, std::int64_t n);

// What to do when the window kind cannot be built at a frame's length (the designed windows need
// a few samples): let the builder's error through, or taper that frame with ones.
enum class TaperFailure { propagate, use_rectangular };

struct FrameSpectrum {
  // |X[k]|/N (magnitude views), |X[k]|² (periodogram), k = 0 … N/2; or r[τ], τ = 0 … N−1.
  std::vector<double> values;
  std::vector<double> phase;  // degrees, magnitude_phase only; else empty
  // The window kind failed at this frame's length and the frame was tapered with ones.
  bool rectangular_taper = false;
};

class FramePipeline {
 public:
  // n must be a power of two in [MIN_FFT_LENGTH, MAX_FFT_LENGTH] (InvalidValueError otherwise).
  // An unknown window kind selects DEFAULT_WINDOW_KIND.
  FramePipeline(std::int64_t n, SpectrumView view,
                std::string_view window_kind = DEFAULT_WINDOW_KIND);
  ~FramePipeline();
  FramePipeline(FramePipeline&&) noexcept;
  FramePipeline& operator=(FramePipeline&&) noexcept;

  std::int64_t n() const { return n_; }
  SpectrumView view() const { return view_; }
  const FftLookupTable& table() const { return *table_; }
  const std::string& window_kind() const { return windows_.kind(); }

  // Each replaces the table only when the transform length changes.
  void set_length(std::int64_t n);
  void set_view(SpectrumView view);
  // False when `kind` is already in use (nothing changes); else selects it.
  bool set_window_kind(std::string_view kind);

  // The view of one frame of at most N samples (longer frames are cut to N) into `out`, whose
  // buffers are reused. An empty frame gives the view of silence.
  void compute(std::span<const double> frame, FrameSpectrum& out,
               TaperFailure on_failure = TaperFailure::propagate);
  // The same for several frames (frames[i] into *outs[i]), with the same results. Frames of one
  // length share one taper, and when there is enough work a second thread computes part of them.
  void compute_all(std::span<const std::span<const double>> frames,
                   std::span<FrameSpectrum* const> outs,
                   TaperFailure on_failure = TaperFailure::propagate);

  // How often the table and the taper were built: a refresh that changes neither N nor the kind
  // nor the frame length builds neither.
  std::uint64_t table_builds() const { return table_builds_; }
  std::uint64_t taper_builds() const { return taper_builds_; }

 private:
  void rebuild_table_if_needed();
  // The samples of `frame` the view uses: at most N.
  std::size_t used_length(std::span<const double> frame) const {
    return std::min(frame.size(), static_cast<std::size_t>(n_));
  }
  // The taper for `length` samples, or nothing when the kind fails there and ones are allowed.
  const std::vector<double>* taper(std::int64_t length, TaperFailure on_failure);
  // Buffers of one thread's computation.
  struct Lane {
    std::vector<double> tapered;
    std::vector<Complex> work;
  };
  // Tapers `frame` with `window` (ones when null) and computes the view into `out`; reads only
  // the table, so two lanes may run at once.
  void compute_in(const std::vector<double>* window, std::span<const double> frame,
                  FrameSpectrum& out, Lane& lane) const;

  std::int64_t n_;
  SpectrumView view_;
  std::unique_ptr<FftLookupTable> table_;
  DftWindowCache windows_;
  Lane lane_;
  Lane helper_lane_;
  class Helper;
  std::unique_ptr<Helper> helper_;  // the second thread, started on first need
  const double* last_taper_ = nullptr;
  std::uint64_t table_builds_ = 0;
  std::uint64_t taper_builds_ = 0;
};

}  // namespace dsp
