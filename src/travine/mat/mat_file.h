#pragma once
// MAT-files: classic (Level 4 and 5, compressed or not) and version 7.3 (HDF5). The record
// separates header entries from the user's variables and sorts the variables into scalar
// parameters, arrays and the rest.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "travine/core/value.h"
#include "travine/mat/mat_value.h"
#include "travine/registry/data_vectors.h"

namespace Travine {

struct MatFile {
  std::filesystem::path path;
  std::string format;  // "classic" or "v7.3"
  ValueMap variables;
  ValueMap meta;

  std::vector<std::string> variable_names() const { return variables.keys(); }
  std::size_t n_variables() const { return variables.size(); }
  // Variables holding one number or boolean, as plain values, in variable order.
  ValueMap scalar_parameters() const;
  // Arrays of more than one element, in variable order.
  VectorMap array_variables() const;
  // A variable or a dotted path into structs ("s.a.b").
  Value get(const std::string& name) const;
};

// A file given by path, or a record already read.
class MatSource {
 public:
  MatSource(const MatFile& file) : file_(&file) {}
  MatSource(std::filesystem::path path) : path_(std::move(path)) {}
  MatSource(const char* path) : path_(path) {}
  MatSource(const std::string& path) : path_(path) {}
  // The record, reading the file (unregistered) when a path was given.
  const MatFile& file() const;
  // The path of a file given by path and not read yet; nullptr otherwise.
  const std::filesystem::path* unread_path() const {
    return file_ == nullptr && !loaded_ ? &path_ : nullptr;
  }

 private:
  const MatFile* file_ = nullptr;
  std::filesystem::path path_;
  mutable std::optional<MatFile> loaded_;
};

MatFile read_mat_file(const std::filesystem::path& path, bool register_vectors = true,
                      const std::optional<std::string>& store_key = std::nullopt);

// True when an HDF5 signature stands at offset 0 or at 512, 1024, 2048, ... below the file size.
bool _is_v73_mat(const std::filesystem::path& path);
MatFile _load_classic_mat(const std::filesystem::path& path);
MatFile _load_v73_mat(const std::filesystem::path& path);

std::vector<std::string> list_mat_variables(const MatSource& source);
ValueMap list_mat_parameters(const MatSource& source);
Value get_mat_variable(const std::string& name, const MatSource& source);

// The summary of a record, or of a file given by path: such a file is read for the summary only,
// its large compressed arrays streamed for their extremes and previews rather than held.
void print_mat_summary(const MatSource& source, bool include_header = true,
                       std::int64_t max_array_preview = 8, std::ostream& out = std::cout);

std::vector<std::filesystem::path> find_mat_files(const std::filesystem::path& folder,
                                                  const std::string& pattern = "*.mat",
                                                  bool recursive = false);
std::vector<MatFile> load_mat_files(const std::filesystem::path& source,
                                    const std::string& pattern = "*.mat", bool recursive = false,
                                    bool register_vectors = false);

}  // namespace Travine
