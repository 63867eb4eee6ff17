#pragma once
// Raw signal files: headerless streams of little-endian int16 or float32 samples whose sampling
// frequency the caller supplies.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "travine/core/array.h"
#include "travine/core/value.h"

namespace Travine {

struct RawSignalFile {
  std::filesystem::path path;
  Array signal;
  double fs = 0.0;
  std::string dtype_name;
  ValueMap meta;

  std::int64_t n_samples() const { return signal.size(); }
  // 1 / fs; throws DivisionByZeroError when fs is zero.
  double dt() const;
  // n_samples * dt (the product with the reciprocal, not the quotient).
  double T() const;
  // k * dt for k = 0 .. n_samples - 1.
  Array time() const;
  // signal, fs, dt, T, time or dtype_name by the names a user would type ("x", "data", "FS", ...).
  Value get(const std::string& name) const;
};

// A sample type given as text ("int16", " Float ", "i16", ...) or as an element type.
class RawSampleType {
 public:
  RawSampleType(const char* text) : arg_(std::string(text)) {}
  RawSampleType(std::string text) : arg_(std::move(text)) {}
  RawSampleType(DType dtype) : arg_(dtype) {}
  const std::variant<std::string, DType>& arg() const { return arg_; }

 private:
  std::variant<std::string, DType> arg_;
};

// (storage element type, canonical name "int16" or "float32").
std::pair<DType, std::string> _normalize_raw_signal_dtype(const RawSampleType& dtype);

RawSignalFile read_raw_signal_file(const std::filesystem::path& path, double fs,
                                   const RawSampleType& dtype = "int16",
                                   bool register_vectors = true,
                                   const std::optional<std::string>& store_key = std::nullopt);

// Seven lines: path, sample type, count, fs, dt, T and the signal's shape, type and range.
void print_raw_signal_summary(const RawSignalFile& item, std::ostream& out = std::cout);

}  // namespace Travine
