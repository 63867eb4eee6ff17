/*
 * Turns a window key into a label or into samples through two constant tables, each searched by
 * key. DftWindowCache works on the table of build functions: set_kind settles the key, then
 * samples builds the window on demand, fits it to the requested length with _resample and keeps it
 * for later calls. The adapters between them give designs with several parameters the one-argument
 * form that the table needs.
 */
#include "dsp/signal_windows.h"

#include <algorithm>
#include <cmath>

#include "dsp/windows_class.h"

namespace dsp {

// A key added here needs a row in kBuilders too, or window_builder returns absent for it and
// DftWindowCache falls back to the default kind.
const std::array<WindowType, 22> WINDOW_TYPES{{
    {"rectangular", "Rectangular"},
    {"blackman_exact", "Exact Blackman"},
    {"blackman", "Blackman"},
    {"nuttall", "Nuttall"},
    {"blackman_nuttall", "Blackman\u2013Nuttall"},
    {"blackman_harris_4", "4-term Blackman\u2013Harris"},
    {"blackman_harris_7", "7-term Blackman\u2013Harris"},
    {"low_side_lobe", "Low side-lobe"},
    {"flat_top_iso", "ISO flat-top"},
    {"flat_top_e_iso", "Enhanced ISO (E-ISO) flat-top"},
    {"flat_top_p401", "HP P401 flat-top"},
    {"hft70", "HFT70 flat-top"},
    {"hft95", "HFT95 flat-top"},
    {"hft90d", "HFT90D flat-top"},
    {"hft116d", "HFT116D flat-top"},
    {"hft144d", "HFT144D flat-top"},
    {"hft196d", "HFT196D flat-top"},
    {"hft223d", "HFT223D flat-top"},
    {"hft248d", "HFT248D flat-top"},
    {"flat_top_duda", "Perfectly flat-top / equiripple"},
    {"ultraspherical_jh", "Ultraspherical (JH)"},
    {"ultraspherical", "Ultraspherical"},
}};

namespace {

std::vector<double> rectangular(std::int64_t length) {
  // A negative length is raised to 0 first, because the cast to size_t would turn it into a huge
  // count.
  return std::vector<double>(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)), 1.0);
}

struct BuilderEntry {
  // build is a plain function pointer, so a lambda in the table can't capture anything.
  std::string_view key;
  std::vector<double> (*build)(std::int64_t);
};

// One entry per key of WINDOW_TYPES, in the same order.
const std::array<BuilderEntry, 22> kBuilders{{
    {"rectangular", rectangular},
    {"blackman_exact", Windows_Class::Blackman_E_Win},
    {"blackman", Windows_Class::Blackman_Win},
    {"nuttall", Windows_Class::Nuttal_Win},
    {"blackman_nuttall", Windows_Class::Blackman_Nuttal_Win},
    {"blackman_harris_4", Windows_Class::Blackman_Harris_4th_Win},
    {"blackman_harris_7", Windows_Class::Blackman_Harris_7th_Win},
    {"low_side_lobe", Windows_Class::Low_Side_Lobe_Win},
    {"flat_top_iso", [](std::int64_t n) { return Windows_Class::Flat_Top_ISO_Win(n, false); }},
    {"flat_top_e_iso", [](std::int64_t n) { return Windows_Class::Flat_Top_E_ISO_Win(n, false); }},
    {"flat_top_p401", [](std::int64_t n) { return Windows_Class::Flat_Top_P401_Win(n, false); }},
    {"hft70", Windows_Class::Flat_Top_HFT70_Win},
    {"hft95", Windows_Class::Flat_Top_HFT95_Win},
    {"hft90d", Windows_Class::Flat_Top_HFT90D_Win},
    {"hft116d", Windows_Class::Flat_Top_HFT116D_Win},
    {"hft144d", Windows_Class::Flat_Top_HFT144D_Win},
    {"hft196d", Windows_Class::Flat_Top_HFT196D_Win},
    {"hft223d", Windows_Class::Flat_Top_HFT223D_Win},
    {"hft248d", Windows_Class::Flat_Top_HFT248D_Win},
    {"flat_top_duda", _duda_flat_top},
    {"ultraspherical_jh", _ultraspherical_jh},
    {"ultraspherical", _ultraspherical},
}};

const BuilderEntry* find_builder(std::string_view kind) {
  const auto it = std::find_if(kBuilders.begin(), kBuilders.end(),
                               [kind](const BuilderEntry& entry) { return entry.key == kind; });
  return it == kBuilders.end() ? nullptr : &*it;
}

}  // namespace

std::string_view window_label(std::string_view kind) {
  for (const WindowType& type : WINDOW_TYPES) {
    if (type.key == kind) return type.label;
  }
  // The recursion ends after one step because DEFAULT_WINDOW_KIND has a row in WINDOW_TYPES;
  // without that row it would never end.
  return window_label(DEFAULT_WINDOW_KIND);
}

std::optional<WindowBuilder> window_builder(std::string_view kind) {
  const BuilderEntry* entry = find_builder(kind);
  if (entry == nullptr) return std::nullopt;
  // Calling the builder directly skips the length clamp and the resampling that
  // DftWindowCache::samples adds.
  return WindowBuilder(entry->build);
}

std::vector<double> _resample(std::span<const double> window, std::int64_t length) {
  const std::int64_t size = static_cast<std::int64_t>(window.size());
  if (size == length) return std::vector<double>(window.begin(), window.end());
  if (length <= 0) return {};
  // With fewer than 2 samples there is no interval to interpolate over, and old_step below would
  // be 0 or negative.
  if (size < 2) return std::vector<double>(static_cast<std::size_t>(length), 1.0);

  const double old_step = static_cast<double>(size - 1);
  std::vector<double> result(static_cast<std::size_t>(length));
  for (std::int64_t j = 0; j < length; ++j) {
    const double position =
        length == 1 ? 0.0 : static_cast<double>(j) / static_cast<double>(length - 1);
    // The old sample at or left of the position; the last one at and past the right end.
    auto i = static_cast<std::int64_t>(std::floor(position * old_step));
    // Rounding in the product can put i one off, so the loops settle it with the same quotients
    // that x_left and x_right use, leaving x_left ≤ position < x_right unless i is the last
    // sample.
    i = std::clamp<std::int64_t>(i, 0, size - 1);
    while (i + 1 < size && static_cast<double>(i + 1) / old_step <= position) ++i;
    while (i > 0 && static_cast<double>(i) / old_step > position) --i;
    // The last output has position exactly 1 and no right neighbour, so it copies the last old
    // sample.
    if (i >= size - 1) {
      result[static_cast<std::size_t>(j)] = window[static_cast<std::size_t>(size - 1)];
      continue;
    }
    const double x_left = static_cast<double>(i) / old_step;
    const double x_right = static_cast<double>(i + 1) / old_step;
    const double y_left = window[static_cast<std::size_t>(i)];
    const double y_right = window[static_cast<std::size_t>(i + 1)];
    const double slope = (y_right - y_left) / (x_right - x_left);
    result[static_cast<std::size_t>(j)] = slope * (position - x_left) + y_left;
  }
  return result;
}

std::vector<double> _duda_flat_top(std::int64_t length) {
  // Length 10 gives h = 4, while lengths 1 and 2 give 0 and are raised to 1. Lengths 9 and 10
  // share one h, so the design alone can't match every length and _resample makes up the
  // difference.
  const std::int64_t h = std::max<std::int64_t>(1, (length - 1) / 2);
  const double offsets[] = {0.0};
  const FlatTopDesign design =
      Windows_Class::Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win(h, 4, 2, 1, offsets, false);
  return _resample(design.w, length);
}

std::vector<double> _ultraspherical_jh(std::int64_t length) {
  return Windows_Class::UltraSpherical_JH_Win(length, 1.0, true);
}

std::vector<double> _ultraspherical(std::int64_t length) {
  return Windows_Class::UltraSpherical_Win(length, 60.0, 0.0);
}

void DftWindowCache::set_kind(std::string_view kind) {
  const std::string_view chosen = find_builder(kind) != nullptr ? kind : DEFAULT_WINDOW_KIND;
  // Compares the settled key, so going from one unknown key to another keeps the cached samples.
  if (chosen == _kind) return;
  _kind = std::string(chosen);
  _samples.reset();
}

const std::vector<double>& DftWindowCache::samples(std::int64_t length) {
  const std::int64_t count = std::max<std::int64_t>(1, length);
  // Size alone identifies the cached window, since set_kind drops it whenever the kind changes.
  // Lengths of 0 or less share the one-sample window.
  if (_samples && static_cast<std::int64_t>(_samples->size()) == count) return *_samples;
  const BuilderEntry* entry = find_builder(_kind);
  std::vector<double> window = entry != nullptr ? entry->build(count) : rectangular(count);
  // Without this fit, a builder returning another count would miss the size test above on each
  // call and be run again.
  if (static_cast<std::int64_t>(window.size()) != count) window = _resample(window, count);
  // Stored only once building and fitting have succeeded, so an exception from either leaves the
  // previous window in place.
  _samples = std::move(window);
  return *_samples;
}

}  // namespace dsp
