#pragma once
// Small builders of the values records hold, for the channel and frequency tests.

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "travine/core/value.h"

namespace kestrion_test {

inline Travine::Array reals(std::vector<double> values) {
  return Travine::Array::from_vector(std::move(values));
}

// A float64 vector as a value; by default three samples.
inline Travine::Value vec(std::vector<double> values = {1, 2, 3}) {
  return Travine::Value(reals(std::move(values)));
}

inline Travine::ValueMap map_of(
    std::initializer_list<std::pair<std::string, Travine::Value>> entries) {
  Travine::ValueMap m;
  for (const auto& [key, value] : entries) m.insert_or_assign(key, value);
  return m;
}

}  // namespace kestrion_test
