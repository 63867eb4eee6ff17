/*
 * Implements the checked HDF5 calls that the readers and writers build on. A failing call leaves
 * its reasons on HDF5's error stack; fail collects them into one message, clears the stack and
 * throws, so it has to run before another HDF5 call replaces them. The openers wrap each new
 * identifier in its owner at once, and property lists made on the way close themselves when the
 * function returns or throws.
 */
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/hdf5_library.h"

#include <cstring>
#include <vector>

namespace Travine::h5 {

namespace {

herr_t collect_description(unsigned, const H5E_error2_t* err, void* data) {
  // The walk runs through C code, which an exception must not cross; a failed allocation is
  // therefore turned into -1, which stops the walk.
  auto* out = static_cast<std::vector<std::string>*>(data);
  try {
    if (err != nullptr && err->desc != nullptr && *err->desc != '\0') out->emplace_back(err->desc);
  } catch (...) {
    return -1;
  }
  return 0;
}

}  // namespace

ErrorSilencer::ErrorSilencer() noexcept {
  // The old handler has to be read before it is replaced. With nested silencers the inner one
  // saves the empty handler and puts that back, so printing returns when the outermost one ends.
  saved_ = H5Eget_auto2(H5E_DEFAULT, &func_, &data_) >= 0;
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

ErrorSilencer::~ErrorSilencer() {
  if (saved_) H5Eset_auto2(H5E_DEFAULT, func_, data_);
}

void silence_for_process() noexcept {
  H5dont_atexit();
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}

std::string error_description(std::string_view fallback) {
  std::vector<std::string> messages;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_DOWNWARD, collect_description, &messages);
  H5Eclear2(H5E_DEFAULT);
  if (messages.empty()) return std::string(fallback);
  // The downward walk starts at the call the program made and ends at the deepest cause, so
  // messages A, B, C give "A: C" and the middle is dropped.
  if (messages.size() == 1 || messages.front() == messages.back()) return messages.front();
  return messages.front() + ": " + messages.back();
}

void fail(std::string_view fallback) { throw Hdf5Error(error_description(fallback)); }

File open_file_read_only(const std::filesystem::path& path) {
  // A reader visits each object once: its metadata leave the cache when it is closed, so a file
  // of many objects is not held in memory whole.
  const PropList access(
      check_id(H5Pcreate(H5P_FILE_ACCESS), "unable to create file access properties"));
  check(H5Pset_evict_on_close(access.get(), true), "unable to set eviction on close");
  return File(check_id(H5Fopen(path.c_str(), H5F_ACC_RDONLY, access.get()), "unable to open file"));
}

Group create_group(hid_t loc, const std::string& name) {
  // No times in the object header, so that equal contents are equal files.
  const PropList creation(
      check_id(H5Pcreate(H5P_GROUP_CREATE), "unable to create group properties"));
  check(H5Pset_obj_track_times(creation.get(), false), "unable to turn off time tracking");
  return Group(check_id(H5Gcreate2(loc, name.c_str(), H5P_DEFAULT, creation.get(), H5P_DEFAULT),
                        "unable to create group"));
}

Object open_object(hid_t loc, const std::string& name) {
  return Object(check_id(H5Oopen(loc, name.c_str(), H5P_DEFAULT), "unable to open object"));
}

bool has_link(hid_t loc, const std::string& name) {
  return check_tri(H5Lexists(loc, name.c_str(), H5P_DEFAULT), "unable to check link existence");
}

H5I_type_t id_type(hid_t id) {
  const H5I_type_t t = H5Iget_type(id);
  if (t == H5I_BADID) fail("invalid identifier");
  return t;
}

std::string object_name(hid_t id) {
  const ssize_t n = H5Iget_name(id, nullptr, 0);
  if (n <= 0) {
    H5Eclear2(H5E_DEFAULT);
    return {};
  }
  // The length does not count the closing NUL that HDF5 writes, hence one byte more here and the
  // resize afterwards.
  std::string name(static_cast<std::size_t>(n) + 1, '\0');
  H5Iget_name(id, name.data(), name.size());
  name.resize(static_cast<std::size_t>(n));
  return name;
}

std::string object_key(hid_t id) {
#if H5_VERSION_GE(1, 12, 0)
  H5O_info2_t info;
  check(H5Oget_info3(id, &info, H5O_INFO_BASIC), "unable to get object info");
  // The key is raw bytes and may contain zeros, so it must be compared by its full length. The
  // fields are copied one by one to keep struct padding out of it.
  std::string key(sizeof info.fileno + sizeof info.token, '\0');
  std::memcpy(key.data(), &info.fileno, sizeof info.fileno);
  std::memcpy(key.data() + sizeof info.fileno, &info.token, sizeof info.token);
#else
  H5O_info_t info;
  check(H5Oget_info2(id, &info, H5O_INFO_BASIC), "unable to get object info");
  std::string key(sizeof info.fileno + sizeof info.addr, '\0');
  std::memcpy(key.data(), &info.fileno, sizeof info.fileno);
  std::memcpy(key.data() + sizeof info.fileno, &info.addr, sizeof info.addr);
#endif
  return key;
}

}  // namespace Travine::h5

namespace Travine {

void silence_hdf5_for_process() noexcept { h5::silence_for_process(); }

}  // namespace Travine
