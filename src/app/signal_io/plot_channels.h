#pragma once
// Which variables of an open file are plottable waveforms, as PlotChannel records in file order.
// Each call extracts and infers afresh; samples are shared with the record, not copied.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "app/signal_io/loaded_signal.h"
#include "app/signal_io/plot_channel.h"
#include "travine/core/array.h"
#include "travine/core/value.h"

namespace kestrion {

// Bookkeeping variables that the library's MAT merges and conversions write; never channels.
// Matched exactly, with case.
inline constexpr std::array<std::string_view, 7> _MAT_METADATA_KEYS = {
    "n_files",     "file_names",  "source_paths", "source_directory",
    "source_name", "source_path", "mat_format"};

// A named one-dimensional waveform found in a file, before it becomes a PlotChannel.
struct ChannelCandidate {
  std::string name;
  Travine::Array array;
};

std::vector<PlotChannel> list_plot_channels(const LoadedSignal& loaded);

// At least 2 elements of a numeric (integer, real, complex) or boolean element type.
bool _is_waveform_dtype(const Travine::Array& array);

// The waveforms of one array: itself when one-dimensional; the columns ("{name}[:,{i}]") of a
// tall or the rows ("{name}[{i},:]") of a wide matrix whose short side is at most 16 (the name
// alone for a single column or row), as views; otherwise all elements flattened in row-major
// order (a view when the layout allows). Values other than arrays yield nothing.
std::vector<ChannelCandidate> _expand_waveform(const std::string& name,
                                               const Travine::Array& array);
std::vector<ChannelCandidate> _expand_waveform(const std::string& name,
                                               const Travine::Value& value);

// The waveforms of a MAT value: struct fields as "{name}.{field}" (metadata and time-stamp
// fields skipped; a struct yielding only "{name}.{last}" gives it the name `name`), cell
// elements as "{name}[{i}]" (a one-element object array as its element), arrays expanded.
std::vector<ChannelCandidate> _collect_waveforms(const std::string& name,
                                                 const Travine::Value& value);

// A struct's fields in declared order; an empty map for anything that is not a struct.
const Travine::ValueMap& _struct_items(const Travine::Value& value);

}  // namespace kestrion
