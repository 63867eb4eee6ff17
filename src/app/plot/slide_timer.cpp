/*
 * Repeats at an interval computed from a hop rate, on a precise timer; callers must start it
 * themselves.
 */
#include "app/plot/slide_timer.h"

#include "app/plot/navigation/window_navigation.h"

namespace kestrion {

SlideTimer::SlideTimer(QObject* parent) : QTimer(parent) {
  setSingleShot(false);
  setTimerType(Qt::PreciseTimer);
}

void SlideTimer::set_hops_per_second(int hops) { setInterval(nav::timer_interval_ms(hops)); }

}  // namespace kestrion
