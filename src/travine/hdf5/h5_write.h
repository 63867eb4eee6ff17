#pragma once
// Checked writes of datasets and attributes over the RAII layer: arrays in the element types of
// the shared type mapping, texts as variable-length UTF-8 strings, booleans as the HDF5 boolean
// enumeration, and compressed datasets chunked along their first axis.

#include <hdf5.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/array.h"
#include "travine/core/value.h"
#include "travine/hdf5/h5_handle.h"

namespace Travine::h5 {

// About this many bytes per chunk of a compressed dataset.
inline constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;

// The chunk of a compressed dataset of `shape` with elements of `element_size` bytes: whole rows
// of about CHUNK_BYTES along the first axis (fewer trailing elements when one row is larger),
// every extent at least 1.
std::vector<hsize_t> chunk_shape(const Shape& shape, std::size_t element_size);

// Creates the dataset `name` below `loc` holding `array`, and returns it open: numbers, booleans,
// byte strings, or texts in an array of general values (each element must be a text). A
// zero-dimensional array gives a scalar dataset. With `deflate_level`, a dataset with at least one
// dimension is chunked and compressed with the deflate filter at that level; a dimension of length
// 0 is then made extendible so that its chunk of extent 1 is allowed.
Dataset create_dataset(hid_t loc, const std::string& name, const Array& array,
                       std::optional<int> deflate_level = std::nullopt);
// create_dataset, closed at once.
void write_dataset(hid_t loc, const std::string& name, const Array& array,
                   std::optional<int> deflate_level = std::nullopt);

// One-dimensional dataset of variable-length UTF-8 strings, never compressed.
void write_text_list(hid_t loc, const std::string& name, const std::vector<std::string>& texts);

// A single value as a zero-dimensional array: a boolean, a 64-bit integer, a 64-bit real or a
// complex number of its own type, any other value (a text, for one) as a general value.
Array scalar_array(const Value& value);

// Writes the attribute `name` on `object`: an array as by write_dataset (uncompressed), any other
// value as its scalar_array (a text as a scalar variable-length UTF-8 string, a boolean as a scalar
// of the boolean enumeration). TypeError for a general value that is not a text.
void write_attribute(hid_t object, const std::string& name, const Value& value);

// Deep-copies the object `name` below `src` to `dst_name` below `dst`, with all its members,
// attributes and storage settings.
void copy_object(hid_t src, const std::string& name, hid_t dst, const std::string& dst_name);

// Copies every attribute of `src` onto `dst`; an attribute that cannot be copied is left out.
void copy_attributes(hid_t src, hid_t dst);

// Removes the attribute `name` of `object` when it has one, so that it can be written anew.
void delete_attribute_if_present(hid_t object, const std::string& name);

// Removes the link `name` below `loc` when there is one.
void delete_link_if_present(hid_t loc, const std::string& name);

// The names of the links directly below `loc`, in name order.
std::vector<std::string> link_names(hid_t loc);

}  // namespace Travine::h5
