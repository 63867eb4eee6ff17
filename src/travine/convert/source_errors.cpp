/*
 * Puts the source's path in front of an error message that does not mention the source yet,
 * keeping the error's kind.
 */
#include "travine/convert/source_errors.h"

#include <string>

#include "travine/core/memory.h"
#include "travine/core/text_forms.h"

namespace Travine {

namespace {

// A bare file name counts only with an extension: "data" could turn up in a message by chance,
// "data.h5" hardly. Empty text is excluded because find() would match it anywhere.
bool names_source(const std::string& message, const std::filesystem::path& source) {
  const auto holds = [&](const std::string& text) {
    return !text.empty() && message.find(text) != std::string::npos;
  };
  const std::filesystem::path file = source.filename();
  return holds(path_form(source)) || holds(source.string()) ||
         (file.has_extension() && holds(file.string()));
}

}  // namespace

// Must be called from within a catch block, since the plain `throw` passes on the exception being
// handled, with its own type.
void _rethrow_naming_source(const TravineError& error, const std::filesystem::path& source) {
  if (error.kind() == ErrorKind::OutputFailed || error.kind() == ErrorKind::FileExists ||
      dynamic_cast<const OutOfMemoryError*>(&error) || names_source(error.message(), source)) {
    throw;
  }
  throw_error(error.kind(), path_form(source) + ": " + error.message());
}

}  // namespace Travine
