#pragma once
// How many channels each kind of plot window accepts.

namespace kestrion {

inline constexpr int TIME_DOMAIN_MAX_SIGNALS = 16;  // the time-domain window
inline constexpr int OTHER_PLOT_MAX_SIGNALS = 8;    // the four time–frequency views

}  // namespace kestrion
