/*
 * Carries out the transitions of a one-level zoom, in which the held snapshot alone marks a zoom
 * as in force and the pause flag carries the sliding state from arm to release.
 */
#include "app/plot/navigation/zoom_state.h"

#include <algorithm>

namespace kestrion::nav {

bool ZoomState::arm(bool sliding_on) {
  if (zoomed()) return false;
  armed_ = true;
  sliding_paused_ = sliding_on;
  return true;
}

std::optional<ZoomWindow> ZoomState::commit(std::int64_t a, std::int64_t b, ZoomSnapshot current) {
  const std::int64_t first = std::min(a, b);
  const std::int64_t last = std::max(a, b);
  if (last - first < 1) return std::nullopt;
  // A commit while a snapshot is held keeps the older one, so release returns to the view before
  // the first zoom.
  if (!snapshot_) {
    current.sliding = sliding_paused_;
    snapshot_ = current;
  }
  armed_ = false;
  // Both ends are included: samples 14 and 10 give start 10 and N = 5.
  return ZoomWindow{first, std::max<std::int64_t>(2, last - first + 1)};
}

ZoomRelease ZoomState::release() {
  ZoomRelease out;
  armed_ = false;
  if (snapshot_) {
    out.restore = snapshot_;
    snapshot_.reset();
  } else {
    out.resume_sliding = sliding_paused_;
  }
  sliding_paused_ = false;
  return out;
}

}  // namespace kestrion::nav
