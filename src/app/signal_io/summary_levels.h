#pragma once
// Summary levels of one channel: the smallest and largest sample, the sum and the sum of squares of
// every bucket of 256 samples, and of every 16 such buckets, and of every 16 of those, and so on up
// to a few buckets. A question about any range of samples (its extremes, where they are, its sums)
// is then answered from the coarsest whole buckets inside the range and its ragged ends from the
// finer levels or the samples, in time independent of the range's length, and every answer equals
// the one a pass over the samples gives.
//
// A channel is taken as the drawing takes it: integers and booleans as their values, complex
// samples as their magnitude (their extremes are kept as float64 magnitudes), NaN left out of
// everything (never an extreme, not counted, not summed); infinities are values like any other.
// The extremes of a bucket are kept in the element type, so "first smallest" and "first largest"
// mean exactly what they mean over the samples converted to 64-bit reals; where they first occur
// is kept per bucket of 256 too (except for float16, which has no room left for it), so finding
// the extremes of a range reads no samples unless a ragged end of it could hold a new one.
//
// Sums are exact for integers up to 32 bits (128-bit integers), exact sums and a 64-bit real sum of
// squares for 64-bit integers, and double-double sums (about 2^-104 relative to the magnitudes
// summed) for reals, with float16 buckets holding a plain sum of squares. The levels take at most
// 5 % of the bytes of the samples they summarise.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>

#include "travine/core/array.h"

namespace kestrion {

// What a range of samples holds, NaN left out.
struct RangeStats {
  std::int64_t count = 0;  // samples that are not NaN (infinities count)
  // Smallest and largest of them as 64-bit reals; NaN when count is 0.
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
  double sum = 0.0;             // the sum, rounded once
  double sum_of_squares = 0.0;  // the sum of squares, rounded once
  // The sum of squared deviations from the mean, from the exact or double-double sums (so without
  // the cancellation of sum_of_squares - sum² / count in 64-bit reals); 0 when count is 0.
  double squared_deviations = 0.0;
};

// The first smallest and the first largest sample of a range, compared as 64-bit reals.
struct RangeExtremes {
  std::int64_t min_index = -1;  // -1 when the range is empty or all NaN
  std::int64_t max_index = -1;
  double min = std::numeric_limits<double>::quiet_NaN();
  double max = std::numeric_limits<double>::quiet_NaN();
};

// A range's extremes while they are being found: what the levels have told so far, and the
// ragged ends of the range still to be read. Filled and read by SummaryLevels only.
struct PendingExtremes {
  static constexpr int NONE = -2;
  static constexpr int SAMPLE = -1;
  static constexpr int MAX_ENDS = 2;
  // Where the first smallest (or largest) value met so far lies: a sample, or a bucket of a
  // level, and the first sample of the piece of the range it was met in.
  struct Place {
    double value = 0.0;
    int level = NONE;  // NONE, SAMPLE or a level
    std::int64_t at = 0;
    std::int64_t from = 0;
  };
  Place lo, hi;
  std::int64_t ends[MAX_ENDS][2] = {};  // samples [a, b) still to read
  int end_count = 0;
};

// Progress of a build, shared with whoever watches it: samples summarised so far, and a flag
// that stops the build at its next check (every 64 Ki samples).
struct LevelBuildProgress {
  std::atomic<std::int64_t> samples_done{0};
  std::atomic<bool> cancel{false};
};

class SummaryLevels {
 public:
  static constexpr std::int64_t FIRST_BUCKET = 256;  // samples per bucket of level 0
  static constexpr std::int64_t FAN_OUT = 16;        // buckets of a level per bucket above it

  // Summarises `samples` (numeric or boolean elements, any shape and strides; read in row-major
  // order) in one pass. Returns null when `progress` asks it to stop. Throws Travine::TypeError
  // for other element types. A layout that is neither contiguous nor one-dimensional is copied
  // to a contiguous one first.
  static std::shared_ptr<const SummaryLevels> build(const Travine::Array& samples,
                                                    LevelBuildProgress* progress = nullptr);

  ~SummaryLevels();
  SummaryLevels(const SummaryLevels&) = delete;
  SummaryLevels& operator=(const SummaryLevels&) = delete;

  // The samples summarised (which the levels keep alive).
  const Travine::Array& samples() const;
  std::int64_t size() const;
  // Levels 0 .. level_count() - 1; none below 256 samples.
  int level_count() const;
  // Samples per bucket of `level` (256 * 16^level) and its number of buckets (whole ones only:
  // the samples after the last whole bucket are read when a range reaches them).
  std::int64_t bucket_size(int level) const;
  std::int64_t bucket_count(int level) const;
  // Bytes held by the levels.
  std::size_t memory_bytes() const;

  // Samples [begin, end), clipped to the channel.
  RangeStats stats(std::int64_t begin, std::int64_t end) const;
  RangeExtremes extremes(std::int64_t begin, std::int64_t end) const;
  // The same in two steps: start_extremes answers what the levels can and starts fetching the
  // samples of the range's ragged ends that could still hold an extreme; finish_extremes reads
  // them. Starting the next ranges in between overlaps their waits for memory.
  void start_extremes(std::int64_t begin, std::int64_t end, PendingExtremes& pending) const;
  RangeExtremes finish_extremes(PendingExtremes& pending) const;
  // Starts fetching the first and last sample of [begin, end), which drawing reads beside the
  // range's extremes, so that the waits for memory of the next ranges overlap this one's work.
  void prefetch(std::int64_t begin, std::int64_t end) const;
  // Sample k as a 64-bit real, converted as the drawing converts it; the element itself is
  // samples().value_at(k).
  double value_at(std::int64_t k) const;
  // The same for several samples (each index inside the channel).
  void values_at(std::span<const std::int64_t> indices, double* out) const;

  class Impl;

 private:
  explicit SummaryLevels(std::unique_ptr<const Impl> impl);
  std::unique_ptr<const Impl> impl_;
};

}  // namespace kestrion
