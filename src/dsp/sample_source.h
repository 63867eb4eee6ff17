#pragma once
// One channel's samples as 64-bit reals, read a block at a time. The numerics never see element
// types or strides: whoever owns the samples (an array of any element type, a numpy buffer, a
// vector) says how a block of them becomes doubles.

#include <cstdint>
#include <functional>
#include <span>

namespace dsp {

struct SampleSource {
  std::int64_t length = 0;
  // Writes samples [start, start + count) to `out`; called only within [0, length). The numerics
  // call it from several threads at once, so it must not change shared state.
  std::function<void(std::int64_t start, std::int64_t count, double* out)> read;
};

// Samples already in memory as doubles; the span must outlive the source.
SampleSource samples_of(std::span<const double> samples);

// Samples [start, start + count) of `source` as a source of their own, indexed from 0. Throws
// Travine::InvalidValueError when the range leaves the source.
SampleSource slice(const SampleSource& source, std::int64_t start, std::int64_t count);

}  // namespace dsp
