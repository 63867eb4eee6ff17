// Version 7.3 MAT-files, read through the HDF5 C library. Small RAII wrappers own every HDF5
// identifier, so each early return or exception closes what it opened.

#include <hdf5.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"
#include "travine/files/paths.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_v73_decode.h"

namespace Travine {

namespace {

constexpr int MAX_DEPTH = 32;
// Deflate cannot expand data by more than about 1032 to 1; a dataset that declares more than
// that over its stored bytes (or more than this much with no stored bytes) is not read.
constexpr std::uint64_t MAX_INFLATE_RATIO = 1032;
constexpr std::uint64_t MAX_UNSTORED_BYTES = std::uint64_t{1} << 20;

// Owns one HDF5 identifier and closes it with the matching H5*close.
class Handle {
 public:
  using Closer = herr_t (*)(hid_t);
  Handle() = default;
  Handle(hid_t id, Closer close) : id_(id), close_(close) {}
  ~Handle() { reset(); }
  Handle(Handle&& o) noexcept : id_(o.id_), close_(o.close_) { o.id_ = H5I_INVALID_HID; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      reset();
      id_ = o.id_;
      close_ = o.close_;
      o.id_ = H5I_INVALID_HID;
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  hid_t get() const { return id_; }
  bool valid() const { return id_ >= 0; }
  void reset() {
    if (id_ >= 0 && close_ != nullptr) close_(id_);
    id_ = H5I_INVALID_HID;
  }

 private:
  hid_t id_ = H5I_INVALID_HID;
  Closer close_ = nullptr;
};

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::vector<hsize_t> space_dims(hid_t space) {
  const int rank = H5Sget_simple_extent_ndims(space);
  std::vector<hsize_t> dims(static_cast<std::size_t>(std::max(rank, 0)));
  if (rank > 0) H5Sget_simple_extent_dims(space, dims.data(), nullptr);
  return dims;
}

std::uint64_t element_count(const std::vector<hsize_t>& dims) {
  std::uint64_t n = 1;
  for (auto d : dims) {
    if (d != 0 && n > UINT64_MAX / d) return UINT64_MAX;
    n *= d;
  }
  return n;
}

// Texts of a string-typed dataset or attribute, fixed or variable length, in stored order.
template <typename ReadFn>
std::vector<std::string> read_strings(hid_t type, std::uint64_t count, ReadFn read) {
  std::vector<std::string> out;
  if (H5Tis_variable_str(type) > 0) {
    std::vector<char*> ptrs(count, nullptr);
    Handle mem(H5Tcopy(H5T_C_S1), H5Tclose);
    H5Tset_size(mem.get(), H5T_VARIABLE);
    H5Tset_cset(mem.get(), H5Tget_cset(type));
    if (read(mem.get(), ptrs.data()) < 0) return out;
    for (char* p : ptrs) {
      out.emplace_back(p ? p : "");
      free(p);  // the library allocated each text with malloc
    }
    return out;
  }
  const std::size_t width = H5Tget_size(type);
  if (width == 0) return out;
  std::vector<char> buf(count * width);
  Handle mem(H5Tcopy(type), H5Tclose);
  if (read(mem.get(), buf.data()) < 0) return out;
  for (std::uint64_t k = 0; k < count; ++k) {
    std::string s(buf.data() + k * width, width);
    if (const auto nul = s.find('\0'); nul != std::string::npos) s.resize(nul);
    out.push_back(std::move(s));
  }
  return out;
}

std::optional<DType> native_dtype(hid_t type) {
  const H5T_class_t cls = H5Tget_class(type);
  const std::size_t size = H5Tget_size(type);
  if (cls == H5T_INTEGER) {
    const bool is_signed = H5Tget_sign(type) == H5T_SGN_2;
    switch (size) {
      case 1: return DType(is_signed ? DTypeKind::Int8 : DTypeKind::UInt8);
      case 2: return DType(is_signed ? DTypeKind::Int16 : DTypeKind::UInt16);
      case 4: return DType(is_signed ? DTypeKind::Int32 : DTypeKind::UInt32);
      case 8: return DType(is_signed ? DTypeKind::Int64 : DTypeKind::UInt64);
      default: return std::nullopt;
    }
  }
  if (cls == H5T_FLOAT) {
    if (size == 4) return DType(DTypeKind::Float32);
    if (size == 8) return DType(DTypeKind::Float64);
  }
  return std::nullopt;
}

hid_t memory_type(DType dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Int8: return H5T_NATIVE_INT8;
    case DTypeKind::UInt8: return H5T_NATIVE_UINT8;
    case DTypeKind::Int16: return H5T_NATIVE_INT16;
    case DTypeKind::UInt16: return H5T_NATIVE_UINT16;
    case DTypeKind::Int32: return H5T_NATIVE_INT32;
    case DTypeKind::UInt32: return H5T_NATIVE_UINT32;
    case DTypeKind::Int64: return H5T_NATIVE_INT64;
    case DTypeKind::UInt64: return H5T_NATIVE_UINT64;
    case DTypeKind::Float32: return H5T_NATIVE_FLOAT;
    default: return H5T_NATIVE_DOUBLE;
  }
}

// A decoded attribute: texts as text, numbers as plain scalars or one-dimensional arrays.
Value decode_attribute(hid_t attr) {
  Handle type(H5Aget_type(attr), H5Tclose);
  Handle space(H5Aget_space(attr), H5Sclose);
  if (!type.valid() || !space.valid()) return Absent{};
  const auto dims = space_dims(space.get());
  const std::uint64_t count = element_count(dims);
  if (count > (std::uint64_t{1} << 24)) return OtherValue{"attribute", "attribute too large"};
  if (H5Tget_class(type.get()) == H5T_STRING) {
    auto texts = read_strings(type.get(), count,
                              [&](hid_t mem, void* buf) { return H5Aread(attr, mem, buf); });
    if (texts.size() == 1 && dims.empty()) return texts.front();
    Sequence seq;
    for (auto& t : texts) seq.emplace_back(std::move(t));
    return seq;
  }
  const auto dtype = native_dtype(type.get());
  if (!dtype) return OtherValue{"attribute", "attribute of an unsupported type"};
  Array a(*dtype, Shape{static_cast<std::int64_t>(count)});
  if (H5Aread(attr, memory_type(*dtype), a.storage()->data()) < 0) return Absent{};
  if (count == 1 && dims.size() <= 1) return a.value_at(0);
  return a;
}

ValueMap read_attributes(hid_t object) {
  ValueMap out;
  H5O_info_t info;
  if (H5Oget_info2(object, &info, H5O_INFO_NUM_ATTRS) < 0) return out;
  for (hsize_t i = 0; i < info.num_attrs; ++i) {
    Handle attr(H5Aopen_by_idx(object, ".", H5_INDEX_CRT_ORDER, H5_ITER_INC, i, H5P_DEFAULT,
                               H5P_DEFAULT),
                H5Aclose);
    if (!attr.valid()) {
      attr = Handle(H5Aopen_by_idx(object, ".", H5_INDEX_NAME, H5_ITER_INC, i, H5P_DEFAULT,
                                   H5P_DEFAULT),
                    H5Aclose);
    }
    if (!attr.valid()) continue;
    const ssize_t len = H5Aget_name(attr.get(), 0, nullptr);
    if (len < 0) continue;
    std::string name(static_cast<std::size_t>(len) + 1, '\0');
    H5Aget_name(attr.get(), name.size(), name.data());
    name.resize(static_cast<std::size_t>(len));
    out.insert_or_assign(name, decode_attribute(attr.get()));
  }
  return out;
}

std::string matlab_class(hid_t object) {
  if (H5Aexists(object, "MATLAB_class") <= 0) return "";
  Handle attr(H5Aopen(object, "MATLAB_class", H5P_DEFAULT), H5Aclose);
  if (!attr.valid()) return "";
  const Value v = decode_attribute(attr.get());
  return v.is_text() ? lower(v.as_text()) : "";
}

// Member names of a group in ascending byte order.
std::vector<std::string> member_names(hid_t group) {
  std::vector<std::string> names;
  H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, nullptr,
              [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
                static_cast<std::vector<std::string>*>(data)->emplace_back(name);
                return 0;
              },
              &names);
  std::sort(names.begin(), names.end());
  return names;
}

bool is_internal_group(const std::string& name) { return name == "#refs#" || name == "#subsystem#"; }

// Checks that a dataset's declared bytes are plausible for what the file stores.
bool plausible_size(hid_t dataset, std::uint64_t nbytes) {
  const std::uint64_t stored = H5Dget_storage_size(dataset);
  if (stored == 0) return nbytes <= MAX_UNSTORED_BYTES;
  return stored >= UINT64_MAX / MAX_INFLATE_RATIO || nbytes <= stored * MAX_INFLATE_RATIO + 4096;
}

Value decode_references(hid_t dataset, hid_t file, std::uint64_t count, int depth) {
  std::vector<hobj_ref_t> refs(count);
  if (H5Dread(dataset, H5T_STD_REF_OBJ, H5S_ALL, H5S_ALL, H5P_DEFAULT, refs.data()) < 0) {
    return OtherValue{"reference", "unreadable object references"};
  }
  Sequence items;
  items.reserve(refs.size());
  for (const hobj_ref_t& ref : refs) {
    if (ref == 0) {
      items.emplace_back(Absent{});
      continue;
    }
    Handle target(H5Rdereference2(dataset, H5P_DEFAULT, H5R_OBJECT, &ref), H5Oclose);
    if (!target.valid()) {
      items.emplace_back(Absent{});
      continue;
    }
    items.push_back(_decode_v73_object(target.get(), file, depth + 1));
  }
  if (items.size() == 1) return items.front();
  return items;
}

// Transposes arrays of two or more dimensions (undoing column-major storage) and drops unit
// dimensions; one element stays a zero-dimensional array.
Value matlab_array(Array a) {
  if (a.ndim() >= 2) a = a.transpose();
  return a.squeeze();
}

Value decode_dataset(hid_t dataset, hid_t file, int depth) {
  Handle type(H5Dget_type(dataset), H5Tclose);
  Handle space(H5Dget_space(dataset), H5Sclose);
  if (!type.valid() || !space.valid()) return OtherValue{"dataset", "unreadable dataset"};
  const auto dims = space_dims(space.get());
  const std::uint64_t count = element_count(dims);
  const H5T_class_t cls = H5Tget_class(type.get());
  const std::size_t item = H5Tget_size(type.get());
  if (count == UINT64_MAX || (item != 0 && count > UINT64_MAX / item) ||
      !plausible_size(dataset, count * std::max<std::size_t>(item, 1))) {
    return OtherValue{"dataset", "dataset of shape " + shape_form(Shape(dims.begin(), dims.end())) +
                                     " larger than the data the file holds"};
  }
  if (cls == H5T_REFERENCE) return decode_references(dataset, file, count, depth);

  const std::string mclass = matlab_class(dataset);
  if (cls == H5T_STRING) {
    auto texts = read_strings(type.get(), count, [&](hid_t mem, void* buf) {
      return H5Dread(dataset, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf);
    });
    if (mclass == "char") {
      std::string all;
      for (auto& t : texts) all += t;
      return all;
    }
    if (texts.size() == 1) return texts.front();
    std::vector<Value> values(texts.begin(), texts.end());
    return Array::from_values(std::move(values));
  }
  if (mclass == "char" && (cls == H5T_INTEGER || cls == H5T_FLOAT)) {
    std::vector<std::uint16_t> units(count);
    if (H5Dread(dataset, H5T_NATIVE_UINT16, H5S_ALL, H5S_ALL, H5P_DEFAULT, units.data()) >= 0) {
      std::string text;
      for (std::uint16_t u : units) {
        if (u != 0) append_utf8(text, u);
      }
      return text;
    }
  }
  const Shape shape(dims.begin(), dims.end());
  if (cls == H5T_COMPOUND && H5Tget_nmembers(type.get()) == 2) {
    // MATLAB stores complex numbers as a compound of "real" and "imag".
    Handle re_type(H5Tget_member_type(type.get(), 0), H5Tclose);
    const bool single = H5Tget_class(re_type.get()) == H5T_FLOAT && H5Tget_size(re_type.get()) == 4;
    Handle mem(H5Tcreate(H5T_COMPOUND, single ? 8 : 16), H5Tclose);
    H5Tinsert(mem.get(), "real", 0, single ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE);
    H5Tinsert(mem.get(), "imag", single ? 4 : 8, single ? H5T_NATIVE_FLOAT : H5T_NATIVE_DOUBLE);
    Array a(DType(single ? DTypeKind::Complex64 : DTypeKind::Complex128), shape);
    if (H5Dread(dataset, mem.get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, a.storage()->data()) >= 0) {
      return matlab_array(a);
    }
    return OtherValue{"dataset", "unreadable compound dataset"};
  }
  const auto dtype = native_dtype(type.get());
  if (!dtype) return OtherValue{"dataset", "dataset of an unsupported element type"};
  Array a(*dtype, shape);
  if (H5Dread(dataset, memory_type(*dtype), H5S_ALL, H5S_ALL, H5P_DEFAULT, a.storage()->data()) < 0) {
    return OtherValue{"dataset", "unreadable dataset"};
  }
  return matlab_array(a);
}

}  // namespace

Value _decode_v73_object(hid_t object, hid_t file, int depth) {
  if (depth > MAX_DEPTH) return std::string("<max recursion depth>");
  switch (H5Iget_type(object)) {
    case H5I_DATASET: return decode_dataset(object, file, depth);
    case H5I_GROUP: {
      ValueMap fields;
      for (const auto& name : member_names(object)) {
        if (is_internal_group(name)) continue;
        Handle member(H5Oopen(object, name.c_str(), H5P_DEFAULT), H5Oclose);
        if (!member.valid()) {
          fields.insert_or_assign(name, Absent{});
          continue;
        }
        fields.insert_or_assign(name, _decode_v73_object(member.get(), file, depth + 1));
      }
      return fields;
    }
    default: return OtherValue{"object", "HDF5 object"};
  }
}

MatFile _load_v73_mat(const std::filesystem::path& path) {
  // Failures come back as results; the library's own error stack printing is turned off.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
  if (!file.valid()) {
    throw InvalidValueError("Unable to open the MAT-file as HDF5: " + path_form(path));
  }
  Handle root(H5Gopen2(file.get(), "/", H5P_DEFAULT), H5Gclose);
  if (!root.valid()) throw InvalidValueError("Unable to open the HDF5 root group: " + path_form(path));
  MatFile out;
  out.path = path;
  out.format = "v7.3";
  out.meta.insert_or_assign("__v73__", true);
  out.meta.insert_or_assign("__root_attrs__", read_attributes(root.get()));
  for (const auto& name : member_names(root.get())) {
    Handle member(H5Oopen(root.get(), name.c_str(), H5P_DEFAULT), H5Oclose);
    if (is_internal_group(name)) {
      std::vector<std::string> keys;
      if (member.valid() && H5Iget_type(member.get()) == H5I_GROUP) keys = member_names(member.get());
      out.meta.insert_or_assign(name, "internal group with keys=" + list_form(keys));
      continue;
    }
    out.variables.insert_or_assign(
        name, member.valid() ? _decode_v73_object(member.get(), file.get(), 0) : Value(Absent{}));
  }
  return out;
}

}  // namespace Travine
