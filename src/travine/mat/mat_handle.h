#pragma once
// A thin RAII layer over the matio C library: one owner per handle kind (an open MAT-file, a
// variable tree), checked calls that turn matio's failures into typed errors carrying matio's own
// message, and one log sink that keeps matio from printing to standard error.

#include <matio.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "travine/core/errors.h"

namespace Travine {

// A failure reported by the matio library. A value error, so callers that sort by kind treat it
// like the other library errors about bad input or unstorable values.
class MatioError : public InvalidValueError {
 public:
  using InvalidValueError::InvalidValueError;
};

namespace matio {

// Owns one matio handle and releases it with `Free` on every path; move-only. `release` hands the
// handle to matio (a variable put into a cell or a struct field belongs to its parent).
template <typename T, auto Free>
class Owner {
 public:
  Owner() noexcept = default;
  explicit Owner(T* handle) noexcept : handle_(handle) {}
  ~Owner() { reset(); }
  Owner(Owner&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Owner& operator=(Owner&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;

  T* get() const noexcept { return handle_; }
  T* operator->() const noexcept { return handle_; }
  T& operator*() const noexcept { return *handle_; }
  explicit operator bool() const noexcept { return handle_ != nullptr; }
  T* release() noexcept { return std::exchange(handle_, nullptr); }
  // Frees the handle; a failure to close is dropped here (destructors must not throw), so writers
  // close through `close_file`, which checks.
  void reset() noexcept {
    if (handle_ != nullptr) (void)Free(std::exchange(handle_, nullptr));
  }

 private:
  T* handle_ = nullptr;
};

using File = Owner<mat_t, Mat_Close>;
// A variable with everything below it: matio frees the cells and fields of a freed parent.
using Var = Owner<matvar_t, Mat_VarFree>;

// Routes matio's log to a sink that keeps its last error message instead of printing it. Called
// by every operation that uses matio; installing once is enough.
void quiet_log();

// matio's last logged error message since the previous call, or `fallback` when it logged none.
std::string take_message(std::string_view fallback);

// Throws MatioError "{what}: {matio's message}" (or just `what` when matio said nothing).
[[noreturn]] void fail(const std::string& what);

// Creates (truncating) a Level 5 MAT-file at `path` with the header text `header`; `shown` is the
// path named in messages (the output, when `path` is its temporary file).
File create_level5(const std::filesystem::path& path, const std::string& header,
                   const std::filesystem::path& shown);
// Writes one variable, zlib-compressed when `compress` is on.
void write_var(const File& file, const Var& var, bool compress, const std::filesystem::path& shown);
// Closes the file and checks that matio flushed and closed it.
void close_file(File& file, const std::filesystem::path& shown);

}  // namespace matio
}  // namespace Travine
