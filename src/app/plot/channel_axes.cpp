#include "app/plot/channel_axes.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace kestrion {

std::optional<double> usable_fs(const PlotChannel& channel) {
  const std::optional<double>& fs = channel.fs;
  if (fs && std::isfinite(*fs) && *fs > 0.0) return fs;
  return std::nullopt;
}

bool every_channel_has_fs(const std::vector<PlotChannel>& channels) {
  return std::all_of(channels.begin(), channels.end(),
                     [](const PlotChannel& channel) { return usable_fs(channel).has_value(); });
}

std::vector<double> slice_x_values(std::int64_t start, std::int64_t count, std::optional<double> fs,
                                   bool show_time) {
  std::vector<double> x(static_cast<std::size_t>(std::max<std::int64_t>(0, count)));
  const bool seconds = show_time && fs && std::isfinite(*fs) && *fs > 0.0;
  for (std::size_t k = 0; k < x.size(); ++k) {
    const double index = static_cast<double>(start) + static_cast<double>(k);
    x[k] = seconds ? index / *fs : index;
  }
  return x;
}

std::pair<double, double> time_window_x_limits(const std::vector<PlotChannel>& channels,
                                               const std::vector<ChannelSignal>& channel_signals,
                                               std::int64_t start, std::int64_t n, bool show_time) {
  const std::pair<double, double> samples{static_cast<double>(start),
                                          static_cast<double>(start + n - 1)};
  if (!show_time) return samples;
  std::optional<std::pair<double, double>> limits;
  double widest_period = 0.0;
  for (std::size_t k = 0; k < channel_signals.size() && k < channels.size(); ++k) {
    const std::optional<double> fs = usable_fs(channels[k]);
    const std::int64_t count = channel_signals[k].slice_size(start, n);
    if (!fs || count <= 0) continue;
    const double left = static_cast<double>(start) / *fs;
    const double right = static_cast<double>(start + count - 1) / *fs;
    limits = limits ? std::pair{std::min(limits->first, left), std::max(limits->second, right)}
                    : std::pair{left, right};
    widest_period = std::max(widest_period, 1.0 / *fs);
  }
  if (!limits) return samples;
  // Only single samples at one instant (the last sample of the data): an axis needs a span, so
  // the instant is shown half a sample period either side. An empty span would be refused by the
  // plot, which would keep showing its previous range, in samples or in seconds alike.
  if (!(limits->second > limits->first)) {
    limits->first -= widest_period / 2.0;
    limits->second += widest_period / 2.0;
  }
  return *limits;
}

QString fs_status_part(const std::vector<PlotChannel>& channels, const QString& sep) {
  // Rounded to 12 decimal places, so frequencies equal but for noise count as one.
  std::set<double> rates;
  for (const PlotChannel& channel : channels) {
    if (const auto fs = usable_fs(channel)) rates.insert(std::round(*fs * 1e12) / 1e12);
  }
  if (rates.size() == 1) {
    return sep + QStringLiteral("fs=") + QString::asprintf("%g", *rates.begin()) +
           QStringLiteral(" Hz");
  }
  if (rates.size() > 1) return sep + QStringLiteral("fs varies");
  return {};
}

}  // namespace kestrion
