// The extension module travine._travine; the package travine re-exports it with the registry
// mapping and the conversions' keyword signatures (travine/__init__.py).

#include <pybind11/pybind11.h>

#include "py_bindings.h"
#include "py_output.h"
#include "py_values.h"

PYBIND11_MODULE(_travine, m) {
  namespace py = pybind11;
  m.doc() =
      "Travine, the data I/O library of Kestrion: readers, records, summaries, writers and "
      "conversions for raw, CSV, HDF5, MAT and Parquet files, over numpy arrays.";
  m.attr("__version__") = KESTRION_VERSION;
  // HDF5 stays as the interpreter has it (h5py shares the library): the readers silence its
  // printing around their own calls and report failures through their errors.
  travine_py::register_error_translation();
  travine_py::bind_values(m);
  travine_py::bind_records(m);
  travine_py::bind_readers(m);
  travine_py::bind_registry(m);
  travine_py::bind_writers(m);
  travine_py::bind_numerics(m);
}
