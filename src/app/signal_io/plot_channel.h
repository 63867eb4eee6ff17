#pragma once
// One plottable waveform of an open file: a named one-dimensional view of the record's samples
// with the file it came from and its sampling frequency when one can be inferred.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "travine/core/array.h"

namespace kestrion {

struct PlotChannel {
  std::filesystem::path path;  // the LoadedSignal's path
  std::string file_name;       // last component of `path`
  std::string name;            // the channel's name inside the file
  std::int64_t n_samples = 0;  // element count of `array`
  std::string dtype;           // element type name of `array` ("float64", "int16", "bool", ...)
  Travine::Array array;      // one-dimensional; shares the record's storage where the layout allows
  std::optional<double> fs;  // hertz, finite and > 0, when known
};

}  // namespace kestrion
