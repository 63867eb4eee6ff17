#pragma once
// Power spectra of many frames of one channel, behind the spectrogram and the averaged spectrum.
// A frame of N samples is tapered by the catalogue window of N samples (symmetric), transformed by
// a real DFT of N points (no padding, no detrending), and its power |X[k]|², k = 0 … N/2, scaled:
//
//   density:  |X[k]|² / (fs·Σw²)   (power per hertz)
//   spectrum: |X[k]|² / (Σw)²      (the power of a sinusoid at its bin)
//
// and made one-sided by doubling every bin but k = 0 and, for even N, k = N/2.
//
// ShortTimeSpectrum holds the window and the DFT plan of one frame length. Computing reads the
// samples a block at a time, splits the frames between threads and looks at a stop token between
// frames, so a view that changes can drop work it no longer needs.

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "dsp/real_dft.h"
#include "dsp/sample_source.h"

namespace dsp {

enum class PowerScaling { density, spectrum };

// The one-sided frequencies k·fs/n, k = 0 … n/2 (cycles per sample for fs = 1).
std::vector<double> one_sided_frequencies(std::int64_t n, double fs);

// 10·log10(power + 1e-300): 0 gives −3000 dB rather than −∞, and powers above 1e-280 are
// untouched. Within 1e-12 dB of the libm value for any finite power ≥ 0, and several times faster
// (a spectrogram's redraw converts millions); a negative power gives NaN, ∞ gives ∞.
double power_to_decibels(double power);
// The same for each value, in place.
void power_to_decibels(std::span<double> powers);

// The threads the numerics split frames between by default: the machine's cores, at most 8.
int default_thread_count();

// Every whole frame of `frame` samples on a hop of `hop`: starts 0, hop, 2·hop, … while
// start + frame ≤ length. Throws InvalidValueError when frame or hop is below 1.
std::vector<std::int64_t> every_frame_start(std::int64_t length, std::int64_t frame,
                                            std::int64_t hop);

// The frames a view shows.
struct FramePlacement {
  std::vector<std::int64_t> starts;  // increasing (per column, neighbours may repeat)
  bool one_per_column = false;
};

// The frames that show samples [view_first, view_last) of a channel of `length` samples in
// `columns` pixel columns, for frames of `frame` samples on a hop of `hop`:
// - every frame of the hop grid (starts k·hop, whole frames only) whose centre k·hop + frame/2 lies
//   in the view, when they are at most `columns`;
// - otherwise one frame per column, centred on the column's middle, view_first +
//   (c + ½)·(view_last − view_first)/columns (rounded to the nearest start), moved inside the
//   channel where it would leave it. Redrawing then costs `columns` frames however long the view.
// Empty when the channel is shorter than one frame, the view is empty or columns < 1.
FramePlacement view_frame_starts(std::int64_t length, std::int64_t frame, std::int64_t hop,
                                 std::int64_t view_first, std::int64_t view_last,
                                 std::int64_t columns);

struct FramePowerOptions {
  double fs = 1.0;
  PowerScaling scaling = PowerScaling::density;
  bool decibels = false;  // power_to_decibels of each scaled value
  int threads = 0;        // 0: default_thread_count()
};

class ShortTimeSpectrum {
 public:
  // Throws InvalidValueError for a frame length below 1 or a kind that is not in WINDOW_TYPES; a
  // window that cannot be built at this length lets its builder's error through.
  ShortTimeSpectrum(std::int64_t frame_length, std::string_view window_kind);

  std::int64_t frame_length() const { return dft_.n(); }
  std::int64_t bins() const { return dft_.bins(); }
  const std::string& window_kind() const { return window_kind_; }
  const std::vector<double>& window() const { return window_; }

  // The factor of |X[k]|² in the scaled one-sided power, for k = 0 … N/2. Throws InvalidValueError
  // when fs is not finite and positive, or the window's sum (spectrum) or energy (density) is 0.
  std::vector<double> bin_factors(PowerScaling scaling, double fs) const;

  // The scaled power of the frames starting at `starts` (each within the source), one row of
  // bins() values per frame, into `power` (resized; its storage is reused). Returns false when
  // `stop` was requested, leaving `power` partly written.
  bool compute(const SampleSource& source, std::span<const std::int64_t> starts,
               const FramePowerOptions& options, std::vector<double>& power,
               std::stop_token stop = {}) const;

  // The building block: the unscaled |X[k]|² of each frame, handed to take(lane, index, power).
  // Frames are split into lanes_for(starts.size(), threads) runs of consecutive indices, one per
  // thread; a lane's frames come in increasing order. Returns false when `stop` was requested. An
  // exception from the source or `take` stops every lane and is rethrown here.
  using FrameConsumer =
      std::function<void(int lane, std::size_t index, std::span<const double> power)>;
  bool for_each_frame(const SampleSource& source, std::span<const std::int64_t> starts, int threads,
                      const FrameConsumer& take, std::stop_token stop = {}) const;
  // How many lanes for_each_frame uses: 1 for little work, else min(threads, frames); threads = 0
  // means default_thread_count().
  int lanes_for(std::size_t frames, int threads) const;

 private:
  RealDft dft_;
  std::string window_kind_;
  std::vector<double> window_;
};

// The spectrogram of a whole source: every whole frame at `hop`, density or spectrum scaling.
struct Spectrogram {
  double fs = 1.0;
  std::vector<double> time;       // each frame's centre, (start + N/2)/fs
  std::vector<double> frequency;  // one_sided_frequencies(N, fs)
  std::vector<double> power;      // time.size() rows of frequency.size() values
};
Spectrogram spectrogram(const SampleSource& source, std::int64_t frame, std::int64_t hop,
                        std::string_view window_kind, const FramePowerOptions& options);

}  // namespace dsp
