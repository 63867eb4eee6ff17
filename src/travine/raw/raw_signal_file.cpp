/*
 * Reads a headerless sample file into a record and derives its timing from the sampling frequency.
 * The reader checks the path, the rate, the sample type and the file size in that order, then maps
 * or reads the bytes, wraps them as an array, fills `meta` and, if asked, registers the vectors.
 * dt, T and time are computed from `fs` and the signal on each call, so a later change to `fs`
 * shows in them but not in `meta`.
 */
#include "travine/raw/raw_signal_file.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>

#include "travine/core/array_stats.h"
#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/files/whole_file.h"
#include "travine/registry/data_vectors.h"

namespace Travine {

namespace {

std::string trim_lower(std::string_view text) {
  // isspace is undefined for negative values, which a plain char above 127 can have, hence the
  // cast.
  const auto is_space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return ascii_lower(text);
}

// Reverses the bytes of each T in place on a big-endian machine, so the file bytes 34 12 become 12
// 34 there; on other machines it does nothing. `data` must hold count * sizeof(T) bytes.
template <typename T>
void to_native_order(std::byte* data, std::size_t count) {
  if constexpr (std::endian::native == std::endian::big) {
    for (std::size_t i = 0; i < count; ++i) {
      std::byte* p = data + i * sizeof(T);
      std::reverse(p, p + sizeof(T));
    }
  } else {
    (void)data;
    (void)count;
  }
}

}  // namespace

// The reader refuses a zero rate, but a default-built record has fs 0.0, so the guard matters for
// records made by hand.
double RawSignalFile::dt() const {
  if (fs == 0.0) throw DivisionByZeroError("Sampling frequency fs must be non-zero.");
  return 1.0 / fs;
}

// Fails like dt() when fs is zero, even for a signal without samples.
double RawSignalFile::T() const { return static_cast<double>(n_samples()) * dt(); }

Array RawSignalFile::time() const {
  const double step = dt();
  std::vector<double> t(static_cast<std::size_t>(n_samples()));
  // Each point is a product rather than a running sum, so rounding errors do not add up along the
  // signal. With fs = 4 the points are 0, 0.25, 0.5 and so on.
  for (std::size_t k = 0; k < t.size(); ++k) t[k] = static_cast<double>(k) * step;
  return Array::from_vector(std::move(t));
}

Value RawSignalFile::get(const std::string& name) const {
  const std::string lower = ascii_lower(name);
  if (lower == "x" || lower == "data" || lower == "signal") return signal;
  if (lower == "fs") return fs;
  if (lower == "dt") return dt();
  // The one name compared in its exact case: "T" is the duration, while "t" ends in the error
  // below.
  if (name == "T") return T();
  if (lower == "time") return time();
  if (lower == "type" || lower == "dtype_name" || lower == "dtype") return dtype_name;
  throw MissingKeyError("Unknown raw-signal field " + quoted_form(name) +
                        ". Available: signal, fs, dt, T, time, dtype");
}

std::pair<DType, std::string> _normalize_raw_signal_dtype(const RawSampleType& dtype) {
  // An element type must already be one of the two storage types; any other is refused, not
  // converted.
  if (const DType* dt = std::get_if<DType>(&dtype.arg())) {
    if (dt->kind() == DTypeKind::Int16) return {*dt, "int16"};
    if (dt->kind() == DTypeKind::Float32) return {*dt, "float32"};
    throw InvalidValueError("Unsupported canonical dtype name: " + dt->name());
  }
  const std::string& text = std::get<std::string>(dtype.arg());
  // Aliases are compared whole after trimming and lower-casing, so " Fixed " gives int16. The
  // error quotes the text as the caller gave it.
  const std::string key = trim_lower(text);
  static constexpr std::string_view int16_aliases[] = {"int",         "integer",     "fixed",
                                                       "fixed-point", "fixed_point", "i16",
                                                       "int16",       "np.int16",    "numpy.int16"};
  static constexpr std::string_view float32_aliases[] = {
      "float", "floating", "float-point", "floating-point", "floating_point",
      "f32",   "float32",  "np.float32",  "numpy.float32"};
  for (std::string_view alias : int16_aliases) {
    if (key == alias) return {DType(DTypeKind::Int16), "int16"};
  }
  for (std::string_view alias : float32_aliases) {
    if (key == alias) return {DType(DTypeKind::Float32), "float32"};
  }
  throw InvalidValueError("Unsupported raw-signal dtype " + quoted_form(text) +
                          ". Use int/int16 (fixed-point) or float/float32 (floating-point).");
}

RawSignalFile read_raw_signal_file(const std::filesystem::path& path, double fs,
                                   const RawSampleType& dtype, bool register_vectors,
                                   const std::optional<std::string>& store_key) {
  const std::filesystem::path p = _as_path(path);
  std::error_code ec;
  // The error_code form does not throw, so a directory or a path whose status cannot be read ends
  // in the same not-found error as a missing file.
  if (!std::filesystem::is_regular_file(p, ec)) {
    throw FileNotFoundError("Raw signal file not found: " + path_form(p));
  }
  // NaN is not positive either; an infinite rate would make every sample period zero.
  if (!(fs > 0)) throw InvalidValueError("fs must be positive, got " + number_form(fs));
  if (std::isinf(fs)) throw InvalidValueError("fs must be finite, got " + number_form(fs));
  const auto [storage_type, dtype_name] = _normalize_raw_signal_dtype(dtype);

  WholeFileReader file(p);
  const std::size_t n_bytes = file.size();
  const std::size_t itemsize = storage_type.itemsize();
  // Seven bytes of int16 leave a remainder of 1 and are refused, since a partial sample has no
  // value. An empty file passes with zero samples.
  if (n_bytes % itemsize != 0) {
    throw InvalidValueError("File size (" + std::to_string(n_bytes) +
                            " bytes) is not a multiple of " + dtype_name + " sample size (" +
                            std::to_string(itemsize) + " bytes): " + path_form(p));
  }
  const auto n_samples = static_cast<std::int64_t>(n_bytes / itemsize);
  // Samples are stored little-endian: on such a machine the file reads as it lies.
  std::shared_ptr<Storage> storage;
  // Mapping is tried only where the bytes need no swapping. If it is switched off or yields no
  // storage, the file is read into memory below.
  if (mapping_file_data() && std::endian::native == std::endian::little) storage = file.map_all();
  if (!storage) {
    storage = file.read_all();
    // The type chosen here sets the swap width, 2 or 4 bytes, and must match the storage type.
    if (storage_type.kind() == DTypeKind::Int16) {
      to_native_order<std::int16_t>(storage->mutable_data(), static_cast<std::size_t>(n_samples));
    } else {
      to_native_order<float>(storage->mutable_data(), static_cast<std::size_t>(n_samples));
    }
  }

  RawSignalFile item;
  item.path = p;
  // Strides count elements, not bytes: 1 is right for both sample sizes.
  item.signal = Array(storage_type, Shape{n_samples}, {1}, 0, std::move(storage));
  item.fs = fs;
  item.dtype_name = dtype_name;
  item.meta.insert_or_assign("n_samples", n_samples);
  item.meta.insert_or_assign("n_bytes", static_cast<std::int64_t>(n_bytes));
  item.meta.insert_or_assign("dtype", dtype_name);
  item.meta.insert_or_assign("fs", fs);
  item.meta.insert_or_assign("dt", 1.0 / fs);
  // A quotient, whereas T() multiplies by the reciprocal, so the two can differ in the last digit:
  // 49 samples at 49 Hz give 1 here and 0.9999999999999999 there.
  item.meta.insert_or_assign("T", static_cast<double>(n_samples) / fs);
  item.meta.insert_or_assign("byteorder", "little");

  // Done last, so a read that fails any check above leaves the registry as it was. The registry
  // holds arrays only, so the three numbers go in as scalar arrays.
  if (register_vectors) {
    VectorMap vectors;
    vectors.insert_or_assign("signal", item.signal);
    vectors.insert_or_assign("fs", Array::scalar(item.fs));
    vectors.insert_or_assign("dt", Array::scalar(item.dt()));
    vectors.insert_or_assign("T", Array::scalar(item.T()));
    register_data_vectors(_store_key(p, store_key), std::move(vectors));
  }
  return item;
}

// The text is built whole before it is written, so a record whose fs is zero throws from dt()
// without leaving half a summary in `out`.
void print_raw_signal_summary(const RawSignalFile& item, std::ostream& out) {
  std::string text = "File      : " + path_form(item.path) + "\n";
  text += "  dtype   : " + item.dtype_name + "\n";
  text += "  samples : " + std::to_string(item.n_samples()) + "\n";
  text += "  fs      : " + number_form(item.fs) + " Hz\n";
  text += "  dt      : " + number_form(item.dt()) + " s\n";
  text += "  T       : " + number_form(item.T()) + " s\n";
  const Array& s = item.signal;
  text += "  signal  : shape=" + shape_form(s.shape()) + ", dtype=" + s.dtype().name();
  // An empty signal has no minimum or maximum, so the range is left out.
  if ((s.dtype().is_integer() || s.dtype().is_real()) && s.size() > 0) {
    const ArrayRange r = array_range(s);
    // A NaN sample makes the whole range NaN, as a plain minimum over the samples would.
    const bool nan = r.nan_count > 0;
    text += ", min=" + (nan ? std::string("nan") : r.min) +
            ", max=" + (nan ? std::string("nan") : r.max);
  }
  text += "\n";
  out << text;
}

}  // namespace Travine
