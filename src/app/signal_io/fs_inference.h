#pragma once
// Each channel's sampling frequency, inferred from what its file holds near it: a parameter that
// names the frequency or the period (the deepest scope wins), or else the spacing of a
// time-stamp vector. Raw files carry the frequency the user entered.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/signal_io/fs_keys.h"
#include "app/signal_io/loaded_signal.h"
#include "app/signal_io/timestamp_fs.h"

namespace kestrion {

// The inference for every channel of one loaded file. What is the same for every channel (a
// table's result, a file's top-level parameters, the frequency of a struct's or a group's
// parameters) is worked out once per object, so listing many channels stays linear. Nothing
// outlives the object; the loaded file must outlive it.
class ChannelFsInference {
 public:
  explicit ChannelFsInference(const LoadedSignal& loaded);
  ~ChannelFsInference();
  ChannelFsInference(const ChannelFsInference&) = delete;
  ChannelFsInference& operator=(const ChannelFsInference&) = delete;

  // Hertz, finite and > 0, or absent. `name` is the channel name of list_plot_channels.
  std::optional<double> fs_for(const std::string& name) const;

  class Rules;

 private:
  std::unique_ptr<Rules> rules_;
};

// One channel's frequency (builds the per-file inference for this one call).
std::optional<double> _fs_for_channel(const LoadedSignal& loaded, const std::string& name);

// MAT files: the file's scalar parameters (or, without any, those among all variables), replaced
// by parameters found in each struct along the name's path, deeper ones winning; without any,
// the time stamps of the deepest scope along the path that has some, up to the top level.
std::optional<double> _fs_from_mat(const Travine::MatFile& file, const std::string& name);

// HDF5 files read generically: parameters among the datasets (by last path component), replaced
// by the file's attributes and then by the attributes of each prefix of the dataset path, deeper
// ones winning; without any, a time-stamp dataset beside the channel, else the first time-stamp
// dataset of the file.
std::optional<double> _fs_from_hdf5(const Travine::Hdf5Contents& contents, const std::string& name);

// The time-stamp dataset beside a dataset path: "{parent}/{key}", "/{parent}/{key}", then a
// top-level "{key}", for each key of _TIMESTAMP_KEYS in order; nullptr when there is none.
const Travine::Value* _hdf5_group_timestamp(const Travine::Hdf5Contents& contents,
                                            const std::string& name);

// The struct path of a channel name: pieces between "." with everything from the first "[" on
// dropped, empty pieces left out ("s.data" → s, data; "c[0]" → c; "m[:,2]" → m).
std::vector<std::string> _channel_name_parts(const std::string& name);

}  // namespace kestrion
