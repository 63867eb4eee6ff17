#pragma once
// Travine's arrays and values as Python objects and back. Arrays become numpy arrays over the
// library's own storage: the array's base is a StorageOwner holding a shared reference, so the
// bytes live as long as any array that views them, and nothing is copied. Object arrays are the
// exception: their elements become Python objects.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string_view>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"

namespace travine_py {

namespace py = pybind11;

// The base of every numpy array that views Travine storage.
struct StorageOwner {
  std::shared_ptr<Travine::Storage> storage;
};

// UTF-8 text as a Python str; invalid sequences become U+FFFD rather than an error.
py::str utf8_text(std::string_view text);

// The numpy element type of a Travine element type (object for general values).
py::dtype numpy_dtype(Travine::DType dtype);

// A read-only numpy array viewing the array's storage; object arrays get their elements as Python
// values in a new array.
py::object to_numpy(const Travine::Array& array);
// A one-dimensional float64 numpy array that takes over the vector's buffer.
py::object to_numpy(std::vector<double> values);

// None, bool, int, float, complex, str, bytes, numpy.datetime64 (ns), numpy array, list, dict,
// or an OtherValue.
py::object to_python(const Travine::Value& value);
py::dict to_python(const Travine::ValueMap& map);
py::dict to_python(const Travine::OrderedMap<Travine::Array>& arrays);
py::list to_python(const std::vector<std::string>& texts);

// A copy of anything numpy takes as an array, in the matching Travine element type. Other
// datetime64 units are converted to nanoseconds; TypeError for element types Travine has not.
Travine::Array array_from_python(py::handle object);
// The Python value as a general value; numpy scalars by their Python value, anything unknown as
// an OtherValue with its type name and str().
Travine::Value value_from_python(py::handle object);

void bind_values(py::module_& m);

}  // namespace travine_py
