/*
 * Looks up quantities in an HDF5 record already held in memory and renders the record as text. A
 * lookup falls from the exact path to the path without leading slashes and then to a leaf name
 * that occurs once. It hands back a reference into the record, which lasts only as long as the
 * entry does. The printout is built as one string and reaches the stream in a single write.
 */
#include "travine/hdf5/hdf5_contents.h"

#include <unordered_map>

#include "travine/core/errors.h"
#include "travine/core/kind_label.h"
#include "travine/core/text_forms.h"

namespace Travine {

std::string _h5_leaf_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Two passes are needed: the first counts each leaf, so that the second can drop a shared leaf
// altogether, its first occurrence included. With a/x, b/x and c/y the result holds only y -> c/y.
OrderedMap<std::string> Hdf5Contents::leaf_names() const {
  std::unordered_map<std::string, int> counts;
  for (const auto& [p, v] : quantities) ++counts[_h5_leaf_name(p)];
  OrderedMap<std::string> out;
  for (const auto& [p, v] : quantities) {
    std::string leaf = _h5_leaf_name(p);
    if (counts[leaf] == 1) out.insert_or_assign(std::move(leaf), p);
  }
  return out;
}

const Value& Hdf5Contents::get(const std::string& name) const {
  if (const Value* v = quantities.find(name)) return *v;
  // Only leading slashes go: "//a/b" becomes "a/b".
  const std::size_t start = name.find_first_not_of('/');
  const std::string stripped = start == std::string::npos ? std::string() : name.substr(start);
  if (const Value* v = quantities.find(stripped)) return *v;
  const OrderedMap<std::string> leaves = leaf_names();
  if (const std::string* p = leaves.find(name)) return quantities.at(*p);
  throw MissingKeyError("Quantity " + quoted_form(name) +
                        " not found. Available paths: " + list_form(dataset_names()));
}

namespace {

// Zero-dimensional arrays of other element types are printed by shape and dtype, like larger
// arrays.
bool is_typed_scalar(const Array& a) {
  return a.ndim() == 0 &&
         (a.dtype().is_numeric() || a.dtype().is_bool() || a.dtype().is_datetime());
}

std::string quantity_line(const std::string& name, const Value& value) {
  if (value.is_array() && !is_typed_scalar(value.as_array())) {
    const Array& a = value.as_array();
    return "    - " + name + ": shape=" + shape_form(a.shape()) + ", dtype=" + a.dtype().name() +
           "\n";
  }
  // A typed scalar shows its element type name; anything else its kind word.
  const bool typed = value.is_array();
  const std::string type = typed ? value.as_array().dtype().name() : kind_label(value);
  const std::string text = typed ? element_form(value.as_array(), 0) : value_form(value);
  return "    - " + name + ": type=" + type + ", value=" + text + "\n";
}

}  // namespace

void print_hdf5_quantities(const Hdf5Contents& source, std::optional<std::size_t> max_items,
                           bool show_attrs, std::ostream& out) {
  std::string text = "HDF5 file : " + path_form(source.path) + "\n";
  text += "  groups     : " + std::to_string(source.groups.size()) + "\n";
  text += "  quantities : " + std::to_string(source.n_quantities()) + "\n";
  // The root's attributes sit under the empty path; without them the line is left out.
  if (const ValueMap* root = source.attributes.find(""); root != nullptr && !root->empty()) {
    text += "  root attrs : " + list_form(root->keys()) + "\n";
  }
  text += "  quantities :\n";
  std::size_t shown = 0;
  for (const auto& [name, value] : source.quantities) {
    // Without a limit everything is shown. With 5 quantities and a limit of 2 the loop stops at
    // the third, and the last line reads "... (3 more)".
    if (max_items && shown >= *max_items) break;
    ++shown;
    text += quantity_line(name, value);
    if (show_attrs) {
      const ValueMap* attrs = source.attributes.find(name);
      if (attrs != nullptr && !attrs->empty()) text += "        attrs: " + map_form(*attrs) + "\n";
    }
  }
  if (shown < source.quantities.size()) {
    text += "    ... (" + std::to_string(source.quantities.size() - shown) + " more)\n";
  }
  out << text;
}

}  // namespace Travine
