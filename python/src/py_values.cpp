/*
 * Carries Travine arrays and values into Python and back, and binds the two helper classes this
 * needs. Going out, to_python picks a Python form by the value's kind and recurses into sequences
 * and maps; to_numpy views shared storage, rebuilds object arrays cell by cell, or makes zeros
 * where there is nothing to view. Coming in, value_from_python and array_from_python call each
 * other, since object arrays hold general values and a value may be an array. bind_values has to
 * run before a view or an OtherValue reaches Python, because pybind11 casts only registered
 * classes.
 */
#include "py_values.h"

#include <pybind11/stl.h>

#include <climits>
#include <complex>
#include <cstring>
#include <string>

namespace travine_py {

namespace {

using Travine::Array;
using Travine::DType;
using Travine::DTypeKind;
using Travine::Value;

std::vector<py::ssize_t> numpy_shape(const Travine::Shape& shape) {
  return std::vector<py::ssize_t>(shape.begin(), shape.end());
}

// Element k of every array in row-major order as a Python object, in a new object array.
py::object object_array(const Array& array) {
  py::array out(py::dtype("O"), numpy_shape(array.shape()));
  auto** cells = static_cast<PyObject**>(out.mutable_data());
  for (std::int64_t k = 0; k < array.size(); ++k) {
    // A fresh object array may hold null cells, hence Py_XDECREF. The new object is built before
    // the cell changes, so if to_python throws, the array can still release what its cells hold.
    PyObject* old = cells[k];
    cells[k] = to_python(array.value_at(k)).release().ptr();
    Py_XDECREF(old);
  }
  return out;
}

// A new read-only array of zeros, for arrays whose storage has nothing to share.
py::object zeros(const Array& array) {
  DType type = array.dtype();
  // numpy has no zero-width text; an empty text is one NUL code unit there too.
  if (type.itemsize() == 0) type = DType(type.kind(), 1);
  py::array out = py::module_::import("numpy").attr("zeros")(py::cast(numpy_shape(array.shape())),
                                                             numpy_dtype(type));
  out.attr("setflags")(py::arg("write") = false);
  return out;
}

// Tries signed, then unsigned 64 bits, then text: 2^63 overflows the first and is kept as
// unsigned, 2^64 overflows both and becomes text, and anything below -2^63 goes straight to text.
Value integer_from_python(py::handle object) {
  int overflow = 0;
  const long long v = PyLong_AsLongLongAndOverflow(object.ptr(), &overflow);
  if (overflow == 0) {
    // -1 is both a valid result and the error mark, so only a pending Python error tells them
    // apart.
    if (v == -1 && PyErr_Occurred()) throw py::error_already_set();
    return Value(static_cast<std::int64_t>(v));
  }
  if (overflow > 0) {
    const unsigned long long u = PyLong_AsUnsignedLongLong(object.ptr());
    if (!PyErr_Occurred()) return Value(static_cast<std::uint64_t>(u));
    // The failed conversion leaves an OverflowError pending, which must be gone before the str()
    // call below.
    PyErr_Clear();
  }
  // Beyond 64 bits: kept as its decimal text.
  return Value(Travine::OtherValue{"int", py::str(object).cast<std::string>()});
}

}  // namespace

py::str utf8_text(std::string_view text) {
  PyObject* s = PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
  // Bad bytes are replaced, so a null result means another Python failure, such as lack of memory.
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::dtype numpy_dtype(DType dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Object:
      return py::dtype("O");
    case DTypeKind::Unicode:
      // The width counts code units of four bytes: width 5 gives "<U5", 20 bytes an element.
      return py::dtype("<U" + std::to_string(dtype.width()));
    case DTypeKind::Bytes:
      return py::dtype("S" + std::to_string(dtype.width()));
    default:
      return py::dtype(dtype.name());
  }
}

py::object to_numpy(const Array& array) {
  const DType type = array.dtype();
  // Elements of object arrays are general values, not flat bytes numpy could view, so they leave
  // before the storage is looked at.
  if (type.is_object()) return object_array(array);
  const auto itemsize = static_cast<py::ssize_t>(type.itemsize());
  const auto& storage = array.storage();
  if (itemsize == 0 || array.empty() || !storage || storage->data() == nullptr) return zeros(array);

  std::vector<py::ssize_t> strides;
  strides.reserve(array.strides().size());
  // Travine counts strides and the offset in elements, numpy in bytes: for float64, stride 2
  // becomes 16 and offset 3 starts 24 bytes in.
  for (std::int64_t s : array.strides()) strides.push_back(static_cast<py::ssize_t>(s) * itemsize);
  const std::byte* first = storage->data() + array.offset() * itemsize;
  // The storage is shared with the record and the registry, and may be a read-only mapping of
  // the file: numpy gets it read-only.
  py::array out(numpy_dtype(type), numpy_shape(array.shape()), strides, first,
                py::cast(StorageOwner{storage}));
  out.attr("setflags")(py::arg("write") = false);
  return out;
}

py::object to_numpy(std::vector<double> values) {
  return to_numpy(Array::from_vector(std::move(values)));
}

py::object to_python(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Absent:
      return py::none();
    case Value::Kind::Bool:
      return py::bool_(value.as_bool());
    case Value::Kind::Int:
      return py::int_(value.as_int());
    case Value::Kind::UInt:
      return py::int_(value.as_uint());
    case Value::Kind::Real:
      return py::float_(value.as_real());
    case Value::Kind::Complex: {
      const std::complex<double> c = value.as_complex();
      return py::reinterpret_steal<py::object>(PyComplex_FromDoubles(c.real(), c.imag()));
    }
    case Value::Kind::Text:
      return utf8_text(value.as_text());
    case Value::Kind::Bytes:
      return py::bytes(value.as_bytes().data);
    case Value::Kind::Timestamp:
      return py::module_::import("numpy").attr("datetime64")(value.as_timestamp().ns, "ns");
    case Value::Kind::Array:
      return to_numpy(value.as_array());
    case Value::Kind::Sequence: {
      py::list out;
      for (const Value& v : value.as_sequence()) out.append(to_python(v));
      return out;
    }
    case Value::Kind::Map:
      return to_python(value.as_map());
    case Value::Kind::Other:
      return py::cast(value.as_other());
  }
  // Reached only for a kind with no case above.
  return py::none();
}

py::dict to_python(const Travine::ValueMap& map) {
  py::dict out;
  for (const auto& [key, v] : map) out[utf8_text(key)] = to_python(v);
  return out;
}

py::dict to_python(const Travine::OrderedMap<Array>& arrays) {
  py::dict out;
  for (const auto& [key, a] : arrays) out[utf8_text(key)] = to_numpy(a);
  return out;
}

py::list to_python(const std::vector<std::string>& texts) {
  py::list out;
  for (const auto& t : texts) out.append(utf8_text(t));
  return out;
}

Array array_from_python(py::handle object) {
  py::module_ np = py::module_::import("numpy");
  // Row-major contiguous data is what the single memcpy below relies on. A zero-dimensional input
  // comes back with one dimension, so a scalar array gets shape (1).
  py::array a = np.attr("ascontiguousarray")(object);
  py::dtype dt = a.dtype();
  const char kind = dt.kind();
  if (kind == 'M') {
    a = a.attr("astype")("datetime64[ns]");
    dt = a.dtype();
  }
  if (kind != 'O' && !dt.attr("isnative").cast<bool>()) {
    // The bytes are copied raw, so big-endian data on a little-endian machine has to be swapped
    // here first.
    a = a.attr("astype")(dt.attr("newbyteorder")("="));
    dt = a.dtype();
  }
  Travine::Shape shape(a.shape(), a.shape() + a.ndim());
  if (kind == 'O') {
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(a.size()));
    // ravel() walks in row-major order, so reshaping the flat list puts each element back in its
    // place.
    for (py::handle item : a.attr("ravel")()) values.push_back(value_from_python(item));
    return Array::from_values(std::move(values)).reshape(shape);
  }
  std::optional<DType> type;
  if (kind == 'U') {
    // numpy stores four bytes per character: an item size of 20 is width 5, the reverse of
    // numpy_dtype.
    type = DType(DTypeKind::Unicode, static_cast<std::uint32_t>(dt.itemsize() / 4));
  } else if (kind == 'S') {
    type = DType(DTypeKind::Bytes, static_cast<std::uint32_t>(dt.itemsize()));
  } else {
    type = DType::from_name(py::str(dt).cast<std::string>());
  }
  // Equal item sizes, with the same shape, make the byte count copied below fit the new array.
  if (!type || type->itemsize() != static_cast<std::size_t>(dt.itemsize())) {
    throw py::type_error("numpy element type " + py::str(dt).cast<std::string>() +
                         " has no Travine element type");
  }
  Array out(*type, shape);
  const std::size_t nbytes = static_cast<std::size_t>(a.nbytes());
  if (nbytes != 0) std::memcpy(out.storage()->mutable_data(), a.data(), nbytes);
  return out;
}

Value value_from_python(py::handle object) {
  if (object.is_none()) return Value();
  py::module_ np = py::module_::import("numpy");
  // Must come before the generic test: item() on a nanosecond datetime64 gives a plain int, and
  // the value would lose its kind. One second after the epoch in any unit becomes 1000000000.
  if (py::isinstance(object, np.attr("datetime64"))) {
    const auto ns =
        object.attr("astype")("datetime64[ns]").attr("astype")("int64").cast<std::int64_t>();
    return Value(Travine::Timestamp{ns, ""});
  }
  if (py::isinstance(object, np.attr("ndarray"))) return Value(array_from_python(object));
  if (py::isinstance(object, np.attr("generic"))) return value_from_python(object.attr("item")());
  // Python's bool is a subclass of int, so True would pass the integer test if that came first.
  if (PyBool_Check(object.ptr())) return Value(object.cast<bool>());
  if (PyLong_Check(object.ptr())) return integer_from_python(object);
  if (PyFloat_Check(object.ptr())) return Value(object.cast<double>());
  if (PyComplex_Check(object.ptr())) return Value(object.cast<std::complex<double>>());
  if (PyUnicode_Check(object.ptr())) return Value(object.cast<std::string>());
  if (PyBytes_Check(object.ptr())) return Value(Travine::Bytes{object.cast<std::string>()});
  if (PyDict_Check(object.ptr())) {
    Travine::ValueMap map;
    for (auto [key, v] : py::reinterpret_borrow<py::dict>(object)) {
      // Keys become text, so 1 and "1" meet in one entry and the later value wins.
      map.insert_or_assign(py::str(key).cast<std::string>(), value_from_python(v));
    }
    return Value(std::move(map));
  }
  // Tuples are stored as sequences too, so they come back from to_python as lists.
  if (PyList_Check(object.ptr()) || PyTuple_Check(object.ptr())) {
    Travine::Sequence items;
    for (py::handle item : object) items.push_back(value_from_python(item));
    return Value(std::move(items));
  }
  // A set holding 1, for example, is kept as type name "set" and text "{1}".
  return Value(Travine::OtherValue{py::str(object.get_type().attr("__name__")).cast<std::string>(),
                                   py::str(object).cast<std::string>()});
}

void bind_values(py::module_& m) {
  // No constructor is bound, so Python code meets this class as the base of an array and cannot
  // make one itself.
  py::class_<StorageOwner>(
      m, "Storage",
      "Travine's storage behind numpy arrays: the base of every array a reader "
      "returns. The bytes live as long as any array (or record) refers to them.")
      .def_property_readonly(
          "nbytes", [](const StorageOwner& s) { return s.storage->nbytes(); },
          "Size of the whole storage in bytes.")
      .def_property_readonly(
          "address",
          [](const StorageOwner& s) { return reinterpret_cast<std::uintptr_t>(s.storage->data()); },
          "Address of the first byte: arrays with the same address share one storage.")
      .def_property_readonly(
          "maps_file", [](const StorageOwner& s) { return s.storage->file_range().has_value(); },
          "True when the bytes are a read-only mapping of the file they were read from.")
      .def("__repr__", [](const StorageOwner& s) {
        return "<travine.Storage of " + std::to_string(s.storage->nbytes()) + " bytes>";
      });

  py::class_<Travine::OtherValue>(m, "OtherValue",
                                  "A value of a kind Travine keeps only by its type name and text.")
      .def(py::init<std::string, std::string>(), py::arg("type_name"), py::arg("text"))
      .def_readonly("type_name", &Travine::OtherValue::type_name)
      .def_readonly("text", &Travine::OtherValue::text)
      .def("__eq__",
           [](const Travine::OtherValue& a, const Travine::OtherValue& b) { return a == b; })
      .def("__hash__",
           [](const Travine::OtherValue& a) {
             // pybind11 makes a class with __eq__ but no __hash__ unhashable; this keeps the
             // values usable as dict keys and in sets.
             return py::hash(py::make_tuple(a.type_name, a.text));
           })
      .def("__repr__", [](const Travine::OtherValue& v) {
        return "OtherValue(" + py::repr(py::str(v.type_name)).cast<std::string>() + ", " +
               py::repr(utf8_text(v.text)).cast<std::string>() + ")";
      });
}

}  // namespace travine_py
