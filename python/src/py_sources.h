#pragma once
// Arguments that Python passes in more than one form: sample types as text or numpy element types,
// MAT sources as records or paths, and any reader's record.

#include <pybind11/pybind11.h>

#include "travine/travine.h"

namespace travine_py {

namespace py = pybind11;

// Text as the library takes it; anything else by its numpy element type name.
Travine::RawSampleType raw_sample_type(const py::handle& dtype);
// A MatFile, or a path to read.
Travine::MatSource mat_source(const py::handle& source);
// A copy of the record of any reader; TypeError for anything else.
Travine::SignalRecord record_from_python(const py::handle& item);

}  // namespace travine_py
