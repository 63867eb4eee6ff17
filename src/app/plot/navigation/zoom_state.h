#pragma once
// The one-level zoom of the time-domain window as a state machine: Idle, Armed (waiting for a
// selection) and Zoomed (a snapshot of the previous view is held). The window asks it what to do
// and carries out the answers on its widgets.

#include <cstdint>
#include <optional>

namespace kestrion::nav {

// The view a zoom replaces, restored exactly when the zoom is undone.
struct ZoomSnapshot {
  std::int64_t start = 0;
  std::int64_t n = 0;
  bool auto_y = true;
  double ymin = 0.0;
  double ymax = 0.0;
  double y_base_lo = -1.0;
  double y_base_hi = 1.0;
  bool sliding = false;  // the sliding-paused flag when the zoom was committed
};

// A selection turned into samples: the new start and N.
struct ZoomWindow {
  std::int64_t start = 0;
  std::int64_t n = 0;
};

// What the button's unchecking asks for: restore this snapshot, or resume sliding, or neither.
struct ZoomRelease {
  std::optional<ZoomSnapshot> restore;
  bool resume_sliding = false;
};

class ZoomState {
 public:
  bool armed() const { return armed_; }
  bool zoomed() const { return snapshot_.has_value(); }
  bool sliding_paused() const { return sliding_paused_; }

  // Zoom button checked. Returns false (and changes nothing) while a zoom is in force; otherwise
  // arms and remembers whether sliding was on, which the caller then switches off.
  bool arm(bool sliding_on);

  // The selection between samples `a` and `b` (either order). Narrower than 2 samples: nothing,
  // stay armed. Otherwise the first zoom saves `current` (with the sliding-paused flag), disarms
  // and returns the new window.
  std::optional<ZoomWindow> commit(std::int64_t a, std::int64_t b, ZoomSnapshot current);

  // Zoom button unchecked: disarms; a zoom in force hands back its snapshot, a paused slide asks
  // to be resumed. The state returns to Idle.
  ZoomRelease release();

  // Forgets everything (a new window).
  void reset() { *this = ZoomState{}; }

 private:
  bool armed_ = false;
  bool sliding_paused_ = false;
  std::optional<ZoomSnapshot> snapshot_;
};

}  // namespace kestrion::nav
