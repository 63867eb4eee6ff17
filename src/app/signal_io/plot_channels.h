#pragma once
// Which variables of an open file are plottable waveforms, as PlotChannel records in file order.
// Each call extracts and infers afresh; samples are shared with the record, not copied.

#include <vector>

#include "app/signal_io/loaded_signal.h"
#include "app/signal_io/plot_channel.h"

namespace kestrion {

std::vector<PlotChannel> list_plot_channels(const LoadedSignal& loaded);

}  // namespace kestrion
