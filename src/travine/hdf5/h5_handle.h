#pragma once
// A thin RAII layer over the HDF5 C library: one owner type per kind of hid_t, checked calls that
// turn failures into typed errors carrying HDF5's own description, and a scoped guard that keeps
// HDF5 from printing its error stack to stderr.

#include <hdf5.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "travine/core/errors.h"

namespace Travine {

// A failure reported by the HDF5 library, with its description ("unable to open file: file
// signature not found"). A value error, so callers that sort by kind treat it as bad input.
class Hdf5Error : public InvalidValueError {
 public:
  using InvalidValueError::InvalidValueError;
};

namespace h5 {

// Throws Hdf5Error with the current error description (see error_description below).
[[noreturn]] void fail(std::string_view fallback);

// Owns one identifier and closes it with `Close` on every path; move-only.
template <herr_t (*Close)(hid_t)>
class Owner {
 public:
  Owner() noexcept = default;
  explicit Owner(hid_t id) noexcept : id_(id) {}
  ~Owner() { reset(); }
  Owner(Owner&& other) noexcept : id_(std::exchange(other.id_, H5I_INVALID_HID)) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, H5I_INVALID_HID);
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  hid_t get() const noexcept { return id_; }
  explicit operator bool() const noexcept { return id_ >= 0; }
  // Closes the identifier and throws Hdf5Error when HDF5 reports a failure, which for a file
  // being written means its data may not have reached the disk.
  void close(std::string_view what) {
    const hid_t id = std::exchange(id_, H5I_INVALID_HID);
    if (id >= 0 && Close(id) < 0) fail(what);
  }
  // Closes the identifier; a failure to close is dropped (destructors must not throw).
  void reset() noexcept {
    if (id_ >= 0) {
      if (Close(id_) < 0) H5Eclear2(H5E_DEFAULT);
      id_ = H5I_INVALID_HID;
    }
  }

 private:
  hid_t id_ = H5I_INVALID_HID;
};

using File = Owner<H5Fclose>;
using Group = Owner<H5Gclose>;
using Dataset = Owner<H5Dclose>;
using Attribute = Owner<H5Aclose>;
using Datatype = Owner<H5Tclose>;
using Dataspace = Owner<H5Sclose>;
using PropList = Owner<H5Pclose>;
// A group, dataset or named datatype opened through H5Oopen.
using Object = Owner<H5Oclose>;

// Silences HDF5's automatic error printing for its lifetime and restores the previous handler.
// Every public operation that calls HDF5 holds one.
class ErrorSilencer {
 public:
  ErrorSilencer() noexcept;
  ~ErrorSilencer();
  ErrorSilencer(const ErrorSilencer&) = delete;
  ErrorSilencer& operator=(const ErrorSilencer&) = delete;

 private:
  H5E_auto2_t func_ = nullptr;
  void* data_ = nullptr;
  bool saved_ = false;
};

// For a program that reads or writes HDF5 files and then exits (the command-line tool): turns
// HDF5's error printing off for the whole process and keeps the library from shutting itself down
// at exit. After a corrupt file, that shutdown can meet objects a failed close left open and print
// its own lines ("HDF5: infinite loop closing library", error stacks) after the program's last
// line. Files are flushed by their own closing, which every writer checks, so nothing written is
// lost. Call before any other use of HDF5; a later call silences the printing only.
void silence_for_process() noexcept;

// The description of the current error stack: the outermost and the innermost message joined by
// ": " (just one when they are the same), or `fallback` when the stack is empty. Clears the stack.
std::string error_description(std::string_view fallback);

// Checked calls: return the result, or throw Hdf5Error when it signals failure.
inline hid_t check_id(hid_t id, std::string_view what) {
  if (id < 0) fail(what);
  return id;
}
inline herr_t check(herr_t status, std::string_view what) {
  if (status < 0) fail(what);
  return status;
}
inline bool check_tri(htri_t value, std::string_view what) {
  if (value < 0) fail(what);
  return value > 0;
}

// Opens a file read-only.
File open_file_read_only(const std::filesystem::path& path);
// Creates the group `name` below `loc`.
Group create_group(hid_t loc, const std::string& name);
// Opens the object at `name` below `loc` (a group, dataset or named datatype).
Object open_object(hid_t loc, const std::string& name);
// Whether `loc` has a link called `name` (one level; no path walking).
bool has_link(hid_t loc, const std::string& name);
// The kind of an open identifier: H5I_GROUP, H5I_DATASET, H5I_DATATYPE, ...
H5I_type_t id_type(hid_t id);
// The object's path in its file, as HDF5 knows it ("/g/x").
std::string object_name(hid_t id);
// A key that names an object within its file, to visit objects reachable by several hard links
// only once.
std::string object_key(hid_t id);

}  // namespace h5
}  // namespace Travine
