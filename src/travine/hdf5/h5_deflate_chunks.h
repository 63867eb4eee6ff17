#pragma once
// Writing a chunked dataset with the deflate filter by compressing its chunks here, on two
// threads with libdeflate, and handing them to HDF5 as raw chunks. The chunks are the zlib
// streams the deflate filter itself writes, so any HDF5 reader decodes them; only the writing
// is faster than through the filter pipeline, which compresses one chunk at a time with zlib.

#include <cstddef>
#include <vector>

#include "travine/core/array.h"
#include "travine/hdf5/h5_handle.h"

namespace Travine::h5 {

// Whether write_deflated_chunks takes arrays of this type: numbers whose memory image is their
// stored image.
bool deflates_chunks_itself(DType dtype);

// Writes every chunk of the chunked, deflate-filtered dataset `dataset` (shape `shape`, chunk
// shape `chunk`) from `data`, the dataset's elements in C order at `element_size` bytes each.
// Parts of edge chunks outside the dataset hold zeros, the default fill value.
void write_deflated_chunks(hid_t dataset, const std::byte* data, const Shape& shape,
                           const std::vector<hsize_t>& chunk, std::size_t element_size, int level);

}  // namespace Travine::h5
