#pragma once
// The catalogue of spectral windows a user can choose for the DFT of the time–frequency window:
// 22 kinds in menu order (key and label), the builder each key stands for with its fixed design
// parameters, and DftWindowCache, which keeps the current window while the frame slides.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dsp {

struct WindowType {
  std::string_view key;
  std::string_view label;
};

inline constexpr std::string_view DEFAULT_WINDOW_KIND = "rectangular";

// In the order of the window menu and the configuration dialog's list.
extern const std::array<WindowType, 22> WINDOW_TYPES;

// The label of a known key, else "Rectangular" (the label of DEFAULT_WINDOW_KIND).
std::string_view window_label(std::string_view kind);

using WindowBuilder = std::function<std::vector<double>(std::int64_t length)>;
// The builder of a known key, or absent.
std::optional<WindowBuilder> window_builder(std::string_view kind);

// The window linearly interpolated onto `length` evenly spaced positions over [0, 1]; returned
// unchanged when it already has that length, and as ones when it has fewer than 2 samples.
std::vector<double> _resample(std::span<const double> window, std::int64_t length);

// The catalogue's design entries.
// Perfectly flat-top with h = max(1, ⌊(L − 1)/2⌋), M = 4, D0 = 2, DN = 1, offset 0, resampled to L.
std::vector<double> _duda_flat_top(std::int64_t length);
// The half circle √(1 − u²) with peak 1.
std::vector<double> _ultraspherical_jh(std::int64_t length);
// Dolph–Chebyshev with side lobes 60 dB below the main lobe, peak 1.
std::vector<double> _ultraspherical(std::int64_t length);

// A one-entry cache of the current kind's window. Rebuilt when the kind or the requested length
// changes, never merely because a new frame arrives. Used on one thread.
class DftWindowCache {
 public:
  const std::string& kind() const { return _kind; }
  // Selects a kind (an unknown key selects DEFAULT_WINDOW_KIND); a different kind drops the cache.
  void set_kind(std::string_view kind);
  // The window of max(1, length) samples for the current kind. The reference stays valid until the
  // next call of samples or set_kind. A builder's failure propagates and leaves the cache as it
  // was.
  const std::vector<double>& samples(std::int64_t length);

 private:
  std::string _kind{DEFAULT_WINDOW_KIND};
  std::optional<std::vector<double>> _samples;
};

}  // namespace dsp
