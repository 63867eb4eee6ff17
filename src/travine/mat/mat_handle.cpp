/*
 * Turns matio's failure results into exceptions that carry its log text. The log callback stores
 * the last error per thread, each checked call clears that text before entering matio, and on
 * failure `fail` takes it for the message. The sink must be installed first, which `create_level5`
 * does.
 */
#include "travine/mat/mat_handle.h"

#include <mutex>

#include "travine/core/text_forms.h"

namespace Travine::matio {

namespace {

// matio logs through one process-wide function; its last error message is kept per thread for
// the call that failed on that thread.
thread_local std::string last_message;

// The level is tested as a bit mask, so lesser messages are ignored; a later error replaces an
// earlier one.
void keep_message(int level, char* message) {
  if ((level & (MATIO_LOG_LEVEL_ERROR | MATIO_LOG_LEVEL_CRITICAL)) != 0 && message != nullptr) {
    last_message = message;
  }
}

}  // namespace

void quiet_log() {
  static std::once_flag installed;
  std::call_once(installed, [] { Mat_LogInitFunc("travine", keep_message); });
}

std::string take_message(std::string_view fallback) {
  std::string message = std::exchange(last_message, std::string());
  return message.empty() ? std::string(fallback) : message;
}

void fail(const std::string& what) {
  const std::string detail = take_message("");
  throw MatioError(detail.empty() ? what : what + ": " + detail);
}

File create_level5(const std::filesystem::path& path, const std::string& header,
                   const std::filesystem::path& shown) {
  quiet_log();
  take_message("");
  File file(Mat_CreateVer(path.c_str(), header.c_str(), MAT_FT_MAT5));
  if (!file) fail("Could not create the MAT-file " + path_form(shown));
  return file;
}

void write_var(const File& file, const Var& var, bool compress,
               const std::filesystem::path& shown) {
  take_message("");
  const int status =
      Mat_VarWrite(file.get(), var.get(), compress ? MAT_COMPRESSION_ZLIB : MAT_COMPRESSION_NONE);
  if (status != 0) {
    fail("Could not write the variable " + quoted_form(var->name != nullptr ? var->name : "") +
         " to " + path_form(shown) + " (matio error " + std::to_string(status) + ")");
  }
}

void close_file(File& file, const std::filesystem::path& shown) {
  take_message("");
  // `release` empties the owner before the status is known, so after a failed close its destructor
  // does not call Mat_Close a second time.
  if (Mat_Close(file.release()) != 0) fail("Could not finish the MAT-file " + path_form(shown));
}

}  // namespace Travine::matio
