/*
 * Turns a Level 4 MAT-file into named values in two passes. The raw bytes are walked first and
 * every record's declared size is compared with what is left of the file; only then does matio
 * open the same file by its path and hand over one variable at a time. Each variable is copied out
 * of matio's buffers, so the result does not depend on them. Full matrices stay column-major
 * through their strides, sparse ones become dense row-major arrays, and text becomes one string
 * per row. Impossible sizes throw, while a matrix without usable data becomes a descriptive
 * placeholder.
 */
#include "travine/mat/mat_level4.h"

#include <matio.h>

#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "travine/core/byte_order.h"
#include "travine/core/errors.h"
#include "travine/core/utf8.h"
#include "travine/mat/mat_handle.h"

namespace Travine {

namespace {

[[noreturn]] void malformed(const std::string& what) {
  throw InvalidValueError("Malformed MAT-file: " + what);
}

// Zero doubles as "no such type": check_level4_records refuses a record on it.
std::size_t level4_item_size(int p) {
  static constexpr std::size_t sizes[] = {8, 4, 4, 2, 2, 1};
  return p >= 0 && p <= 5 ? sizes[p] : 0;
}

std::optional<DType> matio_dtype(matio_types t) {
  switch (t) {
    case MAT_T_INT8:
      return DType(DTypeKind::Int8);
    case MAT_T_UINT8:
      return DType(DTypeKind::UInt8);
    case MAT_T_INT16:
      return DType(DTypeKind::Int16);
    case MAT_T_UINT16:
      return DType(DTypeKind::UInt16);
    case MAT_T_INT32:
      return DType(DTypeKind::Int32);
    case MAT_T_UINT32:
      return DType(DTypeKind::UInt32);
    case MAT_T_INT64:
      return DType(DTypeKind::Int64);
    case MAT_T_UINT64:
      return DType(DTypeKind::UInt64);
    case MAT_T_SINGLE:
      return DType(DTypeKind::Float32);
    case MAT_T_DOUBLE:
      return DType(DTypeKind::Float64);
    default:
      return std::nullopt;
  }
}

// Copies `count` elements of matio's buffer into a column-major array of MATLAB dimensions.
Array copy_array(DType dtype, const void* src, const Shape& dims, std::int64_t count) {
  // `count` must be the product of `dims`, since it alone sets how many bytes are read from `src`.
  const std::size_t nbytes = static_cast<std::size_t>(count) * dtype.itemsize();
  auto storage = Storage::allocate(nbytes);
  if (nbytes != 0) std::memcpy(storage->mutable_data(), src, nbytes);
  std::vector<std::int64_t> strides(dims.size());
  std::int64_t step = 1;
  for (std::size_t i = 0; i < dims.size(); ++i) {
    strides[i] = step;
    // Dimensions 2x3 give strides 1 and 2. A zero dimension counts as one, so the strides after it
    // do not collapse to zero.
    step *= std::max<std::int64_t>(dims[i], 1);
  }
  return Array(dtype, dims, std::move(strides), 0, std::move(storage));
}

// An empty matrix of whatever shape becomes length 0, and a 1x1 numeric or boolean one becomes a
// plain scalar.
Value squeezed(const Array& a) {
  if (a.size() == 0) return Array(a.dtype(), Shape{0});
  Array s = a.squeeze();
  if (s.ndim() == 0 && (a.dtype().is_numeric() || a.dtype().is_bool())) return s.value_at(0);
  return s;
}

Value convert(const matvar_t& v) {
  Shape dims;
  std::int64_t count = 1;
  for (int i = 0; i < v.rank; ++i) {
    // The library hands back whatever the header claims; a product past 2^63 is a broken header.
    if (v.dims[i] > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
      malformed("dimensions overflow");
    dims.push_back(static_cast<std::int64_t>(v.dims[i]));
    if (__builtin_mul_overflow(count, dims.back(), &count)) malformed("dimensions overflow");
  }
  const auto dtype = matio_dtype(v.data_type);
  if (v.class_type == MAT_C_SPARSE) {
    const auto* sp = static_cast<const mat_sparse_t*>(v.data);
    if (sp == nullptr || dims.size() != 2 || !dtype) return OtherValue{"sparse", "sparse matrix"};
    const std::int64_t m = dims[0];
    const std::int64_t n = dims[1];
    const DType out_type = v.isComplex ? DType(DTypeKind::Complex128) : DType(DTypeKind::Float64);
    Array dense(out_type, Shape{m, n});
    const auto item = dtype->itemsize();
    // Wraps the k-th stored value as a one-element array, so that real_at does the conversion from
    // whichever element type the file used.
    auto read_at = [&](const void* base, std::size_t k) {
      const Array one(*dtype, Shape{1}, {1}, 0,
                      std::make_shared<Storage>(
                          const_cast<std::byte*>(static_cast<const std::byte*>(base) + k * item),
                          item, nullptr));
      return one.real_at(0);
    };
    // Column j owns the entries from jc[j] up to jc[j + 1]: with jc = {0, 2, 3}, column 0 has
    // entries 0 and 1, column 1 has entry 2. A column whose end pointer is absent is not read.
    for (std::int64_t j = 0; j < n && static_cast<std::uint32_t>(j + 1) < sp->njc; ++j) {
      for (std::uint32_t k = sp->jc[j]; k < sp->jc[j + 1] && k < sp->nir && k < sp->ndata; ++k) {
        const std::int64_t i = sp->ir[k];
        // An entry with a row outside the matrix is dropped, where the Level 5 reader fails.
        if (i < 0 || i >= m) continue;
        // Row-major, unlike copy_array: in a 3x4 matrix, entry (2, 1) lands at 2 * 4 + 1 = 9.
        const auto at = static_cast<std::size_t>(i * n + j);
        if (v.isComplex) {
          const auto* z = static_cast<const mat_complex_split_t*>(sp->data);
          dense.mutable_data<std::complex<double>>()[at] = {read_at(z->Re, k), read_at(z->Im, k)};
        } else {
          dense.mutable_data<double>()[at] = read_at(sp->data, k);
        }
      }
    }
    return dense;
  }
  if (!dtype || v.data == nullptr) {
    if (count == 0) return Array(dtype.value_or(DType(DTypeKind::Float64)), Shape{0});
    return OtherValue{"unknown", "unreadable Level 4 matrix"};
  }
  if (v.class_type == MAT_C_CHAR) {
    // Checked first: a zero width would otherwise make one empty text per claimed row.
    if (count == 0) return Array::from_texts({});
    const Array codes = copy_array(*dtype, v.data, dims, count);
    const std::int64_t rows = dims.empty() ? 1 : dims[0];
    const std::int64_t width = dims.size() < 2 ? 1 : dims[1];
    std::vector<std::string> texts;
    for (std::int64_t i = 0; i < rows; ++i) {
      std::string row;
      for (std::int64_t j = 0; j < width; ++j) {
        // real_at counts in row-major order whatever the strides, so stored codes "adbecf" of a
        // 2x3 matrix read as "abc" and "def".
        const double c = codes.real_at(i * width + j);
        // The range is tested before the cast, which is undefined for a double that does not fit;
        // NaN fails both comparisons and is replaced too.
        append_utf8(row, c >= 0 && c <= 0x10FFFF ? static_cast<char32_t>(c) : U'\uFFFD');
      }
      texts.push_back(row);
    }
    return Array::from_texts(texts).squeeze();
  }
  if (v.isComplex) {
    const auto* z = static_cast<const mat_complex_split_t*>(v.data);
    // Both parts are copied flat, so index k follows the stored order. With `dims` here, real_at
    // would walk row by row and the last copy, which applies the column-major strides, would
    // scramble the elements.
    const Array re = copy_array(*dtype, z->Re, Shape{count}, count);
    const Array im = copy_array(*dtype, z->Im, Shape{count}, count);
    std::vector<std::complex<double>> values(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k)
      values[static_cast<std::size_t>(k)] = {re.real_at(k), im.real_at(k)};
    const Array flat = Array::from_vector(std::move(values));
    return squeezed(copy_array(flat.dtype(), flat.data<std::complex<double>>(), dims, count));
  }
  return squeezed(copy_array(*dtype, v.data, dims, count));
}

}  // namespace

void check_level4_records(const std::byte* data, std::size_t size) {
  std::size_t pos = 0;
  while (pos < size) {
    if (size - pos < 20) malformed("truncated Level 4 matrix header");
    std::uint32_t h[5];
    // Copied out because a record can start at any byte, names and data having any length.
    std::memcpy(h, data + pos, 20);
    // The thousands digit of the type says the byte order; try the host order first.
    if (h[0] > 9999) {
      for (auto& x : h) x = swap_bytes(x);
    }
    const std::uint32_t type = h[0];
    // Type 1051 splits into the digits 1, 0, 5 and 1, which means one-byte elements.
    const auto m_digit = type / 1000;
    const auto o_digit = (type / 100) % 10;
    const auto p_digit = static_cast<int>((type / 10) % 10);
    const auto t_digit = type % 10;
    if (m_digit > 1 || o_digit != 0 || level4_item_size(p_digit) == 0 || t_digit > 2) {
      malformed("unknown Level 4 matrix type " + std::to_string(type));
    }
    const std::uint64_t rows = h[1];
    const std::uint64_t cols = h[2];
    const std::uint64_t namelen = h[4];
    pos += 20;
    if (namelen == 0 || namelen > size - pos)
      malformed("Level 4 matrix name runs past the end of the file");
    pos += namelen;
    // 128 bits are needed: 2^31 x 2^30 doubles take 2^64 bytes, which would wrap to zero in 64
    // bits and pass the check below.
    const auto nbytes = static_cast<unsigned __int128>(rows) * cols * level4_item_size(p_digit) *
                        (h[3] != 0 ? 2 : 1);
    if (nbytes > size - pos) {
      malformed("Level 4 matrix of " + std::to_string(rows) + "x" + std::to_string(cols) +
                " elements runs past the end of the file");
    }
    pos += static_cast<std::size_t>(nbytes);
  }
}

ClassicMatContents read_level4_mat(const std::filesystem::path& path, const std::byte* data,
                                   std::size_t size) {
  // Must come before Mat_Open, which takes sizes from the file itself; `data` therefore has to be
  // the content of `path`.
  check_level4_records(data, size);
  // The library's own diagnostics would go to standard error; failures reach us as results.
  matio::quiet_log();
  const matio::File mat(Mat_Open(path.c_str(), MAT_ACC_RDONLY));
  if (!mat) throw InvalidValueError("Malformed MAT-file: not a MAT-file the MAT library can open");
  ClassicMatContents out;
  while (true) {
    const matio::Var var(Mat_VarReadNext(mat.get()));
    if (!var) break;
    // A later variable of the same name replaces the earlier one.
    out.variables.insert_or_assign(var->name ? var->name : "", convert(*var));
  }
  // Level 4 files carry no header text, version or global list.
  return out;
}

}  // namespace Travine
