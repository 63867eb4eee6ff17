#pragma once
// The arithmetic of an analysis window over sampled signals: its length N, its first sample
// (start), the hop of one step, the sliding timer's interval and the drag-shift. Plain integers
// and reals, no widgets, so both plot windows share it and it is tested on its own.

#include <cstdint>
#include <optional>

namespace kestrion::nav {

inline constexpr std::int64_t MIN_WINDOW_LENGTH = 2;
inline constexpr std::int64_t MAX_WINDOW_LENGTH = 50000000;  // the N field's maximum

// Nearest integer, ties to the even neighbour.
std::int64_t round_half_even(double value);

// The length in use for a committed value: at least 2.
inline std::int64_t window_length(std::int64_t committed) {
  return committed < MIN_WINDOW_LENGTH ? MIN_WINDOW_LENGTH : committed;
}
// A requested N clamped into MIN_WINDOW_LENGTH .. MAX_WINDOW_LENGTH.
std::int64_t clamp_window_length(std::int64_t requested);
// N at opening: the configured value, at least 2, lowered to the longest signal when that is
// shorter (never below 2).
std::int64_t initial_window_length(std::int64_t configured, std::int64_t longest);
// Halving and doubling: halve gives max(2, N / 2), double min(MAX, 2 N); each button is enabled
// only while its step changes N within the field's range.
std::int64_t halved(std::int64_t n);
std::int64_t doubled(std::int64_t n);
bool can_halve(std::int64_t n);
bool can_double(std::int64_t n);

// Samples moved by one step: max(1, N * advance / 100), ties to even.
std::int64_t hop_samples(std::int64_t n, std::int64_t advance_percent);
// Milliseconds between slide ticks: max(5, 1000 / hops per second), ties to even.
int timer_interval_ms(std::int64_t hops_per_second);

// The largest start: the longest signal's last sample, at least 0.
std::int64_t max_start(std::int64_t longest);
std::int64_t clamp_start(std::int64_t start, std::int64_t longest);
// Start after a step forward, or nothing when start cannot move (the end of the data).
std::optional<std::int64_t> step_forward(std::int64_t start, std::int64_t hop,
                                         std::int64_t longest);
std::int64_t step_backward(std::int64_t start, std::int64_t hop);
// Index of the last sample shown: max(start, min(start + N, longest) - 1).
std::int64_t last_shown_sample(std::int64_t start, std::int64_t n, std::int64_t longest);

// Start while dragging: the traces follow the mouse, so a drag of `delta_px` to the right moves
// the window back by delta * (N - 1) / width samples (ties to even), measured from the start at
// the press, clamped into 0 .. max_start. Nothing when the box is 1 pixel wide or less.
std::optional<std::int64_t> drag_shift_start(std::int64_t origin_start, double delta_px,
                                             double width_px, std::int64_t n, std::int64_t longest);

// The sample under an x value of a window whose x limits are (left, right): linear across the
// N - 1 sample steps, ties to even, clamped to the samples shown.
std::int64_t x_value_to_sample(double x, double left, double right, std::int64_t start,
                               std::int64_t n, std::int64_t longest);

}  // namespace kestrion::nav
