#pragma once
// Which reader handles a file, and the summary and dump of each record kind.

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace travine_cli {

struct ReadOptions {
  std::filesystem::path path;
  std::optional<double> fs;   // raw files
  std::string dtype = "int16";  // raw files
};

// Thrown for calls the tool cannot serve (exit status 2).
struct UsageError {
  std::string message;
};

void print_summary(const ReadOptions& options, std::ostream& out);
void print_dump(const ReadOptions& options, std::optional<long long> limit, std::ostream& out);

}  // namespace travine_cli
