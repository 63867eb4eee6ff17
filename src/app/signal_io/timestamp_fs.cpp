#include "app/signal_io/timestamp_fs.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "app/signal_io/fs_keys.h"
#include "app/signal_io/row_major_walk.h"
#include "travine/core/datetime_text.h"

namespace kestrion {

namespace {

using Travine::Array;
using Travine::Datetime64;
using Travine::Value;

constexpr double NS_PER_SECOND = 1e9;
constexpr std::size_t UNIT_SAMPLE = 64;

// Seconds = value * multiplier / divisor (dividing keeps 1e12 ms exactly 1e9 s).
struct TimeUnit {
  double multiplier = 1.0;
  double divisor = 1.0;
  double seconds(double x) const { return x * multiplier / divisor; }
};

// The unit of numeric stamps from the median magnitude of (up to 64) finite values.
TimeUnit unit_from_head(std::vector<double> head) {
  if (head.empty()) return {};
  for (double& x : head) x = std::abs(x);
  const std::size_t mid = head.size() / 2;
  std::nth_element(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(mid), head.end());
  double m = head[mid];
  if (head.size() % 2 == 0) {
    const double below =
        *std::max_element(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(mid));
    m = (below + m) / 2;
  }
  if (m >= 1e17) return {1.0, 1e9};
  if (m >= 1e14) return {1.0, 1e6};
  if (m >= 1e11) return {1.0, 1e3};
  if (m >= 20'000 && m < 3'000'000) return {86'400.0, 1.0};
  return {};
}

// The array a time-stamp value stands for: a one-element object array stands for its element.
// Absent when there are fewer than 2 elements.
std::optional<Array> stamp_array(const Value& value, bool unwrap = true);

std::optional<Array> stamp_array(const Array& array, bool unwrap) {
  if (unwrap && array.dtype().is_object() && array.size() == 1) {
    return stamp_array(array.at<Value>(0), false);
  }
  if (array.size() < 2) return std::nullopt;
  return array;
}

std::optional<Array> stamp_array(const Value& value, bool unwrap) {
  if (value.is_array()) return stamp_array(value.as_array(), unwrap);
  if (value.is_sequence()) return stamp_array(Array::from_values(value.as_sequence()), unwrap);
  return std::nullopt;
}

template <typename T>
constexpr bool is_real_convertible =
    std::is_integral_v<T> || std::is_floating_point_v<T> || std::is_same_v<T, Travine::Float16> ||
    std::is_same_v<T, std::complex<float>> || std::is_same_v<T, std::complex<double>>;

template <typename T>
double real_of(const T& x) {
  if constexpr (std::is_same_v<T, std::complex<float>> || std::is_same_v<T, std::complex<double>>) {
    return static_cast<double>(x.real());
  } else if constexpr (std::is_same_v<T, Travine::Float16>) {
    return static_cast<double>(x.to_float());
  } else {
    return static_cast<double>(x);
  }
}

// Calls fn(double) for each element of a numeric array in row-major order until fn returns false.
template <typename Fn>
void walk_reals(const Array& a, Fn&& fn) {
  Travine::visit_dtype(a.dtype(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (is_real_convertible<T> && !std::is_same_v<T, bool>) {
      detail::walk_row_major<T>(a, [&](const T& x) { return fn(real_of(x)); });
    }
  });
}

// The unit of a numeric array, reading no more than its first 64 finite values.
TimeUnit unit_of(const Array& reals) {
  std::vector<double> head;
  walk_reals(reals, [&](double x) {
    if (std::isfinite(x)) head.push_back(x);
    return head.size() < UNIT_SAMPLE;
  });
  return unit_from_head(std::move(head));
}

std::optional<double> usable_fs(double fs) {
  if (std::isfinite(fs) && fs > 0) return fs;
  return std::nullopt;
}

// 1 / the first finite positive spacing between successive finite seconds values. The spacing
// is taken in the stamps' own unit (exactly, for integers) and then converted, so 1 ms between
// stamps near 1.7e12 ms or 1e6 ns between stamps near 1.7e18 ns is exactly 1000 Hz rather than
// the difference of two rounded seconds values.
std::optional<double> fs_from_numeric(const Array& stamps) {
  const TimeUnit unit = unit_of(stamps);
  const auto fs_of_spacing = [&](double d) {
    return usable_fs(unit.divisor / (d * unit.multiplier));
  };
  std::optional<double> fs;
  Travine::visit_dtype(stamps.dtype(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
      std::optional<T> previous;
      detail::walk_row_major<T>(stamps, [&](T x) {
        if (previous && x > *previous) {
          // Modulo 2^64 the difference is exact, and it is positive here.
          const auto d = static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(*previous);
          fs = fs_of_spacing(static_cast<double>(d));
          return false;
        }
        previous = x;
        return true;
      });
    } else if constexpr (is_real_convertible<T>) {
      std::optional<double> previous;
      detail::walk_row_major<T>(stamps, [&](const T& element) {
        const double x = real_of(element);
        if (!std::isfinite(unit.seconds(x))) return true;
        if (previous) {
          const double d = x - *previous;
          if (std::isfinite(d) && d > 0) {
            fs = fs_of_spacing(d);
            return false;
          }
        }
        previous = x;
        return true;
      });
    }
  });
  return fs;
}

// 1e9 / the first positive spacing of successive date-times in nanoseconds; "not a time"
// elements are passed over.
template <typename Walk>
std::optional<double> fs_from_ns(Walk&& walk) {
  std::optional<std::int64_t> previous;
  std::optional<double> fs;
  walk([&](std::int64_t ns) {
    if (ns == Datetime64::NAT) return true;
    if (previous && ns > *previous) {
      // The difference of two int64 values fits an unsigned 64-bit integer.
      const auto d = static_cast<std::uint64_t>(ns) - static_cast<std::uint64_t>(*previous);
      fs = usable_fs(NS_PER_SECOND / static_cast<double>(d));
      return false;
    }
    previous = ns;
    return true;
  });
  return fs;
}

bool is_missing(const Value& v) {
  return v.is_absent() || (v.is_real() && std::isnan(v.as_real()));
}

// Every element of an object array as nanoseconds since the epoch, or absent when one does not
// convert. Texts must all name their zone or all leave it out; missing cells become "not a time".
std::optional<std::vector<std::int64_t>> objects_to_ns(const Array& objects) {
  std::vector<std::int64_t> out;
  out.reserve(static_cast<std::size_t>(objects.size()));
  std::optional<bool> texts_have_zone;
  bool ok = true;
  detail::walk_row_major<Value>(objects, [&](const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Timestamp:
        out.push_back(v.as_timestamp().ns);
        return true;
      case Value::Kind::Int:
        out.push_back(v.as_int());
        return true;
      case Value::Kind::Text: {
        const auto parsed = Travine::parse_iso8601_datetime(v.as_text());
        if (!parsed) break;
        if (!texts_have_zone) texts_have_zone = parsed->has_zone;
        if (*texts_have_zone != parsed->has_zone) break;
        out.push_back(parsed->ns);
        return true;
      }
      default:
        if (is_missing(v)) {
          out.push_back(Datetime64::NAT);
          return true;
        }
        break;
    }
    ok = false;
    return false;
  });
  if (!ok) return std::nullopt;
  return out;
}

double text_as_real(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double x = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nan("");
  return x;
}

// Every element of an object array as a real number; what is not a number becomes NaN.
Array objects_to_reals(const Array& objects) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(objects.size()));
  detail::walk_row_major<Value>(objects, [&](const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Int:
        out.push_back(static_cast<double>(v.as_int()));
        break;
      case Value::Kind::UInt:
        out.push_back(static_cast<double>(v.as_uint()));
        break;
      case Value::Kind::Real:
        out.push_back(v.as_real());
        break;
      case Value::Kind::Text:
        out.push_back(text_as_real(v.as_text()));
        break;
      case Value::Kind::Timestamp:
        out.push_back(static_cast<double>(v.as_timestamp().ns));
        break;
      default:
        out.push_back(std::nan(""));
        break;
    }
    return true;
  });
  return Array::from_vector(std::move(out));
}

std::vector<double> finite_only(std::vector<double> values) {
  values.erase(
      std::remove_if(values.begin(), values.end(), [](double x) { return !std::isfinite(x); }),
      values.end());
  return values;
}

std::vector<double> reals_of(const Array& numeric) {
  std::vector<double> out;
  out.reserve(static_cast<std::size_t>(numeric.size()));
  walk_reals(numeric, [&](double x) {
    out.push_back(x);
    return true;
  });
  return out;
}

template <typename Map>
std::optional<double> fs_from_first_timestamp_entry(const Map& entries) {
  for (const auto& [key, value] : entries) {
    if (_is_timestamp_name(key)) return _fs_from_timestamp_array(value);
  }
  return std::nullopt;
}

}  // namespace

std::vector<double> _scale_numeric_timestamps(std::vector<double> values) {
  std::vector<double> head;
  for (const double x : values) {
    if (head.size() == UNIT_SAMPLE) break;
    if (std::isfinite(x)) head.push_back(x);
  }
  if (head.empty()) return values;
  const TimeUnit unit = unit_from_head(std::move(head));
  for (double& x : values) x = unit.seconds(x);
  return values;
}

std::optional<std::vector<double>> _timestamp_to_seconds(const Array& value) {
  const auto stamps = stamp_array(value, true);
  if (!stamps) return std::nullopt;
  const Travine::DType dtype = stamps->dtype();
  std::vector<double> seconds;
  if (dtype.is_datetime()) {
    seconds.reserve(static_cast<std::size_t>(stamps->size()));
    detail::walk_row_major<Datetime64>(*stamps, [&](Datetime64 t) {
      seconds.push_back(t.ns == Datetime64::NAT ? std::nan("")
                                                : static_cast<double>(t.ns) / NS_PER_SECOND);
      return true;
    });
  } else if (dtype.is_object()) {
    if (const auto ns = objects_to_ns(*stamps)) {
      seconds.reserve(ns->size());
      for (const std::int64_t t : *ns) {
        seconds.push_back(t == Datetime64::NAT ? std::nan("")
                                               : static_cast<double>(t) / NS_PER_SECOND);
      }
    } else {
      seconds = _scale_numeric_timestamps(reals_of(objects_to_reals(*stamps)));
    }
  } else if (dtype.is_numeric()) {
    seconds = _scale_numeric_timestamps(reals_of(*stamps));
  } else {
    return std::nullopt;
  }
  seconds = finite_only(std::move(seconds));
  if (seconds.size() < 2) return std::nullopt;
  return seconds;
}

std::optional<std::vector<double>> _timestamp_to_seconds(const Value& value) {
  if (value.is_array()) return _timestamp_to_seconds(value.as_array());
  if (value.is_sequence()) return _timestamp_to_seconds(Array::from_values(value.as_sequence()));
  return std::nullopt;
}

std::optional<double> _fs_from_timestamp_array(const Array& value) {
  const auto stamps = stamp_array(value, true);
  if (!stamps) return std::nullopt;
  const Travine::DType dtype = stamps->dtype();
  if (dtype.is_datetime()) {
    return fs_from_ns([&](auto&& fn) {
      detail::walk_row_major<Datetime64>(*stamps, [&](Datetime64 t) { return fn(t.ns); });
    });
  }
  if (dtype.is_object()) {
    if (const auto ns = objects_to_ns(*stamps)) {
      // Seconds made from these nanoseconds would show no positive spacing either.
      return fs_from_ns([&](auto&& fn) {
        for (const std::int64_t t : *ns) {
          if (!fn(t)) return;
        }
      });
    }
    return fs_from_numeric(objects_to_reals(*stamps));
  }
  if (dtype.is_numeric()) return fs_from_numeric(*stamps);
  return std::nullopt;
}

std::optional<double> _fs_from_timestamp_array(const Value& value) {
  if (value.is_array()) return _fs_from_timestamp_array(value.as_array());
  if (value.is_sequence()) return _fs_from_timestamp_array(Array::from_values(value.as_sequence()));
  return std::nullopt;
}

std::optional<double> _fs_from_timestamp_mapping(const Travine::ValueMap& entries) {
  return fs_from_first_timestamp_entry(entries);
}

std::optional<double> _fs_from_timestamp_mapping(const Travine::OrderedMap<Array>& entries) {
  return fs_from_first_timestamp_entry(entries);
}

std::optional<double> _fs_from_timestamp_mapping(const Value& value) {
  if (!value.is_map()) return std::nullopt;
  return fs_from_first_timestamp_entry(value.as_map());
}

}  // namespace kestrion
