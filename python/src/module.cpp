// The extension module travine._travine; the package travine re-exports it with the registry
// mapping and the conversions' keyword signatures (travine/__init__.py).

#include <pybind11/pybind11.h>

#include "py_bindings.h"
#include "py_output.h"
#include "py_values.h"
#include "travine/hdf5/hdf5_library.h"

PYBIND11_MODULE(_travine, m) {
  namespace py = pybind11;
  m.doc() = "Travine, the data I/O library of Kestrion: readers, records, summaries, writers and "
            "conversions for raw, CSV, HDF5, MAT and Parquet files, over numpy arrays.";
  m.attr("__version__") = KESTRION_VERSION;
  // The library reports HDF5 failures through its own errors; HDF5's printing would only repeat them.
  Travine::silence_hdf5_for_process();
  travine_py::register_error_translation();
  travine_py::bind_values(m);
  travine_py::bind_records(m);
  travine_py::bind_readers(m);
  travine_py::bind_registry(m);
  travine_py::bind_writers(m);
  travine_py::bind_numerics(m);
}
