#pragma once
// The one line the tool prints for a failure, and its exit status.

#include <exception>

namespace travine_cli {

// Prints "error: {message}" for `failure` on standard error and returns the exit status: 2 for a
// usage error, 1 for any other.
int report_failure(const std::exception_ptr& failure) noexcept;

}  // namespace travine_cli
