/*
 * Turns an in-memory array into the form written to a file, together with the attributes that tell
 * a reader how to undo the change. Time stamps share the input's storage under an integer type,
 * while general values and texts are copied into new strings.
 */
#include "travine/hdf5/h5_encode.h"

#include <cmath>
#include <vector>

#include "travine/hdf5/h5_as_str.h"

namespace Travine {

namespace {

const char* const TIME_UNITS = "ns since 1970-01-01";

}  // namespace

std::string _h5_element_text(const Value& value) {
  if (value.is_absent() || (value.is_real() && std::isnan(value.as_real()))) return {};
  return _h5_as_str(value);
}

PreparedH5Array _prepare_h5_array(const Array& array) {
  PreparedH5Array out;
  const DType dtype = array.dtype();
  out.attrs.insert_or_assign("dtype_original", dtype.name());
  if (dtype.is_datetime()) {
    // The same nanosecond counts, seen as integers; NaT is INT64_MIN already.
    out.data =
        Array(DTypeKind::Int64, array.shape(), array.strides(), array.offset(), array.storage());
    out.attrs.insert_or_assign("units", TIME_UNITS);
    out.attrs.insert_or_assign("kind", "datetime64[ns]");
  } else if (dtype.is_object() || dtype.is_text()) {
    std::vector<Value> texts;
    texts.reserve(static_cast<std::size_t>(array.size()));
    for (std::int64_t k = 0; k < array.size(); ++k) {
      texts.emplace_back(dtype.is_text() ? array.text_at(k) : _h5_element_text(array.value_at(k)));
    }
    // The texts were gathered as one flat run in element order, so the shape has to be put back;
    // an empty array passes through with no texts.
    out.data = Array::from_values(std::move(texts)).reshape(array.shape());
    out.attrs.insert_or_assign("kind", "string");
  } else {
    out.data = array;
  }
  return out;
}

}  // namespace Travine
