#pragma once
// Errors of a conversion or a merge that name the source they came from; inside the library only.

#include <filesystem>
#include <utility>

#include "travine/core/errors.h"

namespace Travine {

// While handling `error`, raised by a step on `source`: raises it again unchanged when its
// message names the source (its path or, for a name with an extension, its file name), when it
// is about the output (a refused output, an existing one) or a refused allocation; otherwise
// raises an error of the same kind with the message "{source}: {message}".
[[noreturn]] void _rethrow_naming_source(const TravineError& error,
                                         const std::filesystem::path& source);

// Runs `step` on `source` with its errors named as above.
template <typename Step>
decltype(auto) _naming_source(const std::filesystem::path& source, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const TravineError& e) {
    _rethrow_naming_source(e, source);
  }
}

}  // namespace Travine
