#pragma once
// Welch's averaged power spectral density: segments of N samples starting every step samples,
// each tapered by the catalogue window of N samples (symmetric), transformed without padding or
// detrending, its one-sided power scaled (density or spectrum, see short_time_spectrum.h), and
// the segments' powers averaged.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "dsp/sample_source.h"
#include "dsp/short_time_spectrum.h"

namespace dsp {

// The step between segments of N samples overlapping by `overlap_percent`: ⌊N·(100 − P)/100⌋, at
// least 1. Throws InvalidValueError for N < 1 or P outside [0, 100].
std::int64_t welch_step(std::int64_t segment, double overlap_percent);

struct WelchOptions {
  std::int64_t segment = 256;  // N
  double overlap_percent = 50.0;
  std::string window_kind{"rectangular"};
  PowerScaling scaling = PowerScaling::density;
  double fs = 1.0;  // 1 gives frequencies in cycles per sample
  int threads = 0;  // 0: default_thread_count()
};

struct PowerSpectralDensity {
  double fs = 1.0;
  std::int64_t segments = 0;      // how many were averaged
  std::vector<double> frequency;  // k·fs/N, k = 0 … N/2
  std::vector<double> psd;        // per hertz (density) or power (spectrum) at each frequency
};

// The PSD of every sample of `source` (a slice() of it for a range). Throws InvalidValueError
// when the source holds fewer than N samples, for bad options, and for a window that cannot be
// built or scaled at N. Empty when `stop` was requested.
std::optional<PowerSpectralDensity> welch_psd(const SampleSource& source,
                                              const WelchOptions& options,
                                              std::stop_token stop = {});

}  // namespace dsp
