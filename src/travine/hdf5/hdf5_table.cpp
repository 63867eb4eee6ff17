/*
 * Turns the "variables" layout of an HDF5 file back into a table record. A read opens the file,
 * maps each member's original name to its open object, takes the column order from
 * "variable_names", decodes the chosen members one by one into arrays, then gathers the metadata
 * and optionally registers the vectors. Opening and reading are separate steps, so a file already
 * open can go through the same code. Listing the names follows a shorter path that decodes no
 * variable.
 */
#include "travine/hdf5/hdf5_table.h"

#include <algorithm>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/hdf5/h5_as_str.h"
#include "travine/hdf5/h5_attrs.h"
#include "travine/hdf5/h5_attrs_internal.h"
#include "travine/hdf5/h5_read.h"
#include "travine/hdf5/hdf5_paths.h"
#include "travine/hdf5/hdf5_paths_internal.h"
#include "travine/hdf5/hdf5_table_internal.h"
#include "travine/registry/data_vectors.h"

namespace Travine {

namespace {

const char* const MISSING_VARIABLES =
    "Unrecognized HDF5 layout: missing /variables group (expected a file written by "
    "write_parquet_to_hdf5 / parquet_to_hdf5).";

// H5Literate is C code, so no exception may pass through it: a failed allocation becomes -1, which
// stops the iteration and makes H5Literate itself return a failure.
herr_t collect_link(hid_t, const char* name, const H5L_info_t*, void* data) {
  try {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
  } catch (...) {
    return -1;
  }
  return 0;
}

std::string text_attr(const ValueMap& attrs, const char* key) {
  const Value* v = attrs.find(key);
  return v == nullptr ? std::string() : _h5_as_str(*v);
}

// The decoded texts of the root dataset "variable_names", or nullopt without it.
std::optional<std::vector<std::string>> stored_variable_names(hid_t file) {
  if (!h5::has_link(file, "variable_names")) return std::nullopt;
  const h5::Dataset ds(
      h5::check_id(H5Dopen2(file, "variable_names", H5P_DEFAULT), "unable to open dataset"));
  const Value raw = h5::read_raw(ds.get());
  std::vector<std::string> names;
  // An empty list here still counts as stored: callers fall back to the member names only on
  // nullopt.
  if (!raw.is_array()) return names;
  const Array& a = raw.as_array();
  for (std::int64_t k = 0; k < a.size(); ++k) names.push_back(_h5_as_str(a.value_at(k)));
  return names;
}

bool is_integer_type(hid_t dataset) {
  const h5::Datatype t(h5::check_id(H5Dget_type(dataset), "unable to get datatype"));
  return H5Tget_class(t.get()) == H5T_INTEGER;
}

}  // namespace

OrderedMap<h5::Object> _hdf5_variable_datasets(hid_t file) {
  h5::ErrorSilencer quiet;
  if (!h5::has_link(file, "variables")) throw InvalidValueError(MISSING_VARIABLES);
  const h5::Object group = h5::open_object(file, "variables");
  if (h5::id_type(group.get()) != H5I_GROUP) throw InvalidValueError(MISSING_VARIABLES);
  // The names are gathered first and the objects opened afterwards, in increasing name order. That
  // is not the table order, which is why the callers prefer "variable_names".
  std::vector<std::string> members;
  h5::check(H5Literate(group.get(), H5_INDEX_NAME, H5_ITER_INC, nullptr, collect_link, &members),
            "unable to iterate group members");
  OrderedMap<h5::Object> out;
  for (const auto& member : members) {
    h5::Object obj = h5::open_object(group.get(), member);
    const ValueMap attrs = _read_h5_attrs(obj.get());
    const Value* original = attrs.find("original_name");
    out.insert_or_assign(original != nullptr ? _h5_as_str(*original) : member, std::move(obj));
  }
  return out;
}

Array _restore_h5_array(hid_t dataset) {
  h5::ErrorSilencer quiet;
  // A struct is written as a group and so can be among the members; it has no single array to
  // return and is refused here.
  if (h5::id_type(dataset) != H5I_DATASET) {
    throw TypeError("Cannot read " + quoted_form(h5::object_name(dataset)) +
                    " as a vector: it is not a dataset");
  }
  const ValueMap attrs = _read_h5_attrs(dataset);
  const std::string kind = text_attr(attrs, "kind");
  // The prefix test accepts forms with a unit, such as "datetime64[ns]". The units text counts
  // only on an integer dataset, so a real-valued one with the same units is not turned into time
  // stamps.
  if (kind.rfind("datetime64", 0) == 0 ||
      (text_attr(attrs, "units") == "ns since 1970-01-01" && is_integer_type(dataset))) {
    const Value ints = h5::read_as_int64(dataset);
    if (!ints.is_array()) return Array(DTypeKind::Datetime64, Shape{0});
    const Array& a = ints.as_array();
    return Array(DTypeKind::Datetime64, a.shape(), a.strides(), a.offset(), a.storage());
  }
  const Value raw = h5::read_raw(dataset);
  if (!raw.is_array()) return Array(DTypeKind::Float64, Shape{0});  // an empty (null) dataspace
  const Array& a = raw.as_array();
  const DType dt = a.dtype();
  if (kind == "string" || dt.is_text() || dt.is_bytes() || dt.is_object()) {
    // Elements are decoded one at a time into a plain list, so a 2 by 3 dataset of texts comes
    // back as 6 elements in one dimension.
    std::vector<Value> texts;
    texts.reserve(static_cast<std::size_t>(a.size()));
    for (std::int64_t k = 0; k < a.size(); ++k) texts.emplace_back(_h5_as_str(a.value_at(k)));
    return Array::from_values(std::move(texts));
  }
  return a;
}

ParquetDataFile read_hdf5_file(const std::filesystem::path& path,
                               const std::optional<std::vector<std::string>>& columns,
                               const std::optional<std::string>& store_key, bool register_vectors) {
  h5::ErrorSilencer quiet;
  std::filesystem::path p;
  const h5::File file = _open_hdf5_path(path, &p);
  return _read_hdf5_table_of(file, p, columns, store_key, register_vectors);
}

ParquetDataFile _read_hdf5_table_of(const h5::File& file, const std::filesystem::path& p,
                                    const std::optional<std::vector<std::string>>& columns,
                                    const std::optional<std::string>& store_key,
                                    bool register_vectors) {
  h5::ErrorSilencer quiet;
  const OrderedMap<h5::Object> datasets = _hdf5_variable_datasets(file.get());
  const std::vector<std::string> all_names =
      stored_variable_names(file.get()).value_or(datasets.keys());

  std::vector<std::string> names = all_names;
  // nullopt selects every listed variable, while an empty list selects none. Requests are checked
  // against the members and not against "variable_names", so an unlisted member can still be asked
  // for, and all absent names go into one error before any variable is read.
  if (columns) {
    std::vector<std::string> missing;
    for (const auto& c : *columns) {
      if (!datasets.contains(c)) missing.push_back(c);
    }
    if (!missing.empty()) {
      throw MissingKeyError("Requested columns not in HDF5 file: " + list_form(missing) +
                            ". Available: " + list_form(all_names));
    }
    names = *columns;
  }

  ParquetDataFile out;
  out.path = p;
  ValueMap dtypes;
  for (const auto& name : names) {
    const h5::Object* obj = datasets.find(name);
    if (obj == nullptr) {
      throw MissingKeyError("Variable " + quoted_form(name) +
                            " is listed in variable_names but has no dataset under /variables");
    }
    Array vector = _restore_h5_array(obj->get());
    // The type name has to be taken before the array is moved into the record.
    dtypes.insert_or_assign(name, vector.dtype().name());
    out.variables.insert_or_assign(name, std::move(vector));
  }
  out.variable_names = names;

  // The row count is taken from the first variable; a record without variables gets 0.
  out.meta.insert_or_assign(
      "n_rows", out.variables.empty() ? std::int64_t{0} : out.variables.front().second.size());
  out.meta.insert_or_assign("n_columns", static_cast<std::int64_t>(names.size()));
  out.meta.insert_or_assign("dtypes", std::move(dtypes));
  out.meta.insert_or_assign("source_format", "hdf5");
  const ValueMap root = _read_h5_attrs(file.get());
  // These are copied after the reader's own entries, so a stored value wins: a file written from
  // CSV ends with "source_format" "csv" in place of "hdf5". An absent attribute leaves the entry
  // as it was.
  for (const char* key :
       {"description", "source_path", "source_name", "n_samples", "n_variables", "source_format"}) {
    const Value* v = root.find(key);
    if (v == nullptr) continue;
    out.meta.insert_or_assign(key, v->kind() == Value::Kind::Bytes ? Value(_h5_as_str(*v)) : *v);
  }

  if (register_vectors) register_data_vectors(_store_key(p, store_key), out.variables);
  return out;
}

std::vector<std::string> list_hdf5_variables(const std::filesystem::path& path) {
  h5::ErrorSilencer quiet;
  const h5::File file = _open_hdf5_path(path);
  // With a stored list the group "variables" is not looked at; without one it must exist, or the
  // call fails.
  if (auto names = stored_variable_names(file.get())) return *names;
  return _hdf5_variable_datasets(file.get()).keys();
}

std::vector<ParquetDataFile> load_hdf5_files(const std::filesystem::path& source,
                                             const std::string& pattern, bool recursive,
                                             const std::optional<std::vector<std::string>>& columns,
                                             bool register_vectors) {
  const std::vector<std::filesystem::path> paths = _iter_hdf5_paths(source, pattern, recursive);
  if (paths.empty()) {
    throw FileNotFoundError("No HDF5 files matching " + quoted_form(pattern) + " under " +
                            source.string());
  }
  std::vector<ParquetDataFile> out;
  out.reserve(paths.size());
  // No store key is passed, so each file falls back to its stem. The first file that fails ends
  // the load with its exception.
  for (const auto& p : paths)
    out.push_back(read_hdf5_file(p, columns, std::nullopt, register_vectors));
  return out;
}

}  // namespace Travine
