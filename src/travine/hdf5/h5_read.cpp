/*
 * Reads HDF5 datasets and attributes into values. A stored type is first turned into a Plan, which
 * fixes the memory type, the element size and the form of the result; the plan then drives the
 * read and the decoding. Declared sizes are checked against the file and the memory before the
 * data buffer is allocated, because a damaged header can declare any size. Numbers, booleans and
 * fixed strings land in the result's own storage or are mapped from the file, while other forms go
 * through a temporary buffer and are decoded one by one. Time stamps take a shorter path without a
 * plan.
 */
#include "travine/hdf5/h5_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/memory.h"
#include "travine/core/text_forms.h"
#include "travine/hdf5/h5_as_str.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_types_internal.h"

namespace Travine::h5 {

namespace {

// How the elements of one stored type land in memory and what they become.
struct Plan {
  enum class Form {
    Native,       // numbers, enumerations as integers, bitfields: the bytes are the result
    Bool,         // the two-valued enumeration, read as an 8-bit enumeration FALSE=0/TRUE=1
    Complex,      // compound of two reals, read as an interleaved native pair
    FixedString,  // |S{n}, NUL padded
    VlenString,   // char* per element
    ObjectRef,
    RegionRef,
    Compound,  // one map per element
    Opaque,    // byte string per element
    VlenSeq,   // hvl_t per element
  };
  Form form = Form::Native;
  DType dtype;  // element type of the result array
  // Holds a memory type made for this plan and stays empty when mem is a predefined type, which
  // belongs to the library and must not be closed. Since mem is a bare copy of the identifier,
  // replacing owned means setting mem again.
  Datatype owned;
  hid_t mem = H5I_INVALID_HID;  // memory type: `owned` or a predefined type
  // Bytes of one stored point in memory. For an array type that is the whole array: three 4-byte
  // integers give 12 here, while dtype still names the 4-byte element.
  std::size_t mem_size = 0;
  Shape extra;  // dimensions of an array element type
  bool utf8 = false;
  bool has_vlen = false;  // memory must be reclaimed after reading
  struct Member {
    std::string name;
    // Position in the memory layout that make_plan lays out, which need not match the member's
    // offset in the file.
    std::size_t offset = 0;
    std::unique_ptr<Plan> plan;
  };
  std::vector<Member> members;  // Compound
  std::unique_ptr<Plan> base;   // VlenSeq

  // Whether the bytes HDF5 delivers can serve as a typed result array. The other forms hold
  // pointers, references or nested parts, so their elements become one Value each in an object
  // array.
  bool typed_array() const {
    return form == Form::Native || form == Form::Bool || form == Form::Complex ||
           form == Form::FixedString;
  }
};

std::string class_name(H5T_class_t c) {
  switch (c) {
    case H5T_INTEGER:
      return "integer";
    case H5T_FLOAT:
      return "float";
    case H5T_TIME:
      return "time";
    case H5T_STRING:
      return "string";
    case H5T_BITFIELD:
      return "bitfield";
    case H5T_OPAQUE:
      return "opaque";
    case H5T_COMPOUND:
      return "compound";
    case H5T_REFERENCE:
      return "reference";
    case H5T_ENUM:
      return "enum";
    case H5T_VLEN:
      return "variable-length sequence";
    case H5T_ARRAY:
      return "array";
    default:
      return "unknown";
  }
}

[[noreturn]] void unsupported(const std::string& what) {
  throw TypeError("Unsupported HDF5 element type: " + what);
}

Datatype owned_type(hid_t id, std::string_view what) { return Datatype(check_id(id, what)); }

void set_owned(Plan& p, Datatype t) {
  p.owned = std::move(t);
  p.mem = p.owned.get();
  p.mem_size = H5Tget_size(p.mem);
}

void set_predefined(Plan& p, hid_t t) {
  p.mem = t;
  p.mem_size = H5Tget_size(t);
}

// The memory type of plain integers and reals is HDF5's own native type, which needs no copy.
void set_native_number(Plan& p) {
  // An invalid identifier means there is no predefined type for this element type; the plan then
  // builds a memory type and owns it.
  const hid_t native = native_number_type(p.dtype);
  if (native != H5I_INVALID_HID)
    set_predefined(p, native);
  else
    set_owned(p, element_type(p.dtype));
}

std::string member_name(hid_t type, unsigned i) {
  char* raw = H5Tget_member_name(type, i);
  if (raw == nullptr) fail("unable to get member name");
  // HDF5 allocated the name, so it goes back through HDF5's own H5free_memory once it has been
  // copied.
  std::string name(raw);
  H5free_memory(raw);
  return name;
}

// Accepts the two members in either order, but each name must carry its own value: FALSE=0 with
// TRUE=1 passes, while FALSE=1 with TRUE=0 does not and is later read as an integer enumeration.
bool is_bool_enum(hid_t type) {
  if (H5Tget_nmembers(type) != 2) return false;
  Datatype super = owned_type(H5Tget_super(type), "unable to get enum base type");
  // The member value is fetched into a long long below, so a base wider than 8 bytes would be
  // written past its end.
  if (H5Tget_size(super.get()) > 8) return false;
  const char* names[2] = {"FALSE", "TRUE"};
  for (unsigned i = 0; i < 2; ++i) {
    if (member_name(type, i) != names[0] && member_name(type, i) != names[1]) return false;
    long long value = 0;
    check(H5Tget_member_value(type, i, &value), "unable to get enum value");
    // The value comes in the base type's layout; convert it to a native long long.
    long long converted = 0;
    std::memcpy(&converted, &value, H5Tget_size(super.get()));
    // H5Tconvert works in place and needs room for the larger of the two types, which the 8 bytes
    // of a long long give. A one-byte or byte-swapped base thus comes out as an ordinary 0 or 1.
    check(H5Tconvert(super.get(), H5T_NATIVE_LLONG, 1, &converted, nullptr, H5P_DEFAULT),
          "unable to convert enum value");
    const long long expected = member_name(type, i) == "TRUE" ? 1 : 0;
    if (converted != expected) return false;
  }
  return true;
}

// Compound of two reals of one size named r/i or real/imag.
bool is_complex_compound(hid_t type, std::string* re, std::string* im, std::size_t* part_size) {
  // The outputs are set only when the answer is true. The order of the members counts: a compound
  // with the imaginary part first is not taken as complex and is read as a map.
  if (H5Tget_nmembers(type) != 2) return false;
  const std::string a = member_name(type, 0);
  const std::string b = member_name(type, 1);
  if (!((a == "r" && b == "i") || (a == "real" && b == "imag"))) return false;
  Datatype ta = owned_type(H5Tget_member_type(type, 0), "unable to get member type");
  Datatype tb = owned_type(H5Tget_member_type(type, 1), "unable to get member type");
  if (H5Tget_class(ta.get()) != H5T_FLOAT || H5Tget_class(tb.get()) != H5T_FLOAT) return false;
  if (H5Tget_size(ta.get()) != H5Tget_size(tb.get())) return false;
  *re = a;
  *im = b;
  *part_size = H5Tget_size(ta.get());
  return true;
}

std::unique_ptr<Plan> make_plan(hid_t type);

// A number's bits must lie inside its bytes. The HDF5 library converts a number bit by bit over
// the precision its type declares, so a damaged type (65,535 bits in an 8-byte integer) would make
// it read and write far past the values it converts.
void check_number_bits(hid_t type) {
  const std::size_t bits = 8 * H5Tget_size(type);
  const std::size_t precision = H5Tget_precision(type);
  const int offset = H5Tget_offset(type);
  const std::string kind =
      "its " + class_name(H5Tget_class(type)) + " type of " + std::to_string(bits / 8) + " bytes";
  // Precision is compared with the size first, so the subtraction cannot wrap. In a 2-byte type
  // with 12 bits of precision, an offset of 4 passes (4 <= 16 - 12) and an offset of 5 is refused.
  if (precision == 0 || offset < 0 || precision > bits ||
      static_cast<std::size_t>(offset) > bits - precision) {
    throw InvalidValueError(kind + " declares " + std::to_string(precision) + " bits from bit " +
                            std::to_string(offset) + " (a damaged type)");
  }
  if (H5Tget_class(type) != H5T_FLOAT) return;
  std::size_t sign = 0, exponent = 0, exponent_bits = 0, mantissa = 0, mantissa_bits = 0;
  H5Tget_fields(type, &sign, &exponent, &exponent_bits, &mantissa, &mantissa_bits);
  // The length is tested before it is subtracted, again to avoid wrapping. In an IEEE 4-byte real
  // the sign at bit 31 fits (31 <= 32 - 1), and so do the 8 exponent bits at bit 23 (23 <= 32 -
  // 8).
  const auto fits = [&](std::size_t at, std::size_t n) {
    return n <= precision && at <= precision - n;
  };
  if (!fits(sign, 1) || !fits(exponent, exponent_bits) || !fits(mantissa, mantissa_bits)) {
    throw InvalidValueError(kind + " has fields beyond its " + std::to_string(precision) +
                            " bits (a damaged type)");
  }
}

// Asks HDF5 about the type alone and reads no data. Compound, sequence and array types plan their
// parts by calling this again, so one unsupported or damaged part makes the whole type fail.
std::unique_ptr<Plan> make_plan(hid_t type) {
  auto p = std::make_unique<Plan>();
  const H5T_class_t cls = H5Tget_class(type);
  if (cls == H5T_NO_CLASS) fail("unable to get type class");
  const std::size_t size = H5Tget_size(type);
  // This has to precede any read that converts the number. Enumerations are not covered here, as
  // their bits are described by their base type, which is checked in their own case.
  if (cls == H5T_INTEGER || cls == H5T_FLOAT || cls == H5T_BITFIELD) check_number_bits(type);
  switch (cls) {
    case H5T_INTEGER: {
      const bool is_signed = H5Tget_sign(type) != H5T_SGN_NONE;
      p->dtype = integer_dtype(size, is_signed);
      set_native_number(*p);
      return p;
    }
    case H5T_FLOAT:
      p->dtype = real_dtype(size);
      set_native_number(*p);
      return p;
    case H5T_BITFIELD:
      p->dtype = integer_dtype(size, false);
      // HDF5 keeps bitfields in a class apart from integers, so the memory type must be a bitfield
      // too, although the result is labelled as unsigned integers.
      set_predefined(*p, size <= 1   ? H5T_NATIVE_B8
                         : size <= 2 ? H5T_NATIVE_B16
                         : size <= 4 ? H5T_NATIVE_B32
                                     : H5T_NATIVE_B64);
      if (size > 8) unsupported("bitfield of " + std::to_string(size) + " bytes");
      return p;
    case H5T_ENUM: {
      if (is_bool_enum(type)) {
        p->form = Plan::Form::Bool;
        p->dtype = DTypeKind::Bool;
        set_owned(*p, element_type(p->dtype));
        return p;
      }
      // Other enumerations read as their integer values.
      check_number_bits(owned_type(H5Tget_super(type), "unable to get enum base type").get());
      // The native form has its base integer in this machine's byte order, so the bytes read can
      // be taken as plain integers. The size and sign of that base, not of the stored one, choose
      // the element type.
      Datatype native =
          owned_type(H5Tget_native_type(type, H5T_DIR_ASCEND), "unable to get native type");
      Datatype super = owned_type(H5Tget_super(native.get()), "unable to get enum base type");
      const std::size_t base = H5Tget_size(super.get());
      if (base != 1 && base != 2 && base != 4 && base != 8)
        unsupported("enum of " + std::to_string(base) + " bytes");
      p->dtype = integer_dtype(base, H5Tget_sign(super.get()) != H5T_SGN_NONE);
      set_owned(*p, std::move(native));
      return p;
    }
    case H5T_STRING: {
      // The character set matters when a variable-length string is decoded: UTF-8 becomes text,
      // anything else stays a byte string. Fixed-length strings stay bytes in both cases.
      p->utf8 = H5Tget_cset(type) == H5T_CSET_UTF8;
      if (check_tri(H5Tis_variable_str(type), "unable to check string type")) {
        p->form = Plan::Form::VlenString;
        p->dtype = DTypeKind::Object;
        p->has_vlen = true;
        set_owned(*p, string_type(H5T_VARIABLE, p->utf8));
      } else {
        p->form = Plan::Form::FixedString;
        p->dtype = DType(DTypeKind::Bytes, static_cast<std::uint32_t>(size));
        set_owned(*p, string_type(size, p->utf8));
      }
      return p;
    }
    case H5T_REFERENCE:
      p->dtype = DTypeKind::Object;
      if (check_tri(H5Tequal(type, H5T_STD_REF_OBJ), "unable to compare types")) {
        p->form = Plan::Form::ObjectRef;
        set_predefined(*p, H5T_STD_REF_OBJ);
      } else if (check_tri(H5Tequal(type, H5T_STD_REF_DSETREG), "unable to compare types")) {
        p->form = Plan::Form::RegionRef;
        set_predefined(*p, H5T_STD_REF_DSETREG);
      } else {
        unsupported("reference");
      }
      return p;
    case H5T_OPAQUE:
      p->form = Plan::Form::Opaque;
      p->dtype = DTypeKind::Object;
      set_owned(*p, owned_type(H5Tcopy(type), "unable to copy type"));
      return p;
    case H5T_COMPOUND: {
      std::string re, im;
      std::size_t part = 0;
      // Tested before the general case, so that a real and imaginary pair becomes one complex
      // number instead of a map with two entries.
      if (is_complex_compound(type, &re, &im, &part)) {
        p->form = Plan::Form::Complex;
        // Two 4-byte reals give Complex64 and two 8-byte reals give Complex128. The member names
        // go into the memory type as well, because HDF5 pairs compound members by name.
        p->dtype = part <= sizeof(float) ? DTypeKind::Complex64 : DTypeKind::Complex128;
        set_owned(*p, complex_type(part, re, im));
        return p;
      }
      const int n = H5Tget_nmembers(type);
      if (n < 0) fail("unable to get member count");
      std::size_t offset = 0;
      for (int i = 0; i < n; ++i) {
        Datatype mt = owned_type(H5Tget_member_type(type, static_cast<unsigned>(i)),
                                 "unable to get member type");
        Plan::Member m;
        m.name = member_name(type, static_cast<unsigned>(i));
        m.plan = make_plan(mt.get());
        // Each member starts at a multiple of 8. Members of 1, 12 and 4 bytes land at 0, 8 and 24:
        // after the second the offset is 20, which rounds up to 24. The total of 28 is not
        // rounded, so decoding must not rely on aligned elements.
        const std::size_t align = 8;
        offset = (offset + align - 1) / align * align;
        m.offset = offset;
        offset += m.plan->mem_size;
        // One variable-length part anywhere below is enough: reclaiming walks the whole compound
        // type, so the flag has to reach the outermost plan.
        p->has_vlen = p->has_vlen || m.plan->has_vlen;
        p->members.push_back(std::move(m));
      }
      // HDF5 refuses a compound type of size zero, so one without members gets a single byte.
      Datatype t = owned_type(H5Tcreate(H5T_COMPOUND, offset == 0 ? 1 : offset),
                              "unable to create compound type");
      // The stored names are kept, since HDF5 matches members by name and not by position when it
      // converts a compound.
      for (const auto& m : p->members) {
        check(H5Tinsert(t.get(), m.name.c_str(), m.offset, m.plan->mem), "unable to insert member");
      }
      p->form = Plan::Form::Compound;
      p->dtype = DTypeKind::Object;
      set_owned(*p, std::move(t));
      return p;
    }
    case H5T_VLEN: {
      Datatype super = owned_type(H5Tget_super(type), "unable to get base type");
      // The plan of the items is kept after the type is built, because decoding needs its mem_size
      // to step through a sequence and its form to interpret the items.
      p->base = make_plan(super.get());
      p->form = Plan::Form::VlenSeq;
      p->dtype = DTypeKind::Object;
      p->has_vlen = true;
      set_owned(*p, owned_type(H5Tvlen_create(p->base->mem), "unable to create vlen type"));
      return p;
    }
    case H5T_ARRAY: {
      const int rank = H5Tget_array_ndims(type);
      if (rank < 0) fail("unable to get array rank");
      std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
      if (H5Tget_array_dims2(type, dims.data()) < 0) fail("unable to get array dimensions");
      Datatype super = owned_type(H5Tget_super(type), "unable to get base type");
      auto base = make_plan(super.get());
      // A plan has room for one set of extra dimensions, so an array whose elements are arrays
      // themselves cannot be described.
      if (!base->extra.empty()) unsupported("nested array");
      Datatype t = owned_type(H5Tarray_create2(base->mem, static_cast<unsigned>(rank), dims.data()),
                              "unable to create array type");
      // The element's plan now becomes the array's plan: form, dtype and has_vlen stay, while mem
      // and mem_size cover the whole array. The array type had to be created first, because this
      // assignment closes the element type the plan may own, and mem must be renewed right after
      // it.
      base->owned = std::move(t);
      base->mem = base->owned.get();
      base->mem_size = H5Tget_size(base->mem);
      for (hsize_t d : dims) base->extra.push_back(static_cast<std::int64_t>(d));
      return base;
    }
    default:
      unsupported(class_name(cls));
  }
}

// Gives attributes and datasets, which HDF5 serves through separate calls, one interface for
// reading. It borrows the identifier and does not close it; the types and dataspaces it returns
// are owned by the caller.
struct Source {
  hid_t id;
  bool attribute;

  Datatype type() const {
    return owned_type(attribute ? H5Aget_type(id) : H5Dget_type(id), "unable to get datatype");
  }
  Dataspace space() const {
    return Dataspace(
        check_id(attribute ? H5Aget_space(id) : H5Dget_space(id), "unable to get dataspace"));
  }
  void read(hid_t mem, void* buf) const {
    if (attribute) {
      check(H5Aread(id, mem, buf), "unable to read attribute");
    } else {
      check(H5Dread(id, mem, H5S_ALL, H5S_ALL, H5P_DEFAULT, buf), "unable to read data");
    }
  }
  std::string label() const {
    if (attribute) {
      // The first call passes no buffer and learns the length alone, which leaves out the closing
      // NUL; the extra byte makes room for it and the resize drops it again.
      const ssize_t n = H5Aget_name(id, 0, nullptr);
      std::string name(n > 0 ? static_cast<std::size_t>(n) + 1 : 1, '\0');
      if (n > 0) H5Aget_name(id, name.size(), name.data());
      name.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
      return "Attribute " + quoted_form(name);
    }
    return "Dataset " + quoted_form(object_name(id));
  }
  // The label with the object an attribute belongs to: for errors only, as finding that object's
  // name may walk the whole file.
  std::string full_label() const {
    if (!attribute) return label();
    const std::string owner = object_name(id);
    return label() + (owner.empty() ? "" : " of " + quoted_form(owner));
  }
};

Source source_of(hid_t id) {
  const H5I_type_t t = id_type(id);
  if (t == H5I_ATTR) return {id, true};
  if (t == H5I_DATASET) return {id, false};
  throw TypeError("Expected an HDF5 dataset or attribute, got " + quoted_form(object_name(id)));
}

// The dataspace as (shape, element count); nullopt for a null dataspace.
std::optional<std::pair<Shape, std::int64_t>> space_shape(hid_t space) {
  const H5S_class_t cls = H5Sget_simple_extent_type(space);
  if (cls == H5S_NO_CLASS) fail("unable to get dataspace class");
  if (cls == H5S_NULL) return std::nullopt;
  // A scalar has no dimensions but still holds one element, unlike a null dataspace, which holds
  // none and is reported as nullopt.
  if (cls == H5S_SCALAR) return std::make_pair(Shape{}, std::int64_t{1});
  const int rank = H5Sget_simple_extent_ndims(space);
  if (rank < 0) fail("unable to get dataspace rank");
  std::vector<hsize_t> dims(static_cast<std::size_t>(rank));
  if (H5Sget_simple_extent_dims(space, dims.data(), nullptr) < 0)
    fail("unable to get dataspace dimensions");
  Shape shape;
  std::int64_t count = 1;
  bool overflow = false;
  for (hsize_t d : dims) {
    if (d > static_cast<hsize_t>(INT64_MAX)) overflow = true;
    const auto di = static_cast<std::int64_t>(d);
    shape.push_back(di);
    if (!overflow && __builtin_mul_overflow(count, di, &count)) overflow = true;
  }
  // INT64_MAX marks a count that does not fit. Two dimensions of 2^40 would give 2^80, so the
  // multiplication overflows and its wrapped result is replaced here. checked_bytes refuses this
  // mark, and saturating_bytes turns it into SIZE_MAX.
  if (overflow) count = INT64_MAX;
  return std::make_pair(std::move(shape), count);
}

// Bytes for `count` elements of `size` each, refusing what cannot fit in memory.
std::size_t checked_bytes(const Source& src, const Shape& shape, std::int64_t count,
                          std::size_t size) {
  // The shape serves the error message; the size comes from count times size. For an array element
  // type the caller can pass points and whole-array sizes, so count need not equal the product of
  // the shape.
  std::size_t nbytes = 0;
  const std::size_t limit = physical_memory_bytes();
  if (count == INT64_MAX ||
      __builtin_mul_overflow(static_cast<std::size_t>(count), size, &nbytes) || nbytes > limit) {
    throw InvalidValueError(src.label() + " of shape " + shape_form(shape) + " declares " +
                            (count == INT64_MAX ? std::string("too many") : std::to_string(count)) +
                            " elements of " + std::to_string(size) +
                            " bytes, more than this machine's memory (" + std::to_string(limit) +
                            " bytes)");
  }
  return nbytes;
}

// Does not throw, so that check_dataset_storage can first compare the declared size with what the
// file holds. SIZE_MAX then stands for more than could be available.
std::size_t saturating_bytes(std::int64_t count, std::size_t size) {
  std::size_t nbytes = 0;
  if (count == INT64_MAX || __builtin_mul_overflow(static_cast<std::size_t>(count), size, &nbytes))
    return SIZE_MAX;
  return nbytes;
}

// Where a dataset's data lie, asked of HDF5 once for both the size check and the mapping.
struct Placement {
  H5D_layout_t layout = H5D_LAYOUT_ERROR;
  bool external = false;         // contiguous data in files of their own
  haddr_t offset = HADDR_UNDEF;  // contiguous data written in this file: where they start
  File file;                     // the dataset's file, when `offset` is defined
  hsize_t file_size = 0;
};

// Whether the object header holds an external file list. HDF5 reports a contiguous address only
// for data in the file itself, but a damaged header could carry both.
bool has_external_file_list(hid_t dataset) {
  constexpr unsigned EXTERNAL_FILE_LIST_MESSAGE = 7;
#if H5_VERSION_GE(1, 12, 0)
  H5O_native_info_t info;
  check(H5Oget_native_info(dataset, &info, H5O_NATIVE_INFO_HDR), "unable to get object info");
#else
  H5O_info_t info;
  check(H5Oget_info2(dataset, &info, H5O_INFO_HDR), "unable to get object info");
#endif
  // The mask has one bit for each kind of header message. Shifting right by 7 brings the wanted
  // bit to the lowest place, where the final 1U isolates it.
  return (info.hdr.mesg.present >> EXTERNAL_FILE_LIST_MESSAGE & 1U) != 0;
}

Placement placement_of(hid_t dataset) {
  Placement p;
  p.offset = H5Dget_offset(dataset);
  H5Eclear2(H5E_DEFAULT);  // an undefined address is reported as an error too
  if (p.offset != HADDR_UNDEF && !has_external_file_list(dataset)) {
    // The common case, without copying the creation properties: only contiguous data written in
    // the file have an address.
    p.layout = H5D_CONTIGUOUS;
  } else {
    // The address is dropped until the creation properties confirm contiguous data in this file,
    // because the size check and the mapping both take a defined offset as proof of that.
    p.offset = HADDR_UNDEF;
    const PropList dcpl(
        check_id(H5Dget_create_plist(dataset), "unable to get dataset creation properties"));
    p.layout = H5Pget_layout(dcpl.get());
    if (p.layout < 0) fail("unable to get dataset layout");
    p.external = H5Pget_external_count(dcpl.get()) != 0;
    if (p.layout != H5D_CONTIGUOUS || p.external) return p;
    // Asked again now that the layout is known. If it is still undefined, nothing was written yet:
    // the file stays unset, and the storage check falls back to the memory limit.
    p.offset = H5Dget_offset(dataset);
    H5Eclear2(H5E_DEFAULT);
    if (p.offset == HADDR_UNDEF) return p;
  }
  // H5Iget_file_id hands out a new reference to the file, which the owner in the placement gives
  // back.
  p.file = File(check_id(H5Iget_file_id(dataset), "unable to get the dataset's file"));
  check(H5Fget_filesize(p.file.get(), &p.file_size), "unable to get file size");
  return p;
}

// A dataset whose data lie in the file cannot declare more than the file holds: contiguous data
// must end inside the file, compact data inside its header message. Storage never written (a
// contiguous dataset without an address, chunks not written) reads as the fill value, which may
// legitimately be large; it is bounded by the memory available, `result_bytes` being what the
// read fills.
void check_dataset_storage(const Source& src, const Placement& where, hid_t file_type,
                           const Shape& shape, std::int64_t points, std::size_t result_bytes) {
  const std::size_t item = H5Tget_size(file_type);
  std::size_t stored = 0;
  // Both callers leave out empty datasets, so there is at least one point. An overflow counts as
  // too much in the two branches that compare with stored bytes; the last branch uses
  // result_bytes, which saturates instead.
  const bool overflow = __builtin_mul_overflow(static_cast<std::size_t>(points), item, &stored);
  const auto more_than_the_file = [&](const std::string& holds) {
    throw InvalidValueError(src.label() + " of shape " + shape_form(shape) + " declares " +
                            std::to_string(points) + " elements of " + std::to_string(item) +
                            " bytes, more than the file holds (" + holds + ")");
  };
  if (where.layout == H5D_COMPACT) {
    const hsize_t compact = H5Dget_storage_size(src.id);
    if (overflow || stored > compact) more_than_the_file(std::to_string(compact) + " bytes stored");
    return;
  }
  if (where.offset != HADDR_UNDEF) {
    // The offset is compared first, so that the unsigned subtraction cannot wrap. With a file of
    // 10240 bytes and data starting at 2048, 8192 bytes remain: 1024 elements of 8 bytes pass and
    // 1025 are refused.
    if (overflow || where.offset > where.file_size || stored > where.file_size - where.offset) {
      more_than_the_file(std::to_string(where.file_size) + " bytes, the data starting at byte " +
                         std::to_string(where.offset));
    }
    return;
  }
  // Chunked data, data in external files and contiguous data without an address end up here. Their
  // stored size is no bound for the shape, so the memory the result needs is what counts.
  const std::size_t available = available_memory_bytes();
  if (result_bytes > available) {
    throw InvalidValueError(src.label() + " of shape " + shape_form(shape) + " needs " +
                            std::to_string(result_bytes) +
                            " bytes, more than the memory available (" + std::to_string(available) +
                            " bytes); the parts never written read as its fill value");
  }
}

// The dataset's `nbytes` as a mapping of its file, when they lie there exactly as `mem` reads
// them and start at a multiple of `alignment`; nullptr otherwise (the caller reads them).
std::shared_ptr<Storage> mapped_dataset(const Source& src, const Placement& where, hid_t file_type,
                                        hid_t mem, std::size_t nbytes, std::size_t alignment) {
  if (!mapping_file_data() || nbytes == 0 || where.offset == HADDR_UNDEF ||
      where.offset % alignment != 0)
    return nullptr;
  // The stored and memory types must be equal, as a mapping converts nothing: integers in the
  // other byte order have to be read. The storage size must match too, so that the mapping covers
  // exactly the elements.
  if (H5Tequal(file_type, mem) <= 0 || H5Dget_storage_size(src.id) != nbytes) return nullptr;
  const PropList fapl(
      check_id(H5Fget_access_plist(where.file.get()), "unable to get file access properties"));
  // Only the default (POSIX) driver's handle is a file descriptor.
  if (H5Pget_driver(fapl.get()) != H5FD_SEC2) return nullptr;
  void* handle = nullptr;
  // Failing to get a descriptor is no error for the caller, who reads the data instead; the stack
  // is cleared so that the failure does not turn up in a later message.
  if (H5Fget_vfd_handle(where.file.get(), fapl.get(), &handle) < 0 || handle == nullptr) {
    H5Eclear2(H5E_DEFAULT);
    return nullptr;
  }
  return Storage::map_file_range(*static_cast<const int*>(handle), where.offset, nbytes);
}

// Frees the variable-length parts HDF5 allocated while reading, on every path.
class VlenReclaimer {
 public:
  // Borrows the memory type and the buffer, so both must outlive this object. The count is in
  // points, not array elements: ten points holding three strings each count as ten.
  VlenReclaimer(hid_t mem, std::int64_t count, void* buf) : mem_(mem), count_(count), buf_(buf) {}
  ~VlenReclaimer() {
    // The buffer is described as a flat run, whatever the dataset's shape, since reclaiming needs
    // just the number of points. Failures are cleared and not thrown, because this is a
    // destructor.
    const hsize_t dims[1] = {static_cast<hsize_t>(count_)};
    const hid_t space = H5Screate_simple(1, dims, nullptr);
    if (space < 0) {
      H5Eclear2(H5E_DEFAULT);
      return;
    }
#if H5_VERSION_GE(1, 12, 0)
    if (H5Treclaim(mem_, space, H5P_DEFAULT, buf_) < 0) H5Eclear2(H5E_DEFAULT);
#else
    if (H5Dvlen_reclaim(mem_, space, H5P_DEFAULT, buf_) < 0) H5Eclear2(H5E_DEFAULT);
#endif
    H5Sclose(space);
  }
  VlenReclaimer(const VlenReclaimer&) = delete;
  VlenReclaimer& operator=(const VlenReclaimer&) = delete;

 private:
  hid_t mem_;
  std::int64_t count_;
  void* buf_;
};

// Declared ahead because it and base_element call each other for compound members and sequence
// items.
Value element_value(const Plan& p, const std::byte* at);

Value native_value(DType dtype, const std::byte* at) {
  return visit_dtype(dtype, [&](auto tag) -> Value {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, Value> ||
                  std::is_same_v<T, Datetime64> || std::is_same_v<T, bool>) {
      return Value();
    } else {
      // Copied out instead of read in place, as the address need not be aligned for T. A compound
      // of an 8-byte and a 1-byte integer takes 9 bytes, so the second item of a sequence of them
      // starts at byte 9.
      T x;
      std::memcpy(&x, at, sizeof x);
      // Reals of any stored size are handed on as double and complex numbers as a pair of doubles,
      // while integers keep their own type.
      if constexpr (std::is_same_v<T, Float16>) {
        return Value(static_cast<double>(x.to_float()));
      } else if constexpr (std::is_same_v<T, std::complex<float>>) {
        return Value(std::complex<double>(x.real(), x.imag()));
      } else if constexpr (std::is_floating_point_v<T>) {
        return Value(static_cast<double>(x));
      } else {
        return Value(x);
      }
    }
  });
}

// Decodes one element and takes no account of the plan's extra dimensions; the caller steps over
// those. Texts and items are copied out of the buffer, because the parts HDF5 allocated are freed
// when the read is done.
Value base_element(const Plan& p, const std::byte* at) {
  switch (p.form) {
    case Plan::Form::Native:
    case Plan::Form::Complex:
      return native_value(p.dtype, at);
    case Plan::Form::Bool:
      return Value(*at != std::byte{0});
    case Plan::Form::FixedString: {
      // The stored width bounds the string, as a full one has no closing NUL. Padding is cut from
      // the end alone: in 6 bytes, "ab", a NUL, "c" and two NULs keep their first four bytes.
      std::string s(reinterpret_cast<const char*>(at), p.dtype.width());
      while (!s.empty() && s.back() == '\0') s.pop_back();
      return Value(Bytes{std::move(s)});
    }
    case Plan::Form::VlenString: {
      const char* s = nullptr;
      std::memcpy(&s, at, sizeof s);
      // An element without a string comes as a null pointer and reads as empty text; building a
      // string from it directly would be undefined.
      const std::string_view text = s == nullptr ? std::string_view() : std::string_view(s);
      if (p.utf8) return Value(_h5_as_str(text));
      return Value(Bytes{std::string(text)});
    }
    case Plan::Form::ObjectRef: {
      hobj_ref_t ref = 0;
      // The reference is described and not followed, so a target that no longer exists does no
      // harm here; zero is the null reference.
      std::memcpy(&ref, at, sizeof ref);
      return Value(OtherValue{
          "Reference", ref == 0 ? "<HDF5 object reference (null)>" : "<HDF5 object reference>"});
    }
    case Plan::Form::RegionRef:
      return Value(OtherValue{"RegionReference", "<HDF5 region reference>"});
    case Plan::Form::Opaque:
      // Raw bytes of no declared meaning: kept apart from byte strings, which get decoded.
      return Value(OtherValue{
          "void",
          value_form(Value(Bytes{std::string(reinterpret_cast<const char*>(at), p.mem_size)}))});
    case Plan::Form::Compound: {
      ValueMap map;
      for (const auto& m : p.members)
        map.insert_or_assign(m.name, element_value(*m.plan, at + m.offset));
      return Value(std::move(map));
    }
    case Plan::Form::VlenSeq: {
      hvl_t v;
      std::memcpy(&v, at, sizeof v);
      const Plan& b = *p.base;
      const auto* items = static_cast<const std::byte*>(v.p);
      // Plain numbers and fixed strings become a typed one-dimensional array in storage of its
      // own. Booleans and items with array dimensions go through the loop below, which gives a
      // sequence of single values.
      if (b.typed_array() && b.extra.empty() && b.form != Plan::Form::Bool) {
        auto storage = Storage::allocate(v.len * b.mem_size);
        // An empty sequence may carry a null pointer, which memcpy must not be given.
        if (v.len != 0) std::memcpy(storage->mutable_data(), items, v.len * b.mem_size);
        const auto n = static_cast<std::int64_t>(v.len);
        return Value(Array(b.dtype, Shape{n}, {1}, 0, std::move(storage)));
      }
      Sequence seq;
      for (std::size_t i = 0; i < v.len; ++i)
        seq.push_back(element_value(b, items + i * b.mem_size));
      return Value(std::move(seq));
    }
  }
  return Value();
}

// One element of a (possibly array-typed) plan; array elements become sequences.
Value element_value(const Plan& p, const std::byte* at) {
  if (p.extra.empty()) return base_element(p, at);
  const std::int64_t n = shape_size(p.extra);
  // An array element of 2 by 3 four-byte integers has mem_size 24 and n 6, hence a step of 4. The
  // six values come out as one flat sequence in C order, without nesting by dimension.
  const std::size_t step = p.mem_size / static_cast<std::size_t>(n == 0 ? 1 : n);
  Sequence seq;
  for (std::int64_t i = 0; i < n; ++i)
    seq.push_back(base_element(p, at + static_cast<std::size_t>(i) * step));
  return Value(std::move(seq));
}

}  // namespace

// For an array type this is the type of its elements. The plan is built in full and thrown away,
// so an unsupported or damaged type throws here just as it would when read.
DType stored_dtype(hid_t type) { return make_plan(type)->dtype; }

Shape stored_shape(hid_t obj) {
  const Source src = source_of(obj);
  const Dataspace space = src.space();
  const auto s = space_shape(space.get());
  // A null dataspace and a scalar both give an empty shape. The dimensions of an array element
  // type are not included, whereas the array from read_raw has them.
  return s ? s->first : Shape{};
}

Value read_raw(hid_t obj) {
  const Source src = source_of(obj);
  const Datatype type = src.type();
  const Dataspace space = src.space();
  const auto dims = space_shape(space.get());
  // A null dataspace gives an absent value before the type is looked at, so even a type that
  // cannot be read does no harm.
  if (!dims) return Value();
  std::unique_ptr<Plan> plan;
  try {
    plan = make_plan(type.get());
  } catch (const InvalidValueError& e) {
    // The message gains the name of the object, which make_plan does not know. An Hdf5Error is an
    // InvalidValueError as well, so it is caught here too and continues as the base type.
    throw InvalidValueError(src.full_label() + ": " + e.what());
  }
  const Plan& p = *plan;
  Shape shape = dims->first;
  // Array dimensions become trailing axes of the result. Ten points of three 4-byte integers give
  // the shape (10, 3), 10 points of 12 bytes, 120 bytes in all and a count of 30 elements.
  shape.insert(shape.end(), p.extra.begin(), p.extra.end());
  const std::int64_t points = dims->second;
  Placement where;
  // Attributes and empty datasets skip this and keep the default placement, whose undefined offset
  // also rules out a mapping further down.
  if (!src.attribute && points != 0) {
    where = placement_of(src.id);
    check_dataset_storage(src, where, type.get(), shape, points,
                          saturating_bytes(points, p.mem_size));
  }
  const std::size_t nbytes = checked_bytes(src, shape, points, p.mem_size);
  // Elements of the result: the points times the elements of an array element type.
  const std::int64_t count = nbytes == 0 ? 0 : shape_size(shape);

  if (p.typed_array()) {
    // The alignment the element type needs: the largest power of two dividing its size, up to 8.
    const std::size_t item = std::max<std::size_t>(p.dtype.itemsize(), 1);
    // Combining a number with its two's complement keeps its lowest set bit: an item of 12 bytes
    // gives 4, one of 5 gives 1, and one of 16 gives 16, which is capped at 8.
    const std::size_t alignment = std::min<std::size_t>(item & (~item + 1), 8);
    // Booleans are left out because their bytes may have to be rewritten after the read.
    if (p.form != Plan::Form::Bool) {
      if (auto mapped = mapped_dataset(src, where, type.get(), p.mem, nbytes, alignment)) {
        return Value(Array(p.dtype, shape, contiguous_strides(shape), 0, std::move(mapped)));
      }
    }
    auto storage = Storage::allocate(nbytes);
    if (points != 0) src.read(p.mem, storage->mutable_data());
    if (p.form == Plan::Form::Bool) {
      // An enumeration value that matches no member converts to all ones; keep bools 0 or 1.
      std::byte* b = storage->mutable_data();
      // One byte per boolean, so nbytes is also the number of elements.
      for (std::size_t i = 0; i < nbytes; ++i)
        b[i] = b[i] != std::byte{0} ? std::byte{1} : std::byte{0};
    }
    return Value(Array(p.dtype, shape, contiguous_strides(shape), 0, std::move(storage)));
  }

  // The decoded values may take more room than the raw bytes, so the object array gets a check of
  // its own before either buffer is made.
  checked_bytes(src, shape, count, sizeof(Value));
  std::vector<std::byte> buf =
      allocating(src.label(), nbytes, [&] { return std::vector<std::byte>(nbytes); });
  auto objects = Storage::allocate_objects(static_cast<std::size_t>(count));
  if (points != 0) {
    src.read(p.mem, buf.data());
    std::optional<VlenReclaimer> reclaim;
    // Set up after the read has filled the buffer and before the first element is decoded, so a
    // throw while decoding still frees the parts. It sits in the inner scope, which makes it run
    // before the buffer and the plan's memory type go away.
    if (p.has_vlen) reclaim.emplace(p.mem, points, buf.data());
    auto* out = reinterpret_cast<Value*>(objects->mutable_data());
    // Bytes of a single array element, not of a point: 120 bytes for 30 elements give 4. The extra
    // axes are already in the shape, which is why the loop calls base_element and not
    // element_value.
    const std::size_t step = count == 0 ? 0 : nbytes / static_cast<std::size_t>(count);
    if (step != 0) {
      for (std::int64_t i = 0; i < count; ++i)
        out[i] = base_element(p, buf.data() + static_cast<std::size_t>(i) * step);
    }
  }
  return Value(Array(DTypeKind::Object, shape, contiguous_strides(shape), 0, std::move(objects)));
}

// Works without a plan: HDF5 itself converts the stored width and byte order to native 64-bit
// integers while reading, and the result is an ordinary integer array whose unit is left to the
// caller.
Value read_as_int64(hid_t obj) {
  const Source src = source_of(obj);
  const Datatype type = src.type();
  const H5T_class_t cls = H5Tget_class(type.get());
  // Reals are let through as well as integers; other classes are refused by name before any memory
  // is taken.
  if (cls != H5T_INTEGER && cls != H5T_FLOAT) {
    throw TypeError(src.label() + " holds " + class_name(cls) + " values, not time stamps");
  }
  const Dataspace space = src.space();
  const auto dims = space_shape(space.get());
  if (!dims) return Value();
  if (!src.attribute && dims->second != 0) {
    // The same order as in read_raw: the storage check comes first, so a shape too large for its
    // file is reported as such and not as a lack of memory. The result size is computed from 8
    // bytes per element, whatever the stored width.
    check_dataset_storage(src, placement_of(src.id), type.get(), dims->first, dims->second,
                          saturating_bytes(dims->second, sizeof(std::int64_t)));
  }
  const std::size_t nbytes = checked_bytes(src, dims->first, dims->second, sizeof(std::int64_t));
  auto storage = Storage::allocate(nbytes);
  // An empty dataset skips the read but still yields an array of its shape, while the null
  // dataspace above yields an absent value.
  if (dims->second != 0) src.read(H5T_NATIVE_INT64, storage->mutable_data());
  return Value(
      Array(DTypeKind::Int64, dims->first, contiguous_strides(dims->first), 0, std::move(storage)));
}

}  // namespace Travine::h5
