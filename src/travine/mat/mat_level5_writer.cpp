#include "travine/mat/mat_level5_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <complex>
#include <cstring>
#include <memory>
#include <vector>

#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"
#include "travine/files/atomic_output.h"
#include "travine/mat/mat_handle.h"
#include "travine/mat/mat_write_values.h"

namespace Travine {

namespace {

// Readers look only at the version and byte-order marks after the text; the text carries no
// date, so writing the same values twice gives the same bytes.
constexpr const char* HEADER_TEXT = "MATLAB 5.0 MAT-file, Created by: Travine";

struct MatClass {
  matio_classes cls;
  matio_types type;
  int flags = 0;
};

MatClass mat_class(DType dtype) {
  switch (dtype.kind()) {
    case DTypeKind::Int8:
      return {MAT_C_INT8, MAT_T_INT8};
    case DTypeKind::Int16:
      return {MAT_C_INT16, MAT_T_INT16};
    case DTypeKind::Int32:
      return {MAT_C_INT32, MAT_T_INT32};
    case DTypeKind::Int64:
    case DTypeKind::Datetime64:
      return {MAT_C_INT64, MAT_T_INT64};
    case DTypeKind::UInt8:
      return {MAT_C_UINT8, MAT_T_UINT8};
    case DTypeKind::UInt16:
      return {MAT_C_UINT16, MAT_T_UINT16};
    case DTypeKind::UInt32:
      return {MAT_C_UINT32, MAT_T_UINT32};
    case DTypeKind::UInt64:
      return {MAT_C_UINT64, MAT_T_UINT64};
    case DTypeKind::Float16:
    case DTypeKind::Float32:
      return {MAT_C_SINGLE, MAT_T_SINGLE};
    case DTypeKind::Complex64:
      return {MAT_C_SINGLE, MAT_T_SINGLE, MAT_F_COMPLEX};
    case DTypeKind::Complex128:
      return {MAT_C_DOUBLE, MAT_T_DOUBLE, MAT_F_COMPLEX};
    case DTypeKind::Bool:
      return {MAT_C_UINT8, MAT_T_UINT8, MAT_F_LOGICAL};
    default:
      return {MAT_C_DOUBLE, MAT_T_DOUBLE};
  }
}

// MATLAB dimensions: a vector is a column, a single element 1×1.
std::vector<std::size_t> mat_dims(const Shape& shape) {
  if (shape.empty()) return {1, 1};
  if (shape.size() == 1) return {static_cast<std::size_t>(shape[0]), 1};
  return std::vector<std::size_t>(shape.begin(), shape.end());
}

// The same elements in MATLAB's column-major order, as a contiguous array.
Array column_major(const Array& a) {
  return a.ndim() <= 1 ? a.contiguous() : a.transpose().contiguous();
}

// Builds the matio tree of one variable. Numeric and char data are not copied: matio points into
// buffers this builder keeps alive, so it must outlive the tree it built.
class VarBuilder {
 public:
  matio::Var build(const std::string& name, const Value& value);

 private:
  matio::Var array(const std::string& name, const Array& a);
  matio::Var numeric(const std::string& name, const Array& a);
  matio::Var text(const std::string& name, const std::string& utf8);
  matio::Var cell(const std::string& name, const Array& items);
  matio::Var structure(const std::string& name, const ValueMap& fields);
  matio::Var create(const std::string& name, MatClass kind, std::vector<std::size_t> dims,
                    void* data);

  template <typename T>
  T* keep(std::vector<T> values) {
    auto owned = std::make_shared<std::vector<T>>(std::move(values));
    T* data = owned->data();
    kept_.push_back(std::move(owned));
    return data;
  }

  std::vector<std::shared_ptr<const void>> kept_;
};

matio::Var VarBuilder::create(const std::string& name, MatClass kind, std::vector<std::size_t> dims,
                              void* data) {
  matio::Var var(Mat_VarCreate(name.empty() ? nullptr : name.c_str(), kind.cls, kind.type,
                               static_cast<int>(dims.size()), dims.data(), data,
                               kind.flags | MAT_F_DONT_COPY_DATA));
  if (!var) matio::fail("Could not build the MAT variable " + quoted_form(name));
  return var;
}

matio::Var VarBuilder::build(const std::string& name, const Value& value) {
  const Value stored = _to_mat_compatible(value);
  if (stored.is_map()) return structure(name, stored.as_map());
  if (stored.is_text()) return text(name, stored.as_text());
  return array(name, stored.as_array());
}

matio::Var VarBuilder::array(const std::string& name, const Array& a) {
  const DType dtype = a.dtype();
  if (dtype.is_text() || dtype.is_bytes()) {
    // A single text is a char row; several are a cell array, as their lengths may differ.
    if (a.ndim() == 0) return text(name, _to_mat_compatible(a.value_at(0)).as_text());
    return cell(name, a);
  }
  if (dtype.is_object()) return cell(name, a);
  return numeric(name, a);
}

matio::Var VarBuilder::numeric(const std::string& name, const Array& a) {
  const MatClass kind = mat_class(a.dtype());
  const Array cm = column_major(a);
  const auto n = static_cast<std::size_t>(cm.size());
  void* data = nullptr;
  if (n == 0) return create(name, kind, mat_dims(a.shape()), nullptr);
  switch (a.dtype().kind()) {
    case DTypeKind::Float16: {
      std::vector<float> widened(n);
      for (std::size_t k = 0; k < n; ++k) widened[k] = cm.data<Float16>()[k].to_float();
      data = keep(std::move(widened));
      break;
    }
    case DTypeKind::Complex64:
    case DTypeKind::Complex128: {
      // matio takes complex data as separate real and imaginary parts.
      auto split = [&]<typename R>(const std::complex<R>* z) {
        std::vector<R> re(n), im(n);
        for (std::size_t k = 0; k < n; ++k) {
          re[k] = z[k].real();
          im[k] = z[k].imag();
        }
        return mat_complex_split_t{keep(std::move(re)), keep(std::move(im))};
      };
      const mat_complex_split_t parts = a.dtype().kind() == DTypeKind::Complex64
                                            ? split(cm.data<std::complex<float>>())
                                            : split(cm.data<std::complex<double>>());
      data = keep(std::vector<mat_complex_split_t>{parts});
      break;
    }
    default:
      // Booleans are one byte of 0 or 1 and time stamps one int64, as MATLAB stores them.
      kept_.push_back(cm.storage());
      // matio takes the samples through a non-const pointer but only reads them.
      data = const_cast<std::byte*>(cm.storage()->data()) +
             cm.offset() * static_cast<std::int64_t>(cm.dtype().itemsize());
  }
  return create(name, kind, mat_dims(a.shape()), data);
}

matio::Var VarBuilder::text(const std::string& name, const std::string& utf8) {
  // MATLAB's chars are UTF-16 code units: a character beyond the BMP takes two columns (a
  // surrogate pair). Invalid UTF-8 bytes become U+FFFD. (matio sizes compressed UTF-8 chars by
  // their character count, not their bytes, so UTF-8 is not an option for non-ASCII text.)
  std::vector<std::uint16_t> units;
  units.reserve(utf8.size());
  for (const char32_t c : utf8_to_utf32(utf8)) {
    if (c >= 0x10000) {
      units.push_back(static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<std::uint16_t>(c));
    }
  }
  if (units.empty()) return create(name, {MAT_C_CHAR, MAT_T_UTF16}, {0, 0}, nullptr);
  const std::size_t n = units.size();
  return create(name, {MAT_C_CHAR, MAT_T_UTF16}, {1, n}, keep(std::move(units)));
}

matio::Var VarBuilder::cell(const std::string& name, const Array& items) {
  std::vector<std::size_t> dims = mat_dims(items.shape());
  // Cells are made with matio's own pointer table (no MAT_F_DONT_COPY_DATA), so freeing the cell
  // frees every element put into it.
  matio::Var var(Mat_VarCreate(name.empty() ? nullptr : name.c_str(), MAT_C_CELL, MAT_T_CELL,
                               static_cast<int>(dims.size()), dims.data(), nullptr, 0));
  if (!var) matio::fail("Could not build the MAT cell array " + quoted_form(name));
  const Array cm = items.ndim() <= 1 ? items : items.transpose();
  for (std::int64_t k = 0; k < cm.size(); ++k) {
    matio::Var element = build("", cm.value_at(k));
    Mat_VarFree(Mat_VarSetCell(var.get(), static_cast<int>(k), element.release()));
  }
  return var;
}

matio::Var VarBuilder::structure(const std::string& name, const ValueMap& fields) {
  std::vector<const char*> names;
  names.reserve(fields.size() + 1);
  for (const auto& [key, field] : fields) names.push_back(key.c_str());
  names.push_back(nullptr);
  const std::size_t dims[2] = {1, 1};
  matio::Var var(
      Mat_VarCreateStruct2(name.empty() ? nullptr : name.c_str(), 2, dims, names.data()));
  if (!var) matio::fail("Could not build the MAT struct " + quoted_form(name));
  std::size_t index = 0;
  for (const auto& [key, field] : fields) {
    matio::Var member = build(key, field);
    Mat_VarFree(Mat_VarSetStructFieldByIndex(var.get(), index++, 0, member.release()));
  }
  return var;
}

// Whether the written file holds `n_variables` whole top-level data elements and nothing after
// them: matio does not check its own writes, so a full disk or a file-size limit would otherwise
// pass as success with a truncated file.
bool written_whole(int fd, std::size_t n_variables) {
  constexpr std::uint64_t HEADER_BYTES = 128;
  constexpr std::uint32_t MATRIX = 14;
  constexpr std::uint32_t COMPRESSED = 15;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  std::uint64_t pos = HEADER_BYTES;
  std::size_t found = 0;
  while (pos + 8 <= size) {
    std::uint32_t tag[2] = {0, 0};
    if (::pread(fd, tag, sizeof tag, static_cast<off_t>(pos)) != static_cast<ssize_t>(sizeof tag))
      return false;
    if (tag[0] != MATRIX && tag[0] != COMPRESSED) break;
    pos += 8 + (tag[0] == MATRIX ? (std::uint64_t{tag[1]} + 7) / 8 * 8 : tag[1]);
    ++found;
  }
  return found == n_variables && pos == size;
}

}  // namespace

void write_level5_mat(const std::filesystem::path& output, const ValueMap& payload, bool compress) {
  AtomicOutputFile out(output);
  errno = 0;
  try {
    matio::File file = matio::create_level5(out.write_path(), HEADER_TEXT, output);
    for (const auto& [name, value] : payload) {
      VarBuilder builder;
      const matio::Var var = builder.build(name, value);
      matio::write_var(file, var, compress, output);
    }
    matio::close_file(file, output);
  } catch (const MatioError&) {
    // A close that failed on a full disk is the disk's failure, not matio's.
    if (const int refused = out.failed_write_reason(0)) out.fail(refused);
    throw;
  }
  // matio writes through stdio and ignores failed writes: the file must hold every variable
  // whole, and the reason comes from the errno the failed write left or a probe of the file.
  const int observed = errno;
  if (!written_whole(out.fd(), payload.size())) out.fail(out.failed_write_reason(observed));
  out.commit();
}

}  // namespace Travine
