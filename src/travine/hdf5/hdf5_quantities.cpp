/*
 * Walks the groups and datasets of an HDF5 file and turns them into an Hdf5Contents record, path
 * lists or single values. _visit_h5_objects drives the reading and listing functions by calling
 * back with each open object. When everything is wanted, values are read during the walk; when
 * names are given, the walk gathers paths and attributes, and the names are then resolved against
 * them and the chosen datasets opened. dataset_value decides from attributes and stored type
 * whether a dataset becomes times, decoded texts or its raw value. Callers here hold an
 * ErrorSilencer around both.
 */
#include "travine/hdf5/hdf5_quantities.h"

#include <unordered_map>
#include <unordered_set>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/hdf5/h5_as_str.h"
#include "travine/hdf5/h5_attrs.h"
#include "travine/hdf5/h5_attrs_internal.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_read.h"
#include "travine/hdf5/hdf5_paths.h"
#include "travine/hdf5/hdf5_paths_internal.h"
#include "travine/hdf5/hdf5_quantities_internal.h"
#include "travine/registry/data_vectors.h"

namespace Travine {

namespace {

// Where an object lies in its file, as a hard link names it.
#if H5_VERSION_GE(1, 12, 0)
using ObjectPlace = H5O_token_t;
// From HDF5 1.12 on a link names its object by an opaque token, before that by a file address; the
// alias hides the difference from the walk.
ObjectPlace link_place(const H5L_info_t& info) { return info.u.token; }
#else
using ObjectPlace = haddr_t;
ObjectPlace link_place(const H5L_info_t& info) { return info.u.address; }
#endif

// A hard link's name and the place of the object it names: objects reachable by several links
// are told apart, and opened, without looking their names up again.
struct HardLink {
  std::string name;
  ObjectPlace place;

  // The raw bytes of the place serve as a set key, for token and address alike. The length is
  // passed explicitly because the bytes may contain zeros.
  std::string key() const {
    return std::string(reinterpret_cast<const char*>(&place), sizeof place);
  }
  // Any open object of the same file will do as loc, since the place is not relative to a group.
  h5::Object open(hid_t loc) const {
#if H5_VERSION_GE(1, 12, 0)
    return h5::Object(h5::check_id(H5Oopen_by_token(loc, place), "unable to open object"));
#else
    return h5::Object(h5::check_id(H5Oopen_by_addr(loc, place), "unable to open object"));
#endif
  }
};

// HDF5 calls this from C code, so no exception may pass out of it. A failed allocation becomes -1,
// which stops the iteration with an error for hard_links to report.
herr_t collect_hard_link(hid_t, const char* name, const H5L_info_t* info, void* data) {
  try {
    if (info->type == H5L_TYPE_HARD)
      static_cast<std::vector<HardLink>*>(data)->push_back({name, link_place(*info)});
  } catch (...) {
    return -1;
  }
  return 0;
}

// The group's hard links in ascending byte order of their names. Soft and external links are not
// followed, so a soft link back to an ancestor cannot make the walk go round.
std::vector<HardLink> hard_links(hid_t group) {
  std::vector<HardLink> links;
  h5::check(H5Literate(group, H5_INDEX_NAME, H5_ITER_INC, nullptr, collect_hard_link, &links),
            "unable to iterate group members");
  return links;
}

// The walk starts at the root without following a link, so its key comes from the object info. It
// must have the same form as a link's key, or a hard link back to the root would be walked as a
// new group.
std::string root_key(hid_t root) {
#if H5_VERSION_GE(1, 12, 0)
  H5O_info2_t info;
  h5::check(H5Oget_info3(root, &info, H5O_INFO_BASIC), "unable to get object info");
  return HardLink{"", info.token}.key();
#else
  H5O_info_t info;
  h5::check(H5Oget_info2(root, &info, H5O_INFO_BASIC), "unable to get object info");
  return HardLink{"", info.addr}.key();
#endif
}

// A missing attribute reads as an empty text, so callers can compare without testing for presence.
std::string text_attr(const ValueMap& attrs, const char* key) {
  const Value* v = attrs.find(key);
  return v == nullptr ? std::string() : _h5_as_str(*v);
}

bool is_stringish(const Value& v) { return v.is_text() || v.kind() == Value::Kind::Bytes; }

// An array of the same shape holding each element's decoded text.
Array decoded_texts(const Array& a) {
  // The loop assigns to the elements instead of constructing them, so it relies on
  // allocate_objects handing out live Value objects.
  auto storage = Storage::allocate_objects(static_cast<std::size_t>(a.size()));
  auto* out = reinterpret_cast<Value*>(storage->mutable_data());
  for (std::int64_t k = 0; k < a.size(); ++k) out[k] = Value(_h5_as_str(a.value_at(k)));
  return Array(DTypeKind::Object, a.shape(), contiguous_strides(a.shape()), 0, std::move(storage));
}

// A value as the registry holds it: arrays as they are, anything else as a zero-dimensional array.
Array registry_array(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Array:
      return v.as_array();
    case Value::Kind::Int:
      return Array::scalar(v.as_int());
    case Value::Kind::UInt:
      return Array::scalar(v.as_uint());
    case Value::Kind::Real:
      return Array::scalar(v.as_real());
    case Value::Kind::Complex:
      return Array::scalar(v.as_complex());
    case Value::Kind::Bool:
      return Array::from_bool_bytes({static_cast<std::uint8_t>(v.as_bool())}, Shape{});
    default:
      // The one-element list is reshaped to no dimensions, to match the scalars above. Texts take
      // this path.
      return Array::from_values({v}).reshape(Shape{});
  }
}

}  // namespace

// Goes depth first, a group before its members. An object with several hard links is visited once,
// under the path met first, which also ends cycles: if a/x and b/x are one dataset, only "a/x" is
// reported. A dataset's handle closes soon after visit returns, so visit must not keep it.
void _visit_h5_objects(hid_t root,
                       const std::function<void(const std::string&, hid_t, H5I_type_t)>& visit) {
  // A group being walked; next is the index of its first unhandled member, where the walk resumes
  // once a subgroup is finished.
  struct Frame {
    h5::Object group;
    std::string path;
    std::vector<HardLink> members;
    std::size_t next = 0;
  };
  std::unordered_set<std::string> seen;
  // Opening "." yields a separate handle that the first frame can own, while root stays the
  // caller's.
  h5::Object top = h5::open_object(root, ".");
  seen.insert(root_key(top.get()));
  std::vector<Frame> stack;  // explicit, so a very deep file cannot exhaust the call stack
  std::vector<HardLink> top_members = hard_links(top.get());
  stack.push_back(Frame{std::move(top), "", std::move(top_members)});
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.members.size()) {
      stack.pop_back();
      continue;
    }
    const HardLink& link = frame.members[frame.next++];
    // The insertion fails for an object already met, which is then skipped without being opened.
    if (!seen.insert(link.key()).second) continue;
    h5::Object obj = link.open(frame.group.get());
    // Members of the root get no prefix, so paths carry no leading slash: "a", then "a/b".
    std::string path = frame.path.empty() ? link.name : frame.path + "/" + link.name;
    const H5I_type_t kind = h5::id_type(obj.get());
    if (kind != H5I_GROUP && kind != H5I_DATASET) continue;  // named datatypes
    visit(path, obj.get(), kind);
    if (kind == H5I_GROUP) {
      std::vector<HardLink> members = hard_links(obj.get());
      // The push may reallocate the stack and leave frame and link dangling, so it comes last in
      // the pass. The members were read beforehand because obj is moved away here.
      stack.push_back(Frame{std::move(obj), std::move(path), std::move(members)});
    }
  }
}

namespace {

// What _load_hdf5_dataset_value returns, for callers that already silence HDF5.
Value dataset_value(hid_t dataset, const ValueMap& attrs) {
  const std::string kind = text_attr(attrs, "kind");
  // Searching backwards from position 0 is a prefix test, so "datetime64[ns]" matches too.
  if (kind.rfind("datetime64", 0) == 0 || text_attr(attrs, "units") == "ns since 1970-01-01") {
    const Value ints = h5::read_as_int64(dataset);
    if (!ints.is_array()) return ints;
    const Array& a = ints.as_array();
    // A scalar time is returned as a plain 64-bit integer; only arrays with dimensions get the
    // time type.
    if (a.ndim() == 0) return Value(a.at<std::int64_t>(0));
    // Shape, strides, offset and storage are taken over as they are; only the element type
    // changes, and no integer is converted.
    return Value(Array(DTypeKind::Datetime64, a.shape(), a.strides(), a.offset(), a.storage()));
  }
  const Value raw = h5::read_raw(dataset);
  if (!raw.is_array()) return raw;
  const Array& a = raw.as_array();
  if (kind == "string") return Value(decoded_texts(a));
  const DType dt = a.dtype();
  if (a.ndim() == 0) {
    // A single text or general value is unwrapped from its array, whereas a numeric scalar stays a
    // zero-dimensional array and so keeps its element type.
    if (dt.is_bytes() || dt.is_text() || dt.is_object()) {
      const Value element = a.value_at(0);
      return is_stringish(element) ? Value(_h5_as_str(element)) : element;
    }
    return raw;  // a typed scalar
  }
  if (dt.is_bytes() || dt.is_text()) return Value(decoded_texts(a));
  // The first element speaks for the whole array. The size test must come first, since an empty
  // array has no element to ask; it is returned raw.
  if (dt.is_object() && a.size() > 0 && is_stringish(a.value_at(0))) return Value(decoded_texts(a));
  return raw;
}

}  // namespace

Value _load_hdf5_dataset_value(hid_t dataset) {
  // Needed here already, because the attributes are read before the other overload sets its own
  // silencer.
  h5::ErrorSilencer quiet;
  return _load_hdf5_dataset_value(dataset, _read_h5_attrs(dataset));
}

Value _load_hdf5_dataset_value(hid_t dataset, const ValueMap& attrs) {
  h5::ErrorSilencer quiet;
  return dataset_value(dataset, attrs);
}

Hdf5Contents read_hdf5_quantities(const std::filesystem::path& path,
                                  const std::optional<std::vector<std::string>>& names,
                                  bool register_vectors,
                                  const std::optional<std::string>& store_key, bool load_data) {
  h5::ErrorSilencer quiet;
  std::filesystem::path p;
  const h5::File file = _open_hdf5_path(path, &p);
  return _read_hdf5_quantities_of(file, p, names, register_vectors, store_key, load_data);
}

Hdf5Contents _read_hdf5_quantities_of(const h5::File& file, const std::filesystem::path& p,
                                      const std::optional<std::vector<std::string>>& names,
                                      bool register_vectors,
                                      const std::optional<std::string>& store_key, bool load_data) {
  h5::ErrorSilencer quiet;
  Hdf5Contents out;
  out.path = p;
  // The walk does not report the root itself, so its attributes are read here; the meta entry
  // below relies on them.
  out.attributes.insert_or_assign("", _read_h5_attrs(file.get()));

  std::vector<std::string> all_paths;
  // Reading during the walk saves opening each dataset a second time. Given names have to wait
  // until all paths are known, and an empty list of names loads nothing.
  const bool load_while_walking = load_data && !names;
  _visit_h5_objects(file.get(), [&](const std::string& obj_path, hid_t obj, H5I_type_t kind) {
    ValueMap attrs = _read_h5_attrs(obj);
    if (kind == H5I_GROUP) {
      out.groups.push_back(obj_path);
    } else {
      all_paths.push_back(obj_path);
      if (load_while_walking) out.quantities.insert_or_assign(obj_path, dataset_value(obj, attrs));
    }
    // Moved only now, because dataset_value still reads attrs above.
    out.attributes.insert_or_assign(obj_path, std::move(attrs));
  });

  if (!load_while_walking) {
    std::vector<std::string> selected;
    // Without names this point is reached only when load_data is off, so each dataset is listed
    // with an absent value.
    if (!names) {
      selected = all_paths;
    } else {
      std::unordered_set<std::string> exact(all_paths.begin(), all_paths.end());
      std::unordered_map<std::string, std::vector<std::string>> by_leaf;
      for (const auto& ap : all_paths) by_leaf[_h5_leaf_name(ap)].push_back(ap);
      // Failed requests are collected so that one error names them all.
      std::vector<std::string> missing;
      for (const auto& request : *names) {
        const std::size_t start = request.find_first_not_of('/');
        const std::string key = start == std::string::npos ? std::string() : request.substr(start);
        // A full path wins over a leaf, and a leaf counts only when a single dataset bears it.
        // With a/x, b/x and c/y, "/a/x" gives "a/x", "y" gives "c/y", and "x" goes to missing.
        if (exact.count(key) != 0) {
          selected.push_back(key);
        } else if (auto it = by_leaf.find(key); it != by_leaf.end() && it->second.size() == 1) {
          selected.push_back(it->second.front());
        } else {
          missing.push_back(request);
        }
      }
      if (!missing.empty()) {
        throw MissingKeyError("Requested quantities not found or ambiguous: " + list_form(missing) +
                              ". Available paths: " + list_form(all_paths));
      }
    }
    for (const auto& sp : selected) {
      // Two requests can resolve to one path, such as "y" and "c/y"; it is loaded once, at the
      // place of the first.
      if (out.quantities.contains(sp)) continue;
      if (!load_data) {
        out.quantities.insert_or_assign(sp, Value());
        continue;
      }
      const h5::Dataset ds(
          h5::check_id(H5Dopen2(file.get(), sp.c_str(), H5P_DEFAULT), "unable to open dataset"));
      // The attributes are there for each selected path, because the walk stored them along with
      // it.
      out.quantities.insert_or_assign(sp, dataset_value(ds.get(), out.attributes.at(sp)));
    }
  }

  out.meta.insert_or_assign("n_groups", static_cast<std::int64_t>(out.groups.size()));
  out.meta.insert_or_assign("n_datasets", static_cast<std::int64_t>(all_paths.size()));
  out.meta.insert_or_assign("n_loaded", out.n_quantities());
  out.meta.insert_or_assign("root_attributes", out.attributes.at(""));

  // Absent values are not registered. A vector goes in under its leaf name when that is unique
  // among the loaded quantities, otherwise under its full path: a/x and b/y become "x" and "y",
  // while a/x and b/x keep their paths.
  if (register_vectors && load_data) {
    const OrderedMap<std::string> leaves = out.leaf_names();
    VectorMap vectors;
    for (const auto& [qp, value] : out.quantities) {
      const std::string leaf = _h5_leaf_name(qp);
      const std::string* unique = leaves.find(leaf);
      vectors.insert_or_assign(unique != nullptr ? leaf : qp, registry_array(value));
    }
    register_data_vectors(_store_key(p, store_key), std::move(vectors));
  }
  return out;
}

std::vector<std::string> list_hdf5_quantities(const std::filesystem::path& path) {
  h5::ErrorSilencer quiet;
  const h5::File file = _open_hdf5_path(path);
  std::vector<std::string> out;
  _visit_h5_objects(file.get(), [&](const std::string& obj_path, hid_t, H5I_type_t kind) {
    if (kind == H5I_DATASET) out.push_back(obj_path);
  });
  return out;
}

std::vector<Hdf5QuantityInfo> list_hdf5_quantities_info(const std::filesystem::path& path) {
  h5::ErrorSilencer quiet;
  const h5::File file = _open_hdf5_path(path);
  std::vector<Hdf5QuantityInfo> out;
  _visit_h5_objects(file.get(), [&](const std::string& obj_path, hid_t obj, H5I_type_t kind) {
    if (kind != H5I_DATASET) return;
    Hdf5QuantityInfo info;
    info.path = obj_path;
    info.shape = h5::stored_shape(obj);
    // H5Dget_type hands out an id that has to be closed; the Datatype handle owns it until the
    // callback returns.
    const h5::Datatype type(h5::check_id(H5Dget_type(obj), "unable to get datatype"));
    info.dtype = h5::stored_dtype(type.get()).name();
    info.attrs = _read_h5_attrs(obj);
    out.push_back(std::move(info));
  });
  return out;
}

Value get_hdf5_quantity(const std::string& name, const Hdf5Contents& source) {
  // Returned by value, so the result is not a reference into source.
  return source.get(name);
}

Value get_hdf5_quantity(const std::string& name, const std::filesystem::path& source) {
  // The walk still covers the whole file to resolve the name, but only the matching dataset is
  // loaded. Registration is off, so a lookup leaves the registry alone.
  const Hdf5Contents contents = read_hdf5_quantities(source, std::vector<std::string>{name}, false);
  return contents.get(name);
}

void print_hdf5_quantities(const std::filesystem::path& source,
                           std::optional<std::size_t> max_items, bool show_attrs,
                           std::ostream& out) {
  // All datasets are loaded, whatever max_items says, and nothing is registered.
  print_hdf5_quantities(read_hdf5_quantities(source, std::nullopt, false), max_items, show_attrs,
                        out);
}

}  // namespace Travine
