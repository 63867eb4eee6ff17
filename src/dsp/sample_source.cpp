/*
 * Presents doubles in memory, or a range of another source, as a SampleSource whose read function
 * shifts the start it is given.
 */
#include "dsp/sample_source.h"

#include <algorithm>
#include <string>

#include "travine/core/errors.h"

namespace dsp {

SampleSource samples_of(std::span<const double> samples) {
  const double* data = samples.data();
  return {static_cast<std::int64_t>(samples.size()),
          [data](std::int64_t start, std::int64_t count, double* out) {
            std::copy_n(data + start, count, out);
          }};
}

SampleSource slice(const SampleSource& source, std::int64_t start, std::int64_t count) {
  // The last test subtracts because start + count could overflow; by then start is known to lie
  // within 0 to length.
  if (start < 0 || count < 0 || start > source.length || count > source.length - start) {
    throw Travine::InvalidValueError("samples from " + std::to_string(start) + ", " +
                                     std::to_string(count) + " of them, are out of range for " +
                                     std::to_string(source.length) + " samples");
  }
  if (start == 0 && count == source.length) return source;
  // The lambda holds its own copy of read, so the SampleSource object passed in may go away first.
  return {count, [read = source.read, start](std::int64_t first, std::int64_t n, double* out) {
            read(start + first, n, out);
          }};
}

}  // namespace dsp
