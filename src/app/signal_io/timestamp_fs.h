#pragma once
// Sampling frequency from the spacing of a time-stamp vector: date-time elements, date-time texts
// and numbers in seconds, milliseconds, microseconds, nanoseconds or days.

#include <optional>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"

namespace kestrion {

// The finite time stamps in seconds, in order, or absent when fewer than 2 remain. Date-time
// elements are nanoseconds since the epoch; object elements convert all together to date-times
// (Timestamp values, ISO 8601 texts, integers as nanoseconds; missing cells are skipped) or, when
// some do not, to numbers (numeric texts included) that are then scaled like numeric stamps. A
// one-element object array stands for its element; arrays of any shape are read in row-major
// order.
std::optional<std::vector<double>> _timestamp_to_seconds(const Travine::Value& value);
std::optional<std::vector<double>> _timestamp_to_seconds(const Travine::Array& value);

// Numeric stamps in seconds, their unit guessed from the median magnitude of the first 64 finite
// values: nanoseconds from 1e17, microseconds from 1e14, milliseconds from 1e11, days between
// 20 000 and 3 000 000, else seconds.
std::vector<double> _scale_numeric_timestamps(std::vector<double> values);

// 1 / the first positive spacing of the stamps (repeated leading stamps are passed over, later
// spacing is not examined); absent without one. Stops reading at that spacing where the element
// type allows.
std::optional<double> _fs_from_timestamp_array(const Travine::Value& value);
std::optional<double> _fs_from_timestamp_array(const Travine::Array& value);

// _fs_from_timestamp_array of the first entry, in order, whose key is a time-stamp name.
std::optional<double> _fs_from_timestamp_mapping(const Travine::ValueMap& entries);
std::optional<double> _fs_from_timestamp_mapping(
    const Travine::OrderedMap<Travine::Array>& entries);
// A struct's fields; absent for anything that is not a struct.
std::optional<double> _fs_from_timestamp_mapping(const Travine::Value& value);

}  // namespace kestrion
