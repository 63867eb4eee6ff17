// Version 7.3 MAT-files, read through the HDF5 C library with the HDF5 readers' RAII layer,
// attribute decoding and whole-dataset reading; the MATLAB conventions are applied here.

#include <hdf5.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/memory.h"
#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"
#include "travine/hdf5/h5_as_str.h"
#include "travine/hdf5/h5_attrs.h"
#include "travine/hdf5/h5_attrs_internal.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_read.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_v73_decode.h"

namespace Travine {

namespace {

constexpr int MAX_DEPTH = 32;

// What the decoding of one file has met. A damaged file may link one group or dataset from many
// places (each path would decode it again: exponential in the depth) or back to an enclosing one
// (a cycle, decoded until the depth limit with every branch). Decoded objects are kept and reused;
// an object met again inside itself decodes as the depth limit's marker.
struct DecodeMemo {
  std::unordered_map<std::string, Value> decoded;
  std::unordered_set<std::string> open;
};
thread_local DecodeMemo* decode_memo = nullptr;

// The memo for one file's decoding, cleared when it ends.
class DecodeMemoScope {
 public:
  DecodeMemoScope() : previous_(std::exchange(decode_memo, &memo_)) {}
  ~DecodeMemoScope() { decode_memo = previous_; }
  DecodeMemoScope(const DecodeMemoScope&) = delete;
  DecodeMemoScope& operator=(const DecodeMemoScope&) = delete;

 private:
  DecodeMemo memo_;
  DecodeMemo* previous_;
};

Value decode_object(hid_t object, hid_t file, int depth);
// Deflate cannot expand data by more than about 1032 to 1; a dataset that declares more than
// that over its stored bytes (or more than this much with nothing stored) is not read.
constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;
constexpr std::uint64_t MAX_UNSTORED_BYTES = std::uint64_t{1} << 20;

// Member names of a group in ascending byte order.
std::vector<std::string> member_names(hid_t group) {
  std::vector<std::string> names;
  H5Literate(
      group, H5_INDEX_NAME, H5_ITER_INC, nullptr,
      [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
        static_cast<std::vector<std::string>*>(data)->emplace_back(name);
        return 0;
      },
      &names);
  H5Eclear2(H5E_DEFAULT);
  std::sort(names.begin(), names.end());
  return names;
}

bool is_internal_group(const std::string& name) {
  return name == "#refs#" || name == "#subsystem#";
}

// The "MATLAB_class" attribute in lower case, "" when missing or unreadable.
std::string matlab_class(hid_t object) {
  try {
    const ValueMap attrs = _read_h5_attrs(object);
    if (const Value* v = attrs.find("MATLAB_class")) return ascii_lower(_h5_as_str(*v));
  } catch (const TravineError&) {
  }
  return "";
}

// Whether a dataset's declared bytes are plausible for what the file stores.
bool plausible_size(hid_t dataset, hid_t type, hid_t space) {
  const hssize_t count = H5Sget_simple_extent_npoints(space);
  const std::size_t item = std::max<std::size_t>(H5Tget_size(type), 1);
  if (count < 0) return false;
  const auto declared = static_cast<unsigned __int128>(count) * item;
  const std::uint64_t stored = H5Dget_storage_size(dataset);
  if (stored == 0) return declared <= MAX_UNSTORED_BYTES;
  return declared <= static_cast<unsigned __int128>(stored) * MAX_INFLATE_RATIO + 4096;
}

Value decode_references(hid_t dataset, hid_t file, std::size_t count, int depth) {
  std::vector<hobj_ref_t> refs =
      allocating("A cell of object references", count * sizeof(hobj_ref_t),
                 [count] { return std::vector<hobj_ref_t>(count); });
  if (count != 0 &&
      H5Dread(dataset, H5T_STD_REF_OBJ, H5S_ALL, H5S_ALL, H5P_DEFAULT, refs.data()) < 0) {
    H5Eclear2(H5E_DEFAULT);
    return OtherValue{"reference", "unreadable object references"};
  }
  Sequence items;
  items.reserve(refs.size());
  for (const hobj_ref_t& ref : refs) {
    if (ref == 0) {
      items.emplace_back(Absent{});
      continue;
    }
    const h5::Object target(H5Rdereference2(dataset, H5P_DEFAULT, H5R_OBJECT, &ref));
    if (!target) {
      H5Eclear2(H5E_DEFAULT);
      items.emplace_back(Absent{});
      continue;
    }
    items.push_back(_decode_v73_object(target.get(), file, depth + 1));
  }
  if (items.size() == 1) return items.front();
  return items;
}

bool is_text_element(const Value& v) { return v.is_text() || v.kind() == Value::Kind::Bytes; }

// The texts of an array of stored strings (fixed width, or general values holding texts), or
// nothing when its elements are not strings.
std::optional<std::vector<std::string>> stored_texts(const Array& a) {
  const DType dt = a.dtype();
  if (!dt.is_bytes() && !dt.is_text() && !dt.is_object()) return std::nullopt;
  std::vector<std::string> texts;
  for (std::int64_t k = 0; k < a.size(); ++k) {
    const Value v = a.value_at(k);
    if (!is_text_element(v)) return std::nullopt;
    texts.push_back(_h5_as_str(v));
  }
  return texts;
}

Value decode_dataset(hid_t dataset, hid_t file, int depth) {
  const h5::Datatype type(H5Dget_type(dataset));
  const h5::Dataspace space(H5Dget_space(dataset));
  if (!type || !space) {
    H5Eclear2(H5E_DEFAULT);
    return OtherValue{"dataset", "unreadable dataset"};
  }
  if (!plausible_size(dataset, type.get(), space.get())) {
    return OtherValue{"dataset", "dataset of shape " + shape_form(h5::stored_shape(dataset)) +
                                     " declares more data than the file holds"};
  }
  if (H5Tget_class(type.get()) == H5T_REFERENCE) {
    return decode_references(
        dataset, file, static_cast<std::size_t>(H5Sget_simple_extent_npoints(space.get())), depth);
  }
  Value raw;
  try {
    raw = h5::read_raw(dataset);
  } catch (const TravineError& e) {
    return OtherValue{"dataset", std::string("unreadable dataset: ") + e.what()};
  }
  const std::string mclass = matlab_class(dataset);
  if (raw.kind() == Value::Kind::Bytes) return _h5_as_str(raw);
  if (!raw.is_array()) return raw;
  const Array& a = raw.as_array();
  if (a.ndim() == 0 && a.dtype().is_bytes()) return _h5_as_str(a.value_at(0));
  const auto texts = stored_texts(a);
  if (mclass == "char") {
    if (texts) {
      std::string all;
      for (const auto& t : *texts) all += t;
      return all;
    }
    if (a.dtype().is_integer() || a.dtype().is_real()) {
      // UTF-16 code units in stored (column) order; zeros are padding.
      std::string text;
      for (std::int64_t k = 0; k < a.size(); ++k) {
        // A code outside UTF-16's range (only a damaged file holds one) reads as U+FFFD.
        const double code = a.real_at(k);
        const char32_t unit = code >= 0 && code <= 0xFFFF ? static_cast<char32_t>(code) : U'\uFFFD';
        if (unit != 0) append_utf8(text, unit);
      }
      return text;
    }
  }
  if (texts) {
    if (texts->size() == 1) return texts->front();
    std::vector<Value> values(texts->begin(), texts->end());
    return Array::from_values(std::move(values));
  }
  // MATLAB stores column-major: the reversed dimensions give MATLAB's order.
  Array out = a.ndim() >= 2 ? a.transpose() : a;
  return out.squeeze();
}

}  // namespace

Value _decode_v73_object(hid_t object, hid_t file, int depth) {
  if (depth > MAX_DEPTH) return std::string("<max recursion depth>");
  if (decode_memo == nullptr) {
    const DecodeMemoScope scope;
    return _decode_v73_object(object, file, depth);
  }
  std::string key;
  try {
    key = h5::object_key(object);
  } catch (const TravineError&) {
    return decode_object(object, file, depth);
  }
  if (decode_memo->open.contains(key)) return std::string("<max recursion depth>");
  if (const auto it = decode_memo->decoded.find(key); it != decode_memo->decoded.end())
    return it->second;
  decode_memo->open.insert(key);
  Value value;
  try {
    value = decode_object(object, file, depth);
  } catch (...) {
    decode_memo->open.erase(key);
    throw;
  }
  decode_memo->open.erase(key);
  return decode_memo->decoded.emplace(std::move(key), std::move(value)).first->second;
}

namespace {

Value decode_object(hid_t object, hid_t file, int depth) {
  switch (H5Iget_type(object)) {
    case H5I_DATASET:
      return decode_dataset(object, file, depth);
    case H5I_GROUP: {
      ValueMap fields;
      for (const auto& name : member_names(object)) {
        if (is_internal_group(name)) continue;
        const h5::Object member(H5Oopen(object, name.c_str(), H5P_DEFAULT));
        if (!member) {
          H5Eclear2(H5E_DEFAULT);
          fields.insert_or_assign(name, Absent{});
          continue;
        }
        fields.insert_or_assign(name, _decode_v73_object(member.get(), file, depth + 1));
      }
      return fields;
    }
    default:
      return OtherValue{"object", "HDF5 object"};
  }
}

}  // namespace

MatFile _load_v73_mat(const std::filesystem::path& path) {
  const h5::ErrorSilencer quiet;
  const DecodeMemoScope memo;
  const h5::File file = h5::open_file_read_only(path);
  const h5::Object root = h5::open_object(file.get(), "/");
  MatFile out;
  out.path = path;
  out.format = "v7.3";
  out.meta.insert_or_assign("__v73__", true);
  ValueMap root_attrs;
  try {
    root_attrs = _read_h5_attrs(root.get());
  } catch (const TravineError&) {
  }
  out.meta.insert_or_assign("__root_attrs__", std::move(root_attrs));
  for (const auto& name : member_names(root.get())) {
    const h5::Object member(H5Oopen(root.get(), name.c_str(), H5P_DEFAULT));
    if (!member) H5Eclear2(H5E_DEFAULT);
    if (is_internal_group(name)) {
      std::vector<std::string> keys;
      if (member && H5Iget_type(member.get()) == H5I_GROUP) keys = member_names(member.get());
      out.meta.insert_or_assign(name, "internal group with keys=" + list_form(keys));
      continue;
    }
    out.variables.insert_or_assign(
        name, member ? _decode_v73_object(member.get(), file.get(), 0) : Value(Absent{}));
  }
  return out;
}

}  // namespace Travine
