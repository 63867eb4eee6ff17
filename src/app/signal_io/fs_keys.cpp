/*
 * Recognises parameter names that state a sampling frequency or period and turns their values into
 * hertz. Keys are normalized and matched against the fixed lists, and values pass through
 * _numeric_scalar, so whatever comes out is finite and above zero. The map overloads of
 * _fs_from_mapping share one template, which gives structs and tables of arrays the same
 * precedence.
 */
#include "app/signal_io/fs_keys.h"

#include <algorithm>
#include <cmath>

#include "travine/core/ascii_case.h"

namespace kestrion {

namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

template <std::size_t N>
std::optional<std::size_t> key_index(const std::array<std::string_view, N>& keys,
                                     std::string_view key) {
  const auto it = std::find(keys.begin(), keys.end(), key);
  if (it == keys.end()) return std::nullopt;
  return static_cast<std::size_t>(it - keys.begin());
}

// NaN, infinities, zero and negatives all become absent here; the other functions rely on this and
// do not test again.
std::optional<double> usable(double x) {
  if (std::isfinite(x) && x > 0) return x;
  return std::nullopt;
}

// The frequency of a period, when it is a usable number itself.
std::optional<double> reciprocal(double period) { return usable(1.0 / period); }

template <typename Map>
std::optional<double> fs_from_entries(const Map& entries) {
  using Entry = typename Map::value_type::second_type;
  // One slot for each known key, so precedence follows the lists and not the order of the map.
  // With sample_rate = 500 stored before fs = 1000, fs lands in slot 0 and 1000 is returned.
  std::array<const Entry*, _FS_KEYS.size()> fs_values{};
  std::array<const Entry*, _DT_KEYS.size()> dt_values{};
  for (const auto& [key, value] : entries) {
    const std::string normalized = _normalize_param_key(key);
    if (const auto i = key_index(_FS_KEYS, normalized)) {
      fs_values[*i] = &value;
    } else if (const auto j = key_index(_DT_KEYS, normalized)) {
      dt_values[*j] = &value;
    }
  }
  for (const Entry* value : fs_values) {
    if (value == nullptr) continue;
    // An unusable value does not end the search: fs = 0 with fs_hz = 250 gives 250.
    if (const auto fs = _numeric_scalar(*value)) return fs;
  }
  for (const Entry* value : dt_values) {
    if (value == nullptr) continue;
    if (const auto dt = _numeric_scalar(*value)) {
      // A dt of 0.001 gives 1000. The reciprocal needs its own test, since a tiny period such as
      // 1e-310 is usable itself but its reciprocal overflows to infinity.
      if (const auto fs = reciprocal(*dt)) return fs;
    }
  }
  return std::nullopt;
}

}  // namespace

// The key " Data\Sampling-Rate/ " is trimmed, becomes "Data/Sampling-Rate", is cut to
// "Sampling-Rate" and ends as "sampling_rate".
std::string _normalize_param_key(std::string_view key) {
  while (!key.empty() && is_space(key.front())) key.remove_prefix(1);
  while (!key.empty() && is_space(key.back())) key.remove_suffix(1);
  std::string text(key);
  std::replace(text.begin(), text.end(), '\\', '/');
  while (!text.empty() && text.back() == '/') text.pop_back();
  // Relies on trailing slashes being gone; otherwise "g/fs/" would be cut to an empty name.
  if (const auto slash = text.rfind('/'); slash != std::string::npos) text.erase(0, slash + 1);
  text = Travine::ascii_lower(text);
  for (char& c : text) {
    if (c == '-' || c == ' ') c = '_';
  }
  return text;
}

bool _is_timestamp_name(std::string_view name) {
  const std::string normalized = _normalize_param_key(name);
  if (key_index(_TIMESTAMP_KEYS, normalized)) return true;
  const auto dot = normalized.rfind('.');
  return dot != std::string::npos &&
         key_index(_TIMESTAMP_KEYS, std::string_view(normalized).substr(dot + 1)).has_value();
}

std::optional<double> _numeric_scalar(const Travine::Value& value) {
  switch (value.kind()) {
    case Travine::Value::Kind::Int:
      return usable(static_cast<double>(value.as_int()));
    case Travine::Value::Kind::UInt:
      return usable(static_cast<double>(value.as_uint()));
    case Travine::Value::Kind::Real:
      return usable(value.as_real());
    case Travine::Value::Kind::Array:
      return _numeric_scalar(value.as_array());
    default:
      return std::nullopt;
  }
}

std::optional<double> _numeric_scalar(const Travine::Array& value) {
  // Also keeps element 0 below valid when the array is empty.
  if (value.size() != 1) return std::nullopt;
  const Travine::DType dtype = value.dtype();
  if (dtype.is_integer() || dtype.is_real()) return usable(value.real_at(0));
  // Goes back through the Value overload, so a number wrapped in nested one-element arrays is
  // still found.
  if (dtype.is_object()) return _numeric_scalar(value.at<Travine::Value>(0));
  return std::nullopt;
}

std::optional<double> _fs_from_mapping(const Travine::ValueMap& entries) {
  return fs_from_entries(entries);
}

std::optional<double> _fs_from_mapping(const Travine::OrderedMap<Travine::Array>& entries) {
  return fs_from_entries(entries);
}

std::optional<double> _fs_from_mapping(const Travine::Value& value) {
  if (!value.is_map()) return std::nullopt;
  return fs_from_entries(value.as_map());
}

}  // namespace kestrion
