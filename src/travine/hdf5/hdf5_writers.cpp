/*
 * Writes parsed data records into HDF5 files with one common layout: descriptive root attributes,
 * a group "variables" with the encoded variables, and the root dataset "variable_names" that keeps
 * their order. Each file writer first settles the compression and the output path, then hands
 * _write_hdf5_output a callback that fills the open file. Table records share one filling routine,
 * and MATLAB values go through a recursive one that maps nested structs to nested groups. Original
 * names travel in attributes, because the dataset names may be altered to suit HDF5.
 */
#include "travine/hdf5/hdf5_writers.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/distinct_names.h"
#include "travine/hdf5/h5_encode.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_safe_name.h"
#include "travine/hdf5/h5_write.h"
#include "travine/hdf5/hdf5_output_internal.h"
#include "travine/hdf5/hdf5_writers_internal.h"
#include "travine/table/column_stack.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// The deflate level of the compression settings, or nullopt for none (absent, empty or "none" in
// any case).
std::optional<int> deflate_level(const std::optional<std::string>& compression,
                                 std::optional<int> level) {
  // Without compression the level is not looked at, so any level is accepted then. The name is
  // trimmed and lowercased before the comparison: " GZIP " with no level gives 4.
  if (!compression) return std::nullopt;
  const std::string normal = ascii_lower(ascii_trim(*compression));
  if (normal.empty() || normal == "none") return std::nullopt;
  if (normal != "gzip") {
    throw InvalidValueError("Unsupported HDF5 compression " + quoted_form(*compression) +
                            " (use 'gzip' or none)");
  }
  const int value = level.value_or(4);
  if (value < 0 || value > 9) {
    throw InvalidValueError("The gzip compression level must be 0 to 9, got " +
                            std::to_string(value));
  }
  h5::ErrorSilencer quiet;
  // H5Zfilter_avail gives 0 for an absent filter and a negative number for a failed query; both
  // are refused here, before any dataset is created with the filter.
  if (H5Zfilter_avail(H5Z_FILTER_DEFLATE) <= 0) {
    throw InvalidValueError("This HDF5 library has no deflate filter for gzip compression");
  }
  return value;
}

void fail_without_variables(bool empty, const fs::path& path) {
  if (empty) throw InvalidValueError("No variables to write from " + path_form(path));
}

void write_attributes(hid_t object, const ValueMap& attrs) {
  for (const auto& [name, value] : attrs) h5::write_attribute(object, name, value);
}

// The first root attributes of every writer.
ValueMap described(const char* description, const char* format) {
  ValueMap attrs;
  attrs.insert_or_assign("description", description);
  attrs.insert_or_assign("source_format", format);
  return attrs;
}

void add_source(ValueMap& attrs, const fs::path& source) {
  attrs.insert_or_assign("source_path", path_form(source));
  attrs.insert_or_assign("source_name", source.filename().string());
}

// Copies the extents as int64 for the attribute; a scalar has no extents and gives an array of
// length 0.
Array shape_array(const Shape& shape) {
  return Array::from_vector(std::vector<std::int64_t>(shape.begin(), shape.end()));
}

// One encoded variable: the dataset and its "original_name", "shape", "dtype_original", and
// "units" / "kind" where they apply. Compressed when it has a dimension.
void write_variable(hid_t group, const std::string& dataset_name, const std::string& original_name,
                    const Array& array, std::optional<int> deflate) {
  const PreparedH5Array prepared = _prepare_h5_array(array);
  // Filters need a chunked layout, which a scalar dataspace cannot have, so the deflate level is
  // dropped for an array without dimensions.
  h5::Dataset ds = h5::create_dataset(group, dataset_name, prepared.data,
                                      array.ndim() > 0 ? deflate : std::nullopt);
  h5::write_attribute(ds.get(), "original_name", original_name);
  h5::write_attribute(ds.get(), "shape", shape_array(array.shape()));
  write_attributes(ds.get(), prepared.attrs);
  ds.close("unable to close dataset");
}

// The group "variables" of a table: the safe names made distinct ("_2", "_3", ...), each change
// noted in `report`.
void write_table_variables(hid_t file, const std::vector<std::string>& names,
                           const std::function<Array(const std::string&)>& column,
                           std::optional<int> deflate, std::ostream* report) {
  h5::Group group = h5::create_group(file, "variables");
  DistinctNames taken;
  for (const auto& name : names) {
    const std::string safe = _safe_h5_name(name);
    // Distinctness is judged on the safe names, since two different originals can share one safe
    // form. The second then gets "_2", and its "original_name" attribute is what leads a reader
    // back to the right column.
    const std::string stored = taken.take(safe);
    report_renamed_variable(report, name, stored, safe);
    write_variable(group.get(), stored, name, column(name), deflate);
  }
  group.close("unable to close group");
}

// The root attributes of a table record (`first`, the source, "n_samples", "n_variables", then
// `last`), the group "variables" and "variable_names", into the open `file`.
template <typename Record>
void fill_table_file(hid_t file, const Record& item, ValueMap first, const ValueMap& last,
                     std::optional<int> deflate, std::ostream* report) {
  ValueMap attrs = std::move(first);
  add_source(attrs, item.path);
  attrs.insert_or_assign("n_samples", item.n_samples());
  attrs.insert_or_assign("n_variables", item.n_variables());
  // A key in `last` replaces an earlier one of the same name, so a writer's own attributes must
  // not reuse the names set above unless that is wanted.
  for (const auto& [key, value] : last) attrs.insert_or_assign(key, value);
  write_attributes(file, attrs);
  write_table_variables(
      file, item.variable_names, [&](const std::string& n) { return item.get(n); }, deflate,
      report);
  // Holds the original names in table order. The group cannot supply that order, as the table
  // reader walks it by member name.
  h5::write_text_list(file, "variable_names", item.variable_names);
}

// The file of a table record; `more` adds the writer's own root datasets after it.
template <typename Record>
void write_table_file(const Record& item, const fs::path& out, ValueMap first, const ValueMap& last,
                      std::optional<int> deflate, bool overwrite, std::ostream* report,
                      const std::function<void(hid_t)>& more = nullptr) {
  _write_hdf5_output(out, overwrite, [&](hid_t file) {
    // `first` is moved away here, so the callback is good for one run only.
    fill_table_file(file, item, std::move(first), last, deflate, report);
    if (more) more(file);
  });
}

ValueMap parquet_description() {
  return described("Data vectors converted from Apache Parquet", "parquet");
}

// The columns stacked side by side (one row per sample) when their common element type is
// numeric (integers or reals); nullopt otherwise or when they do not stack.
std::optional<Array> numeric_matrix(const std::vector<Array>& columns) {
  std::optional<Array> stacked = stack_columns(columns);
  if (!stacked || !(stacked->dtype().is_integer() || stacked->dtype().is_real()))
    return std::nullopt;
  return stacked;
}

// Element of a sequence of numbers and booleans in the sequence's common type T.
template <typename T>
T sequence_element(const Value& v) {
  if constexpr (std::is_same_v<T, std::complex<double>>) {
    return v.kind() == Value::Kind::Complex ? v.as_complex() : T(v.to_double());
  } else if constexpr (std::is_floating_point_v<T>) {
    return v.to_double();
  } else {
    // A boolean has to be handled before the integer access: {true, 3} is stored as 1, 3.
    if (v.is_bool()) return v.as_bool() ? 1 : 0;
    return v.kind() == Value::Kind::UInt ? static_cast<T>(v.as_uint()) : static_cast<T>(v.as_int());
  }
}

template <typename T>
Array sequence_of(const Sequence& seq) {
  std::vector<T> out;
  out.reserve(seq.size());
  for (const Value& v : seq) out.push_back(sequence_element<T>(v));
  return Array::from_vector(std::move(out));
}

// A sequence of numbers, booleans or texts as an array (promoted as arrays promote: bool < int <
// real < complex); nullopt for any other sequence.
std::optional<Array> sequence_array(const Sequence& seq) {
  // An empty sequence has no element to take a type from, so it becomes a real array of length 0.
  // It must be handled before the next test, which holds for an empty range and would make it a
  // text array.
  if (seq.empty()) return Array(DTypeKind::Float64, Shape{0});
  if (std::all_of(seq.begin(), seq.end(), [](const Value& v) { return v.is_text(); })) {
    std::vector<std::string> texts;
    for (const Value& v : seq) texts.push_back(v.as_text());
    return Array::from_texts(texts);
  }
  bool any_complex = false, any_real = false, any_uint = false, any_negative = false,
       all_bool = true;
  for (const Value& v : seq) {
    switch (v.kind()) {
      case Value::Kind::Bool:
        break;
      case Value::Kind::Int:
        any_negative = any_negative || v.as_int() < 0;
        break;
      case Value::Kind::UInt:
        any_uint = true;
        break;
      case Value::Kind::Real:
        any_real = true;
        break;
      case Value::Kind::Complex:
        any_complex = true;
        break;
      default:
        // Any other kind, such as a text among numbers or a nested map, ends the attempt and
        // leaves the fallback to the caller.
        return std::nullopt;
    }
    all_bool = all_bool && v.is_bool();
  }
  if (all_bool) {
    std::vector<std::uint8_t> bytes;
    for (const Value& v : seq) bytes.push_back(v.as_bool() ? 1 : 0);
    return Array::from_bool_bytes(std::move(bytes), Shape{static_cast<std::int64_t>(seq.size())});
  }
  if (any_complex) return sequence_of<std::complex<double>>(seq);
  // No 64-bit integer type holds both negative numbers and the full unsigned range, so such a mix
  // becomes real: unsigned 5 with -1 gives 5.0, -1.0, while unsigned 5 with 2 stays unsigned.
  // Integers beyond 2^53 can be rounded in the real form.
  if (any_real || (any_uint && any_negative)) return sequence_of<double>(seq);
  if (any_uint) return sequence_of<std::uint64_t>(seq);
  return sequence_of<std::int64_t>(seq);
}

// The texts are stored without the "shape" attribute that write_variable adds. The "kind" "string"
// tells the reader to decode the elements as texts whatever their stored type.
void write_string_dataset(hid_t group, const std::string& dataset_name,
                          const std::string& original_name, const Array& texts,
                          std::optional<int> deflate) {
  h5::Dataset ds =
      h5::create_dataset(group, dataset_name, texts, texts.ndim() > 0 ? deflate : std::nullopt);
  h5::write_attribute(ds.get(), "original_name", original_name);
  h5::write_attribute(ds.get(), "kind", "string");
  ds.close("unable to close dataset");
}

// Writes one value by its kind: a map as a group, a sequence that forms an array or a number as an
// encoded dataset, and texts as string datasets. The order of the tests matters, since the last
// branch takes everything left as an array or a scalar.
void write_mat_value(hid_t group, const std::string& name, const Value& value,
                     std::optional<int> deflate) {
  const std::string safe = _safe_h5_name(name);
  if (value.is_map()) {
    h5::Group sub = h5::create_group(group, safe);
    h5::write_attribute(sub.get(), "kind", "struct");
    h5::write_attribute(sub.get(), "original_name", name);
    // Each field goes through the same routine, so a struct inside a struct becomes a group inside
    // a group. An empty struct leaves a group with attributes only.
    for (const auto& [field, field_value] : value.as_map())
      write_mat_value(sub.get(), field, field_value, deflate);
    sub.close("unable to close group");
    return;
  }
  if (value.is_sequence()) {
    const Sequence& seq = value.as_sequence();
    if (std::optional<Array> array = sequence_array(seq)) {
      write_variable(group, safe, name, *array, deflate);
      return;
    }
    // Reached for a mixed or nested sequence: each element is turned into its text form, so {1,
    // "a"} is stored as two texts and the number loses its type.
    std::vector<Value> texts;
    for (const Value& v : seq) texts.emplace_back(_h5_element_text(v));
    write_string_dataset(group, safe, name, Array::from_values(std::move(texts)), deflate);
    return;
  }
  if (value.is_text() || value.kind() == Value::Kind::Bytes) {
    write_string_dataset(group, safe, name, h5::scalar_array(Value(_h5_element_text(value))),
                         std::nullopt);
    return;
  }
  // A bare number is wrapped as an array without dimensions, and write_variable then leaves out
  // the compression for it.
  write_variable(group, safe, name, value.is_array() ? value.as_array() : h5::scalar_array(value),
                 deflate);
}

}  // namespace

void _check_hdf5_compression(const std::optional<std::string>& compression,
                             std::optional<int> compression_opts) {
  // The level itself is discarded; the call is made for its exceptions, so that bad settings can
  // be refused before any work starts.
  deflate_level(compression, compression_opts);
}

fs::path write_parquet_to_hdf5(const ParquetDataFile& item, const std::optional<fs::path>& output,
                               const std::optional<std::string>& compression,
                               std::optional<int> compression_opts, bool overwrite,
                               std::ostream* report) {
  // The checks and the path come before the file is opened, so an empty record or bad settings
  // fail without touching an existing output.
  fail_without_variables(item.variable_names.empty(), item.path);
  const std::optional<int> deflate = deflate_level(compression, compression_opts);
  const fs::path out = _hdf5_output_file(item.path, output);
  write_table_file(item, out, parquet_description(), {}, deflate, overwrite, report);
  return out;
}

fs::path write_csv_to_hdf5(const CsvDataFile& item, const std::optional<fs::path>& output,
                           const std::optional<std::string>& compression,
                           std::optional<int> compression_opts, bool overwrite,
                           std::ostream* report) {
  fail_without_variables(item.variable_names.empty(), item.path);
  const std::optional<int> deflate = deflate_level(compression, compression_opts);
  const fs::path out = _hdf5_output_destination(item.path, output);
  ValueMap csv_attrs;
  csv_attrs.insert_or_assign("has_header", item.has_header);
  csv_attrs.insert_or_assign("delimiter", item.delimiter);
  write_table_file(item, out, described("Data vectors converted from a CSV table", "csv"),
                   csv_attrs, deflate, overwrite, report, [&](hid_t file) {
                     // A table without a header passes an empty list, so the write of "header" is
                     // not skipped for it.
                     h5::write_text_list(file, "header",
                                         item.header.value_or(std::vector<std::string>{}));
                     h5::write_text_list(file, "comments", item.comments);
                     std::vector<Array> columns;
                     for (const auto& name : item.variable_names) columns.push_back(item.get(name));
                     // The matrix is an addition to the single variables: with a text column among
                     // them, for instance, it is left out and the rest of the file is written as
                     // usual.
                     if (std::optional<Array> data = numeric_matrix(columns)) {
                       h5::write_dataset(file, "data", *data, deflate);
                     }
                   });
  return out;
}

fs::path write_raw_signal_to_hdf5(const RawSignalFile& item, const std::optional<fs::path>& output,
                                  const std::optional<std::string>& signal_name, bool overwrite,
                                  const std::optional<std::string>& compression,
                                  std::optional<int> compression_opts, std::ostream* /*report*/) {
  const std::optional<int> deflate = deflate_level(compression, compression_opts);
  const fs::path out = _hdf5_output_destination(item.path, output);
  const std::string name = signal_name.value_or(item.path.stem().string());
  // Both are computed before the output is opened, so an error in either leaves no half-written
  // file.
  const double dt = item.dt();
  const double total = item.T();
  _write_hdf5_output(out, overwrite, [&](hid_t file) {
    ValueMap attrs = described("Raw binary signal converted to HDF5", "raw_signal");
    add_source(attrs, item.path);
    attrs.insert_or_assign("fs", item.fs);
    attrs.insert_or_assign("dt", dt);
    attrs.insert_or_assign("T", total);
    attrs.insert_or_assign("n_samples", item.n_samples());
    attrs.insert_or_assign("dtype", item.dtype_name);
    attrs.insert_or_assign("n_variables", std::int64_t{1});
    write_attributes(file, attrs);
    h5::Group group = h5::create_group(file, "variables");
    write_variable(group.get(), _safe_h5_name(name), name, item.signal, deflate);
    group.close("unable to close group");
    // Lists the original name and not the safe one, because the table reader matches these entries
    // against "original_name".
    h5::write_text_list(file, "variable_names", {name});
    // Values already stored as root attributes are repeated as datasets, so a reader that collects
    // datasets, like the generic one, finds them too.
    h5::write_dataset(file, "fs", Array::scalar(item.fs));
    h5::write_dataset(file, "dt", Array::scalar(dt));
    h5::write_dataset(file, "T", Array::scalar(total));
    h5::write_dataset(file, "n_samples", Array::scalar(item.n_samples()));
    h5::write_dataset(file, "dtype", h5::scalar_array(Value(item.dtype_name)));
  });
  return out;
}

fs::path write_mat_to_hdf5(const MatFile& item, const std::optional<fs::path>& output,
                           const std::optional<std::string>& compression,
                           std::optional<int> compression_opts, bool overwrite,
                           std::ostream* /*report*/) {
  fail_without_variables(item.variables.empty(), item.path);
  const std::optional<int> deflate = deflate_level(compression, compression_opts);
  const fs::path out = _hdf5_output_file(item.path, output);
  _write_hdf5_output(out, overwrite, [&](hid_t file) {
    ValueMap attrs = described("Variables converted from a MATLAB .mat file", "mat");
    attrs.insert_or_assign("mat_format", item.format);
    add_source(attrs, item.path);
    attrs.insert_or_assign("n_variables", static_cast<std::int64_t>(item.n_variables()));
    write_attributes(file, attrs);
    h5::Group group = h5::create_group(file, "variables");
    for (const auto& [name, value] : item.variables)
      write_mat_value(group.get(), name, value, deflate);
    group.close("unable to close group");
    h5::write_text_list(file, "variable_names", item.variable_names());
  });
  return out;
}

void _write_parquet_record_into(hid_t file, const ParquetDataFile& item,
                                const std::optional<std::string>& compression,
                                std::optional<int> compression_opts, std::ostream* report) {
  // Opening and closing `file` stays with the caller. The checks run before the first write, so a
  // refused record leaves the file as it was. The member names "variables" and "variable_names"
  // are fixed, so a second record in the same file would clash with the first.
  fail_without_variables(item.variable_names.empty(), item.path);
  const std::optional<int> deflate = deflate_level(compression, compression_opts);
  fill_table_file(file, item, parquet_description(), {}, deflate, report);
}

void _write_mat_value_to_h5(hid_t group, const std::string& name, const Value& value,
                            const std::optional<H5Compression>& compression_kwargs) {
  const std::optional<int> deflate =
      compression_kwargs
          ? deflate_level(compression_kwargs->compression, compression_kwargs->compression_opts)
          : std::nullopt;
  // The silencer inside deflate_level ended with that call, so the writing needs its own.
  h5::ErrorSilencer quiet;
  write_mat_value(group, name, value, deflate);
}

}  // namespace Travine
