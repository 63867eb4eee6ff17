/*
 * Walks an open file's record and makes a PlotChannel of each waveform found. candidates_of picks
 * the route by record type: MAT variables go through the recursive collect_into, the others hand
 * their arrays straight to expand_into. Both routes end in expand_into, which filters by element
 * type and size and splits matrices. Candidates are appended to one shared vector in walking
 * order, and collect_into relies on that to see what a struct has added.
 */
#include "app/signal_io/plot_channels.h"

#include <algorithm>
#include <type_traits>
#include <variant>

#include "app/signal_io/fs_inference.h"
#include "app/signal_io/row_major_walk.h"

namespace kestrion {

namespace {

using Travine::Array;
using Travine::Value;
using Travine::ValueMap;
using Candidates = std::vector<ChannelCandidate>;

// Matrices with more signals than this along their short side are taken as one flattened signal.
constexpr std::int64_t MAX_SIGNALS_PER_MATRIX = 16;

bool is_mat_metadata_key(std::string_view name) {
  return std::find(_MAT_METADATA_KEYS.begin(), _MAT_METADATA_KEYS.end(), name) !=
         _MAT_METADATA_KEYS.end();
}

std::string indexed(const std::string& name, std::int64_t i) {
  return name + "[" + std::to_string(i) + "]";
}

// Shape (1000, 3) gives three columns, "x[:,0]" to "x[:,2]", and (3, 1000) three rows, "x[0,:]" to
// "x[2,:]". Shape (1000, 17) gives one signal of 17000 elements. The size test also drops
// zero-dimensional arrays and leaves no side of length 0 below.
void expand_into(const std::string& name, const Array& array, Candidates& out) {
  if (!_is_waveform_dtype(array)) return;
  if (array.ndim() <= 1) {
    out.push_back({name, array});
    return;
  }
  if (array.ndim() == 2) {
    const std::int64_t rows = array.shape()[0];
    const std::int64_t cols = array.shape()[1];
    const std::int64_t short_side = std::min(rows, cols);
    // The second test sends square matrices to flatten(), since neither side is the longer one.
    if (short_side <= MAX_SIGNALS_PER_MATRIX && std::max(rows, cols) > short_side) {
      const bool tall = cols <= rows;
      const int axis = tall ? 1 : 0;
      if (short_side == 1) {
        out.push_back({name, array.take(axis, 0)});
        return;
      }
      for (std::int64_t i = 0; i < short_side; ++i) {
        const std::string index = std::to_string(i);
        out.push_back(
            {tall ? name + "[:," + index + "]" : name + "[" + index + ",:]", array.take(axis, i)});
      }
      return;
    }
  }
  // Reached by square matrices, those with a short side above 16, and arrays of three or more
  // dimensions.
  out.push_back({name, array.flatten()});
}

// The order of the cases matters: object arrays are arrays too and have to be opened before the
// last line, where expand_into would drop them as not numeric.
void collect_into(const std::string& name, const Value& value, Candidates& out) {
  if (const ValueMap& fields = _struct_items(value); !fields.empty()) {
    // Marks where this struct's candidates begin, so the count after the loop includes those of
    // nested structs.
    const std::size_t first = out.size();
    for (const auto& [field, field_value] : fields) {
      if (is_mat_metadata_key(field) || _is_timestamp_name(field)) continue;
      collect_into(name.empty() ? field : name + "." + field, field_value, out);
    }
    // A struct whose only waveform is the field named like the struct itself stands for it.
    if (!name.empty() && out.size() == first + 1) {
      // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken.
      // "ecg.ecg" becomes "ecg" and "a.ecg.ecg" becomes "a.ecg", while "ecg.ecg[:,0]" keeps its
      // name.
      const std::string last = name.substr(name.rfind('.') + 1);
      if (out[first].name == name + "." + last) out[first].name = name;
    }
    return;
  }
  if (value.is_array() && value.as_array().dtype().is_object() && !value.as_array().empty()) {
    const Array& cells = value.as_array();
    if (cells.size() == 1) {
      collect_into(name, cells.at<Value>(0), out);
      return;
    }
    // Counts cells that yield nothing too, so the index is the row-major position: in a 2 by 3
    // cell array, row 1, column 0 is "[3]".
    std::int64_t i = 0;
    detail::walk_row_major<Value>(cells, [&](const Value& cell) {
      collect_into(indexed(name, i++), cell, out);
      return true;
    });
    return;
  }
  if (value.is_sequence()) {
    std::int64_t i = 0;
    for (const Value& item : value.as_sequence()) collect_into(indexed(name, i++), item, out);
    return;
  }
  if (value.is_array()) expand_into(name, value.as_array(), out);
}

template <typename Table>
Candidates table_candidates(const Table& table) {
  Candidates out;
  for (const auto& name : table.variable_names) {
    if (_is_timestamp_name(name)) continue;
    if (const Array* column = table.variables.find(name)) expand_into(name, *column, out);
  }
  return out;
}

Candidates candidates_of(const LoadedSignal& loaded) {
  return std::visit(
      [](const auto& record) -> Candidates {
        using Record = std::decay_t<decltype(record)>;
        Candidates out;
        if constexpr (std::is_same_v<Record, Travine::RawSignalFile>) {
          expand_into("signal", record.signal, out);
        } else if constexpr (std::is_same_v<Record, Travine::CsvDataFile> ||
                             std::is_same_v<Record, Travine::ParquetDataFile>) {
          out = table_candidates(record);
        } else if constexpr (std::is_same_v<Record, Travine::MatFile>) {
          for (const auto& [name, value] : record.variables) {
            if (is_mat_metadata_key(name) || _is_timestamp_name(name)) continue;
            collect_into(name, value, out);
          }
        } else {
          // A record type added to the variant stops compilation here until it gets a branch.
          static_assert(std::is_same_v<Record, Travine::Hdf5Contents>);
          for (const auto& [path, value] : record.quantities) {
            if (_is_timestamp_name(path)) continue;
            if (value.is_array()) expand_into(path, value.as_array(), out);
          }
        }
        return out;
      },
      loaded.data);
}

}  // namespace

bool _is_waveform_dtype(const Array& array) {
  return array.size() >= 2 && (array.dtype().is_numeric() || array.dtype().is_bool());
}

Candidates _expand_waveform(const std::string& name, const Array& array) {
  Candidates out;
  expand_into(name, array, out);
  return out;
}

Candidates _expand_waveform(const std::string& name, const Value& value) {
  if (!value.is_array()) return {};
  return _expand_waveform(name, value.as_array());
}

Candidates _collect_waveforms(const std::string& name, const Value& value) {
  Candidates out;
  collect_into(name, value, out);
  return out;
}

const ValueMap& _struct_items(const Value& value) {
  // Static, so that the returned reference outlives the call. For a struct the reference points
  // into `value`, which must stay alive while it is used.
  static const ValueMap no_fields;
  return value.is_map() ? value.as_map() : no_fields;
}

std::vector<PlotChannel> list_plot_channels(const LoadedSignal& loaded) {
  const ChannelFsInference inference(loaded);
  const std::string file_name = loaded.path.filename().string();
  std::vector<PlotChannel> channels;
  for (auto& candidate : candidates_of(loaded)) {
    PlotChannel channel;
    channel.path = loaded.path;
    channel.file_name = file_name;
    channel.n_samples = candidate.array.size();
    channel.dtype = candidate.array.dtype().name();
    // Size, element type and frequency are read before the moves below empty the candidate.
    channel.fs = inference.fs_for(candidate.name);
    channel.name = std::move(candidate.name);
    channel.array = std::move(candidate.array);
    channels.push_back(std::move(channel));
  }
  return channels;
}

}  // namespace kestrion
