/*
 * Writes arrays, single values and lists of texts to HDF5 as datasets and attributes, and copies,
 * deletes and lists what a location holds. An array first passes through buffer_of, which pairs
 * its HDF5 type with a contiguous block of memory; the dataspace and creation properties follow
 * from its shape, and the data leaves through H5Dwrite, H5Awrite or write_deflated_chunks.
 * Creating does not replace: an existing link or attribute of the same name has to be deleted
 * first. Copying attributes is best effort and skips those that fail.
 */
#include "travine/hdf5/h5_write.h"

#include <algorithm>
#include <vector>

#include "travine/core/errors.h"
#include "travine/hdf5/h5_deflate_chunks.h"
#include "travine/hdf5/h5_types_internal.h"

namespace Travine::h5 {

namespace {

// The memory image of an array for H5Dwrite / H5Awrite: the array made contiguous, or one
// character pointer per text.
struct WriteBuffer {
  Datatype type;
  // Keeps the elements alive for as long as `data` and `texts` point into them.
  Array contiguous;
  std::vector<const char*> texts;
  // Borrowed from `contiguous` or `texts`, so it is valid only while this buffer lives; a copy of
  // the struct would still point at the original's `texts`.
  const void* data = nullptr;
};

WriteBuffer buffer_of(const Array& array) {
  WriteBuffer b;
  b.type = element_type(array.dtype());
  b.contiguous = array.contiguous();
  if (array.dtype().is_object()) {
    const Value* values = b.contiguous.data<Value>();
    b.texts.reserve(static_cast<std::size_t>(array.size()));
    for (std::int64_t k = 0; k < array.size(); ++k) {
      // General values are accepted only when each one is a text; a single other value fails the
      // whole array.
      if (!values[k].is_text()) throw TypeError("Only texts can be written as HDF5 strings");
      b.texts.push_back(values[k].as_text().c_str());
    }
    b.data = b.texts.data();
  } else {
    // The offset counts elements, so it is scaled to bytes: offset 3 in a float64 array starts 24
    // bytes into the storage.
    b.data = b.contiguous.storage()->data() +
             static_cast<std::size_t>(b.contiguous.offset()) * array.dtype().itemsize();
  }
  return b;
}

std::vector<hsize_t> dims_of(const Shape& shape) { return {shape.begin(), shape.end()}; }

// Without `maxdims` HDF5 takes the current extents as the maximum, which fixes the size. An empty
// shape gives a scalar dataspace, and `maxdims` is then ignored.
Dataspace space_of(const Shape& shape, const std::vector<hsize_t>* maxdims = nullptr) {
  if (shape.empty())
    return Dataspace(check_id(H5Screate(H5S_SCALAR), "unable to create dataspace"));
  const std::vector<hsize_t> dims = dims_of(shape);
  return Dataspace(check_id(H5Screate_simple(static_cast<int>(dims.size()), dims.data(),
                                             maxdims == nullptr ? nullptr : maxdims->data()),
                            "unable to create dataspace"));
}

// Dataset creation properties: chunked and deflated, or the defaults.
PropList creation_properties(const Shape& shape, std::size_t element_size,
                             std::optional<int> deflate_level) {
  PropList props(check_id(H5Pcreate(H5P_DATASET_CREATE), "unable to create dataset properties"));
  // No times in the object header, so that equal contents are equal files.
  check(H5Pset_obj_track_times(props.get(), false), "unable to turn off time tracking");
  // A scalar has no axes to chunk, and HDF5 filters need a chunked layout, so a deflate level is
  // ignored for scalars.
  if (deflate_level && !shape.empty()) {
    const std::vector<hsize_t> chunk = chunk_shape(shape, element_size);
    check(H5Pset_chunk(props.get(), static_cast<int>(chunk.size()), chunk.data()),
          "unable to set chunk shape");
    check(H5Pset_deflate(props.get(), static_cast<unsigned>(*deflate_level)),
          "unable to set deflate filter");
  }
  return props;
}

}  // namespace

// With a budget of 1000 elements, shape (50, 10, 30) takes all 30 of the last axis, then all 10 of
// the middle one as 33 would fit, which makes 300 elements; 3 steps of the first axis still fit,
// giving (3, 10, 30).
std::vector<hsize_t> chunk_shape(const Shape& shape, std::size_t element_size) {
  // Axes the loop does not reach after its break keep a chunk extent of 1.
  std::vector<hsize_t> chunk(shape.size(), 1);
  // The inner maximum avoids dividing by zero; the outer one gives an element larger than
  // CHUNK_BYTES a chunk to itself.
  const auto budget = static_cast<hsize_t>(
      std::max<std::size_t>(1, CHUNK_BYTES / std::max<std::size_t>(1, element_size)));
  // Fill the chunk from the last axis inwards: whole trailing extents while they fit the budget,
  // then as many steps of the next axis as still fit.
  hsize_t elements = 1;
  for (std::size_t i = shape.size(); i-- > 0;) {
    // Chunk extents must be positive, so an axis of length 0 counts as 1.
    const auto extent = static_cast<hsize_t>(std::max<std::int64_t>(1, shape[i]));
    const hsize_t room = std::max<hsize_t>(1, budget / elements);
    chunk[i] = std::min(extent, room);
    if (chunk[i] < extent) break;
    elements *= extent;
  }
  return chunk;
}

Dataset create_dataset(hid_t loc, const std::string& name, const Array& array,
                       std::optional<int> deflate_level) {
  // Built before anything is created in the file, so an unsupported element type or a value that
  // is not a text throws without leaving a dataset behind.
  const WriteBuffer buffer = buffer_of(array);
  const Shape& shape = array.shape();
  // For variable-length texts this is the size of the pointer to a text, not of its characters, so
  // chunk shapes do not depend on text length.
  const std::size_t element_size = H5Tget_size(buffer.type.get());
  std::vector<hsize_t> maxdims = dims_of(shape);
  // An axis of length 0 is made extendable: shape (0, 3) gets the maximum (unlimited, 3). HDF5
  // allows unlimited axes only in chunked datasets, hence the condition on the deflate level.
  if (deflate_level) {
    for (hsize_t& d : maxdims) {
      if (d == 0) d = H5S_UNLIMITED;
    }
  }
  const Dataspace space = space_of(shape, &maxdims);
  const PropList props = creation_properties(shape, element_size, deflate_level);
  Dataset ds(check_id(H5Dcreate2(loc, name.c_str(), buffer.type.get(), space.get(), H5P_DEFAULT,
                                 props.get(), H5P_DEFAULT),
                      "unable to create dataset"));
  // An empty array still leaves a dataset with its type and shape; there is just nothing to write.
  if (array.size() == 0) return ds;
  // Numeric datasets of more than one chunk are compressed here on two threads; the filter
  // pipeline would use one.
  const std::size_t bytes = static_cast<std::size_t>(array.size()) * element_size;
  // The chunk shape passed here must equal the one set in creation_properties, which holds because
  // both come from chunk_shape with the same arguments.
  if (deflate_level && bytes > CHUNK_BYTES && deflates_chunks_itself(array.dtype())) {
    write_deflated_chunks(ds.get(), static_cast<const std::byte*>(buffer.data), shape,
                          chunk_shape(shape, element_size), element_size, *deflate_level);
    return ds;
  }
  // Texts are converted on the way to the file, through buffers of 1 MiB by default that HDF5
  // allocates and clears on every write; sized to the data, a small write stays cheap.
  PropList transfer(check_id(H5Pcreate(H5P_DATASET_XFER), "unable to create transfer properties"));
  if (array.dtype().is_object()) {
    // Allows 64 bytes per text within the limits: 10 texts ask for 640 and get 4096. std::clamp
    // requires CHUNK_BYTES to be at least 4096.
    const std::size_t room =
        std::clamp<std::size_t>(static_cast<std::size_t>(array.size()) * 64, 4096, CHUNK_BYTES);
    check(H5Pset_buffer(transfer.get(), room, nullptr, nullptr), "unable to set transfer buffer");
  }
  check(H5Dwrite(ds.get(), buffer.type.get(), H5S_ALL, H5S_ALL, transfer.get(), buffer.data),
        "unable to write data");
  return ds;
}

void write_dataset(hid_t loc, const std::string& name, const Array& array,
                   std::optional<int> deflate_level) {
  // Closed explicitly, with its own error message, instead of leaving the close to the handle's
  // destructor.
  create_dataset(loc, name, array, deflate_level).close("unable to close dataset");
}

void write_text_list(hid_t loc, const std::string& name, const std::vector<std::string>& texts) {
  std::vector<Value> values(texts.begin(), texts.end());
  write_dataset(loc, name, Array::from_values(std::move(values)));
}

// The empty Shape makes space_of choose a scalar dataspace, so the value is stored without
// dimensions and not as an array of length 1.
Array scalar_array(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Bool:
      return Array::from_bool_bytes({value.as_bool() ? std::uint8_t{1} : std::uint8_t{0}}, Shape{});
    case Value::Kind::Int:
      return Array::scalar(value.as_int());
    case Value::Kind::UInt:
      return Array::scalar(value.as_uint());
    case Value::Kind::Real:
      return Array::scalar(value.as_real());
    case Value::Kind::Complex:
      return Array::scalar(value.as_complex());
    default:
      // Whether such a value can be written is decided later, by element_type and buffer_of.
      return Array::from_values({value}).reshape(Shape{});
  }
}

void write_attribute(hid_t object, const std::string& name, const Value& value) {
  const Array array = value.is_array() ? value.as_array() : scalar_array(value);
  const WriteBuffer buffer = buffer_of(array);
  const Dataspace space = space_of(array.shape());
  Attribute attr(check_id(
      H5Acreate2(object, name.c_str(), buffer.type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT),
      "unable to create attribute"));
  if (array.size() != 0)
    check(H5Awrite(attr.get(), buffer.type.get(), buffer.data), "unable to write attribute");
  attr.close("unable to close attribute");
}

// A group is copied with everything below it. HDF5 refuses a `dst_name` that already exists.
void copy_object(hid_t src, const std::string& name, hid_t dst, const std::string& dst_name) {
  check(H5Ocopy(src, name.c_str(), dst, dst_name.c_str(), H5P_DEFAULT, H5P_DEFAULT),
        "unable to copy object");
}

namespace {

// Reads one attribute in its stored type and writes it on `dst`; false when any step fails.
bool copy_one_attribute(hid_t src, const char* name, hid_t dst) {
  // Handles are tested here instead of passed through check_id, so a failure returns false and the
  // caller can go on to the next attribute.
  Attribute in(H5Aopen(src, name, H5P_DEFAULT));
  if (!in) return false;
  Datatype type(H5Aget_type(in.get()));
  Dataspace space(H5Aget_space(in.get()));
  if (!type || !space) return false;
  const hssize_t count = H5Sget_simple_extent_npoints(space.get());
  const std::size_t size = H5Tget_size(type.get());
  if (count < 0 || size == 0) return false;
  // The extra byte keeps the buffer non-empty when the attribute has no elements, so HDF5 gets a
  // real pointer.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(count) * size + 1);
  if (H5Aread(in.get(), type.get(), buffer.data()) < 0) return false;
  bool written = false;
  {
    // The inner scope closes `out` before the steps that follow it.
    Attribute out(H5Acreate2(dst, name, type.get(), space.get(), H5P_DEFAULT, H5P_DEFAULT));
    written = out && H5Awrite(out.get(), type.get(), buffer.data()) >= 0;
  }
  // Variable-length members were allocated by the read.
  H5Dvlen_reclaim(type.get(), space.get(), H5P_DEFAULT, buffer.data());
  if (!written && H5Aexists(dst, name) > 0) H5Adelete(dst, name);
  return written;
}

}  // namespace

void copy_attributes(hid_t src, hid_t dst) {
  std::vector<std::string> names;
  // HDF5 lends the name only for the duration of the call, so it is copied into a string;
  // returning 0 continues the iteration.
  auto collect = [](hid_t, const char* name, const H5A_info_t*, void* data) -> herr_t {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
  };
  hsize_t index = 0;
  check(H5Aiterate2(src, H5_INDEX_NAME, H5_ITER_INC, &index, collect, &names),
        "unable to list attributes");
  // Copying starts after the listing has ended, so no attribute is created while HDF5 is still
  // iterating.
  for (const std::string& name : names) {
    // Clearing the error stack keeps a skipped attribute from showing up in the report of a later,
    // unrelated failure.
    if (!copy_one_attribute(src, name.c_str(), dst)) H5Eclear2(H5E_DEFAULT);
  }
}

void delete_attribute_if_present(hid_t object, const std::string& name) {
  // H5Aexists returns a negative number on failure and 0 for absence, so the two must not be
  // merged into one "not there".
  if (check_tri(H5Aexists(object, name.c_str()), "unable to look up attribute")) {
    check(H5Adelete(object, name.c_str()), "unable to delete attribute");
  }
}

// Only the link goes; the object itself stays while another hard link refers to it.
void delete_link_if_present(hid_t loc, const std::string& name) {
  if (has_link(loc, name))
    check(H5Ldelete(loc, name.c_str(), H5P_DEFAULT), "unable to delete link");
}

// Lists the direct links of `loc` in increasing name order, not creation order, without descending
// into subgroups.
std::vector<std::string> link_names(hid_t loc) {
  std::vector<std::string> names;
  auto collect = [](hid_t, const char* name, const H5L_info_t*, void* data) -> herr_t {
    static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
  };
  hsize_t index = 0;
  check(H5Literate(loc, H5_INDEX_NAME, H5_ITER_INC, &index, collect, &names),
        "unable to list links");
  return names;
}

}  // namespace Travine::h5
