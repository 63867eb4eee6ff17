/*
 * Converts a run of array elements to doubles for plotting. Both public functions validate the
 * element type and range first; then the dtype visitor selects the C++ type and a row-major walk
 * passes the elements through as_double into the output.
 */
#include "app/signal_io/channel_samples.h"

#include <complex>
#include <string>
#include <type_traits>

#include "app/signal_io/row_major_walk.h"
#include "travine/core/errors.h"

namespace kestrion {

namespace {

// Decided at compile time, so as_double is not instantiated for element types it cannot convert.
template <typename T>
constexpr bool is_plottable_element =
    std::is_arithmetic_v<T> || std::is_same_v<T, Travine::Float16> ||
    std::is_same_v<T, std::complex<float>> || std::is_same_v<T, std::complex<double>>;

template <typename T>
double as_double(const T& x) {
  if constexpr (std::is_same_v<T, std::complex<float>> || std::is_same_v<T, std::complex<double>>) {
    // Complex samples become their magnitude: 3+4i gives 5.
    return static_cast<double>(std::abs(x));
  } else if constexpr (std::is_same_v<T, Travine::Float16>) {
    return static_cast<double>(x.to_float());
  } else {
    return static_cast<double>(x);  // bool gives 0 or 1
  }
}

void check_request(const Travine::Array& samples, std::int64_t start, std::int64_t count) {
  const Travine::DType dtype = samples.dtype();
  if (!dtype.is_numeric() && !dtype.is_bool()) {
    throw Travine::TypeError("samples of " + dtype.name() + " cannot be plotted as numbers");
  }
  // Subtracting instead of adding start and count avoids overflow. With 10 samples, start 8 and
  // count 3 fail because 3 > 2, while start 10 and count 0 pass as an empty run.
  if (start < 0 || count < 0 || start > samples.size() || count > samples.size() - start) {
    throw Travine::InvalidValueError("samples from " + std::to_string(start) + ", " +
                                     std::to_string(count) + " of them, are out of range for " +
                                     std::to_string(samples.size()) + " samples");
  }
}

}  // namespace

// The caller must provide room for count doubles at out.
void copy_samples_as_double(const Travine::Array& samples, std::int64_t start, std::int64_t count,
                            double* out) {
  check_request(samples, start, count);
  Travine::visit_dtype(samples.dtype(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (is_plottable_element<T>) {
      double* dst = out;
      detail::walk_row_major<T>(samples, start, count, [&dst](const T& x) {
        *dst++ = as_double(x);
        return true;
      });
    }
  });
}

std::vector<double> samples_as_double(const Travine::Array& samples, std::int64_t start,
                                      std::optional<std::int64_t> count) {
  // Without a count, the run extends to the last sample. A start of 12 in 10 samples gives -2,
  // which check_request rejects before the cast to size_t could turn it into a huge size.
  const std::int64_t n = count.value_or(samples.size() - start);
  check_request(samples, start, n);
  std::vector<double> out(static_cast<std::size_t>(n));
  copy_samples_as_double(samples, start, n, out.data());
  return out;
}

}  // namespace kestrion
