/*
 * Reads the attributes of an open HDF5 object into a map of plain values. The names are collected
 * first by a callback, then each attribute is opened, read raw and decoded. Decoding turns byte
 * strings into text and arrays of strings or objects into flat sequences.
 */
#include "travine/hdf5/h5_attrs.h"

#include <string>
#include <vector>

#include "travine/hdf5/h5_as_str.h"
#include "travine/hdf5/h5_attrs_internal.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_read.h"

namespace Travine {

namespace {

herr_t collect_attr_name(hid_t, const char* name, const H5A_info_t*, void* data) {
  // The callback is called from C code, which an exception must not cross; a negative return stops
  // the iteration and makes it report failure.
  try {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
  } catch (...) {
    return -1;
  }
  return 0;
}

bool is_stringish(const Value& v) { return v.is_text() || v.kind() == Value::Kind::Bytes; }

}  // namespace

Value _decode_h5_attr_value(const Value& raw) {
  if (raw.kind() == Value::Kind::Bytes) return Value(_h5_as_str(raw));
  if (!raw.is_array()) return raw;
  const Array& a = raw.as_array();
  const DType dt = a.dtype();
  if (a.ndim() == 0) {
    const Value element = a.value_at(0);
    if (element.is_array()) return element;  // an object element holding an array
    // A number or other non-string object is final as it stands; only strings go on to be decoded.
    if (dt.is_object() && !is_stringish(element)) return element;
    // The element is no array here, so this recursion goes one level deep at most.
    return _decode_h5_attr_value(element);
  }
  if (dt.is_text() || dt.is_bytes() || dt.is_object()) {
    Sequence out;
    out.reserve(static_cast<std::size_t>(a.size()));
    // Every element becomes text, so a number 1.5 in an object array comes out as "1.5".
    for (std::int64_t k = 0; k < a.size(); ++k) out.emplace_back(_h5_as_str(a.value_at(k)));
    return Value(std::move(out));
  }
  return raw;
}

ValueMap _read_h5_attrs(hid_t object) {
  std::vector<std::string> names;
  hsize_t idx = 0;
  h5::check(H5Aiterate2(object, H5_INDEX_NAME, H5_ITER_INC, &idx, collect_attr_name, &names),
            "unable to iterate attributes");
  ValueMap out;
  for (const auto& name : names) {
    const h5::Attribute attr(
        h5::check_id(H5Aopen(object, name.c_str(), H5P_DEFAULT), "unable to open attribute"));
    const Value raw = h5::read_raw(attr.get());
    Value decoded;
    // Only the decoding is guarded: an error from opening or reading leaves the function and ends
    // the whole read.
    try {
      decoded = _decode_h5_attr_value(raw);
    } catch (const TravineError&) {
      decoded = raw;
    }
    out.insert_or_assign(name, std::move(decoded));
  }
  return out;
}

}  // namespace Travine
