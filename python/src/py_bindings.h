#pragma once
// The parts of the module, each binding its share of the library.

#include <pybind11/pybind11.h>

namespace travine_py {

namespace py = pybind11;

void bind_records(py::module_& m);
void bind_readers(py::module_& m);
void bind_registry(py::module_& m);
void bind_writers(py::module_& m);
void bind_numerics(py::module_& m);

}  // namespace travine_py
