#pragma once
// Writing an output file so that it appears whole or not at all: the writer fills a temporary file
// in the output's folder, and only a complete file is renamed over the output. A writer that fails
// or is killed halfway leaves no partial file under the output's name and keeps an existing
// output as it was.

#include <filesystem>

namespace Travine {

class AtomicOutputFile {
 public:
  // Reserves a fresh temporary file ".{name}.{random}.part" beside `output`; the output's folder
  // must exist. Throws FileNotFoundError when it does not, InvalidValueError when the temporary
  // file cannot be created.
  explicit AtomicOutputFile(std::filesystem::path output);
  // Removes the temporary file unless it was committed.
  ~AtomicOutputFile();
  AtomicOutputFile(const AtomicOutputFile&) = delete;
  AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

  // Where the writer writes; it may replace the (empty) reserved file.
  const std::filesystem::path& temp_path() const noexcept { return temp_; }
  const std::filesystem::path& output() const noexcept { return output_; }

  // Flushes the temporary file to disk and renames it over the output. Throws InvalidValueError
  // when that fails (the temporary file is then removed and any old output kept).
  void commit();

 private:
  std::filesystem::path output_;
  std::filesystem::path temp_;
  bool committed_ = false;
};

}  // namespace Travine
