#pragma once
// The time-axis arithmetic both plot windows share: which channels have a usable sampling
// frequency, the x values of a slice, the x limits of the time window and the frequency part of
// the status line.

#include <QString>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/plot/channel_signal.h"
#include "app/signal_io/plot_channel.h"

namespace kestrion {

// The channel's frequency when present, finite and greater than 0.
std::optional<double> usable_fs(const PlotChannel& channel);
// True when every channel has a usable frequency, so the x axis can be in seconds.
bool every_channel_has_fs(const std::vector<PlotChannel>& channels);

// Sample indices start … start + count − 1, divided by `fs` when `show_time` and `fs` is usable.
std::vector<double> slice_x_values(std::int64_t start, std::int64_t count, std::optional<double> fs,
                                   bool show_time);

// The x range of the time window of `n` samples from `start`: the sample range, or with
// `show_time` the union in seconds of the slices of the channels that have a frequency (widened
// by half a sample period either side when it is a single instant).
std::pair<double, double> time_window_x_limits(const std::vector<PlotChannel>& channels,
                                               const std::vector<ChannelSignal>& channel_signals,
                                               std::int64_t start, std::int64_t n, bool show_time);

// "{sep}fs={fs} Hz" when the channels share one frequency, "{sep}fs varies" when they differ,
// empty when none has one.
QString fs_status_part(const std::vector<PlotChannel>& channels, const QString& sep);

}  // namespace kestrion
