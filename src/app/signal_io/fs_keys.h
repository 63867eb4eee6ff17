#pragma once
// Parameters that name a sampling frequency or period, and names that mark time-stamp vectors.
// Keys are compared after normalization: "Sampling Frequency", "sampling-frequency" and
// "/group/Sampling_Frequency" are all "sampling_frequency".

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"

namespace kestrion {

// Sampling frequency in hertz. Tried in this order when a map holds several of them.
inline constexpr std::array<std::string_view, 7> _FS_KEYS = {
    "fs",          "fs_hz",      "sampling_frequency", "sampling_rate",
    "sample_rate", "samplerate", "samplingfrequency"};
// Sampling period in seconds (fs = 1 / value), tried in this order after every _FS_KEYS key.
inline constexpr std::array<std::string_view, 6> _DT_KEYS = {
    "dt", "delta_t", "deltat", "sampling_period", "sample_period", "ts"};
// A time-stamp vector.
inline constexpr std::array<std::string_view, 4> _TIMESTAMP_KEYS = {"timestamp", "timestamps",
                                                                    "time_stamp", "time_stamps"};

// Trimmed, backslashes as "/", trailing "/" dropped, the part after the last "/", lower-cased,
// "-" and " " as "_".
std::string _normalize_param_key(std::string_view key);

// True when the normalized name, or its part after the last ".", is a _TIMESTAMP_KEYS key
// (TimeStamps, Time Stamp, data/timestamp, rec.timestamps; not time or t).
bool _is_timestamp_name(std::string_view name);

// A finite integer or real greater than 0, as a real; an array of exactly one element is judged
// by that element. Booleans, texts, complex numbers and everything else are not usable.
std::optional<double> _numeric_scalar(const Travine::Value& value);
std::optional<double> _numeric_scalar(const Travine::Array& value);

// The sampling frequency named by a map's entries (a struct's fields): the first _FS_KEYS key
// with a usable value, else 1 / the first _DT_KEYS key with a usable value. Entries whose keys
// normalize alike: the later one counts.
std::optional<double> _fs_from_mapping(const Travine::ValueMap& entries);
std::optional<double> _fs_from_mapping(const Travine::OrderedMap<Travine::Array>& entries);
// A struct's fields; absent for anything that is not a struct.
std::optional<double> _fs_from_mapping(const Travine::Value& value);

}  // namespace kestrion
