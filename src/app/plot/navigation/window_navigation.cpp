/*
 * Turns requests for a window's length, hop and position into whole sample counts within bounds.
 * Forward steps, clamps and drags are limited by max_start, which lets the window begin on the
 * last sample and so reach past the data; last_shown_sample and x_value_to_sample cut that
 * overhang off again. No state is kept between calls, so the caller passes in the current start, N
 * and longest signal.
 */
#include "app/plot/navigation/window_navigation.h"

#include <algorithm>
#include <cmath>

namespace kestrion::nav {

std::int64_t round_half_even(double value) {
  return static_cast<std::int64_t>(std::nearbyint(value));  // default rounding mode: to even
}

std::int64_t clamp_window_length(std::int64_t requested) {
  return std::clamp(requested, MIN_WINDOW_LENGTH, MAX_WINDOW_LENGTH);
}

std::int64_t initial_window_length(std::int64_t configured, std::int64_t longest) {
  const std::int64_t n = std::max(MIN_WINDOW_LENGTH, configured);
  // The lower bound is applied again after the minimum: 1000 configured over 600 samples gives
  // 600, but over a single sample gives 2.
  return std::max(MIN_WINDOW_LENGTH, std::min(n, longest));
}

std::int64_t halved(std::int64_t n) { return std::max(MIN_WINDOW_LENGTH, n / 2); }
std::int64_t doubled(std::int64_t n) { return std::min(MAX_WINDOW_LENGTH, 2 * n); }
bool can_halve(std::int64_t n) { return n / 2 >= MIN_WINDOW_LENGTH; }
// Comparing with half the maximum avoids doubling `n` just to test it.
bool can_double(std::int64_t n) { return n <= MAX_WINDOW_LENGTH / 2; }

std::int64_t hop_samples(std::int64_t n, std::int64_t advance_percent) {
  const double hop = static_cast<double>(n) * static_cast<double>(advance_percent) / 100.0;
  // N = 50 at 25 % is 12.5 and rounds to 12; N = 3 at 10 % rounds to 0 and is raised to 1, so a
  // step still moves.
  return std::max<std::int64_t>(1, round_half_even(hop));
}

int timer_interval_ms(std::int64_t hops_per_second) {
  // Raising the rate to at least 1 prevents a division by zero; 60 hops per second give 17 ms, and
  // 1000 are held at 5 ms.
  const double ms = 1000.0 / static_cast<double>(std::max<std::int64_t>(1, hops_per_second));
  return static_cast<int>(std::max<std::int64_t>(5, round_half_even(ms)));
}

std::int64_t max_start(std::int64_t longest) { return std::max<std::int64_t>(0, longest - 1); }

std::int64_t clamp_start(std::int64_t start, std::int64_t longest) {
  return std::clamp<std::int64_t>(start, 0, max_start(longest));
}

std::optional<std::int64_t> step_forward(std::int64_t start, std::int64_t hop,
                                         std::int64_t longest) {
  const std::int64_t next = std::min(start + hop, max_start(longest));
  // From start 90 with hop 20 and 100 samples the step is cut to 99; the next call returns
  // nothing.
  if (next == start) return std::nullopt;
  return next;
}

std::int64_t step_backward(std::int64_t start, std::int64_t hop) {
  return std::max<std::int64_t>(0, start - hop);
}

std::int64_t last_shown_sample(std::int64_t start, std::int64_t n, std::int64_t longest) {
  return std::max(start, std::min(start + n, longest) - 1);
}

std::optional<std::int64_t> drag_shift_start(std::int64_t origin_start, double delta_px,
                                             double width_px, std::int64_t n,
                                             std::int64_t longest) {
  if (width_px <= 1.0) return std::nullopt;
  const double samples_per_pixel = static_cast<double>(n - 1) / width_px;
  // Dragging 100 px right across 500 px with N = 1001 is 2 samples per pixel, so the shift is -200
  // and an origin of 1000 becomes 800.
  const std::int64_t shift = round_half_even(-delta_px * samples_per_pixel);
  return clamp_start(origin_start + shift, longest);
}

std::int64_t x_value_to_sample(double x, double left, double right, std::int64_t start,
                               std::int64_t n, std::int64_t longest) {
  const std::int64_t last_visible = std::min(longest - 1, start + n - 1);
  // Equal limits would divide by zero below.
  if (right == left) return start;
  const double sample =
      static_cast<double>(start) + (x - left) / (right - left) * static_cast<double>(n - 1);
  const std::int64_t rounded = round_half_even(sample);
  // The inner maximum keeps the upper bound from falling below `start` when the window begins
  // beyond the data.
  return std::max(start, std::min(rounded, std::max(start, last_visible)));
}

}  // namespace kestrion::nav
