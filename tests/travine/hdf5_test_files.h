/*
 * Locates fixture files and writes small HDF5 files with one call per group, dataset or attribute.
 * An H5TestFile keeps one file handle open for its whole life, and each writing method opens and
 * closes its own handles on top of it. Destroying the object closes the file, so tests end its
 * scope before reading the result. Parent groups must be created before their members, and an
 * object before its attributes.
 */
#pragma once
// Helpers for the HDF5 tests: the committed fixtures and a small writer over the HDF5 C API for
// files the fixtures do not cover.

#include <hdf5.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrion_test {

inline std::filesystem::path hdf5_fixture(const std::string& name) {
  return std::filesystem::path(KESTRION_SOURCE_DIR) / "tests" / "data" / "hdf5" / name;
}

// Writes a file through the C API; every call is expected to succeed.
class H5TestFile {
 public:
  // An existing file at this path is truncated.
  explicit H5TestFile(const std::filesystem::path& path)
      : file_(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT)) {}
  ~H5TestFile() { H5Fclose(file_); }
  // A copy would close the same handle a second time.
  H5TestFile(const H5TestFile&) = delete;
  H5TestFile& operator=(const H5TestFile&) = delete;

  hid_t id() const { return file_; }

  void group(const std::string& path) {
    H5Gclose(H5Gcreate2(file_, path.c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
  }

  void int64s(const std::string& path, const std::vector<std::int64_t>& values) {
    // The first type is the layout on disk, fixed as little-endian, and the second is that of the
    // caller's memory; the library converts between them.
    numbers(path, H5T_STD_I64LE, H5T_NATIVE_INT64, values.data(), values.size());
  }

  void float64s(const std::string& path, const std::vector<double>& values) {
    numbers(path, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, values.data(), values.size());
  }

  void texts(const std::string& path, const std::vector<std::string>& values) {
    // These pointers borrow from values, which must stay unchanged until H5Dwrite returns.
    std::vector<const char*> ptrs;
    for (const auto& v : values) ptrs.push_back(v.c_str());
    const hsize_t n = values.size();
    const hid_t space = H5Screate_simple(1, &n, nullptr);
    const hid_t type = utf8_type();
    const hid_t ds =
        H5Dcreate2(file_, path.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, ptrs.data());
    H5Dclose(ds);
    H5Tclose(type);
    H5Sclose(space);
  }

  // A variable-length UTF-8 text attribute on the object at `path`.
  void text_attr(const std::string& path, const std::string& name, const std::string& value) {
    const hid_t obj = H5Oopen(file_, path.c_str(), H5P_DEFAULT);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t type = utf8_type();
    const hid_t attr = H5Acreate2(obj, name.c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT);
    const char* p = value.c_str();
    // A variable-length string is passed as the address of a char pointer, not as the characters
    // themselves.
    H5Awrite(attr, type, &p);
    H5Aclose(attr);
    H5Tclose(type);
    H5Sclose(space);
    H5Oclose(obj);
  }

 private:
  void numbers(const std::string& path, hid_t file_type, hid_t memory_type, const void* data,
               hsize_t n) {
    const hid_t space = H5Screate_simple(1, &n, nullptr);
    const hid_t ds =
        H5Dcreate2(file_, path.c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(ds, memory_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, data);
    H5Dclose(ds);
    H5Sclose(space);
  }

  // Returns a new handle that the caller must close. The predefined C string type is read-only,
  // hence the copy before changing its size and character set.
  static hid_t utf8_type() {
    const hid_t t = H5Tcopy(H5T_C_S1);
    H5Tset_size(t, H5T_VARIABLE);
    H5Tset_cset(t, H5T_CSET_UTF8);
    return t;
  }

  hid_t file_;
};

}  // namespace kestrion_test
