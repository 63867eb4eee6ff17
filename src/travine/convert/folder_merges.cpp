#include "travine/convert/folder_merges.h"

#include <system_error>

#include "travine/convert/hdf5_merges.h"
#include "travine/convert/parquet_merge.h"
#include "travine/convert/source_errors.h"
#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/hdf5/hdf5_paths.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_writers.h"
#include "travine/parquet/parquet_reader.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

fs::path checked_source_folder(const fs::path& source_directory) {
  const fs::path src = _as_path(source_directory);
  if (!fs::is_directory(src))
    throw NotADirectoryError("source_directory must be a directory: " + path_form(src));
  return src;
}

// A destination with one of `extensions` is the file (its folder created); anything else is a
// folder, created, receiving `default_name`.
fs::path merge_output(const fs::path& destination, std::initializer_list<const char*> extensions,
                      const std::string& default_name) {
  const std::string ext = ascii_lower(destination.extension().string());
  for (const char* e : extensions) {
    if (ext == e) {
      _make_output_folder(destination.parent_path());
      return destination;
    }
  }
  _make_output_folder(destination);
  return destination / default_name;
}

std::string folder_name(const fs::path& src) { return src.filename().string(); }

fs::path resolved(const fs::path& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(path), ec);
  return ec ? fs::absolute(path) : canonical;
}

std::vector<fs::path> without_output(std::vector<fs::path> sources, const fs::path& output) {
  const fs::path own = resolved(output);
  std::erase_if(sources, [&](const fs::path& p) { return resolved(p) == own; });
  return sources;
}

void require_sources(const std::vector<fs::path>& sources, const char* what,
                     const std::string& pattern, const fs::path& src) {
  if (sources.empty()) {
    throw FileNotFoundError(std::string("No ") + what + " files matching " + quoted_form(pattern) +
                            " under " + path_form(src));
  }
}

std::string counter(std::size_t i, std::size_t n) {
  return "  [" + std::to_string(i + 1) + "/" + std::to_string(n) + "] ";
}

// Reads every MAT source (unregistered), printing a line per file when verbose.
std::vector<MatFile> read_mat_sources(const std::vector<fs::path>& paths, bool verbose,
                                      std::ostream& out) {
  std::vector<MatFile> files;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    files.push_back(_naming_source(paths[i], [&] { return read_mat_file(paths[i], false); }));
    if (verbose) {
      out << counter(i, paths.size()) << paths[i].filename().string() << " ("
          << files.back().n_variables() << " vars, format=" << files.back().format << ")\n";
    }
  }
  return files;
}

std::vector<fs::path> mat_sources(const fs::path& src, const std::string& pattern, bool recursive) {
  std::vector<fs::path> paths = find_mat_files(src, pattern, recursive);
  require_sources(paths, ".mat", pattern, src);
  return paths;
}

}  // namespace

fs::path merge_mat_directory_to_mat(const fs::path& source_directory, const fs::path& destination,
                                    const std::string& pattern, bool recursive, bool overwrite,
                                    bool do_compression, bool verbose, std::ostream& out,
                                    bool progress) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output =
      _resolve_mat_output_path(destination, "all_files_" + folder_name(src) + "_mat.mat");
  const std::vector<fs::path> paths = mat_sources(src, pattern, recursive);
  if (verbose) {
    out << "Source MATLAB directory : " << path_form(src) << "\n"
        << "Files to merge          : " << paths.size() << "\n";
  }
  const std::vector<MatFile> files = read_mat_sources(paths, verbose && progress, out);
  const fs::path written = write_combined_mat_file(files, output, src, overwrite, do_compression,
                                                   verbose ? &out : nullptr);
  if (verbose) out << "Saved combined MATLAB file: " << path_form(written) << "\n";
  return written;
}

fs::path merge_mat_directory_to_hdf5(const fs::path& source_directory, const fs::path& destination,
                                     const std::string& pattern, bool recursive,
                                     bool add_source_columns, bool overwrite, bool verbose,
                                     const std::optional<std::string>& compression,
                                     std::optional<int> compression_opts, const std::string& layout,
                                     std::ostream& out, bool progress) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output =
      merge_output(destination, {".h5", ".hdf5"}, "all_files_" + folder_name(src) + "_mat.h5");
  const std::vector<fs::path> paths = mat_sources(src, pattern, recursive);
  if (verbose) {
    out << "Source MATLAB directory : " << path_form(src) << "\n"
        << "Destination HDF5 file   : " << path_form(output) << "\n"
        << "Merge layout            : " << layout << "\n"
        << "Files to merge          : " << paths.size() << "\n";
  }
  const std::vector<MatFile> files = read_mat_sources(paths, verbose && progress, out);
  const fs::path written =
      write_mat_files_to_hdf5(files, output, src, add_source_columns, compression, compression_opts,
                              overwrite, layout, verbose ? &out : nullptr);
  if (verbose) out << "Saved combined HDF5 file: " << path_form(written) << "\n";
  return written;
}

fs::path merge_hdf5_directory_to_hdf5(const fs::path& source_directory, const fs::path& destination,
                                      const std::string& pattern, bool recursive,
                                      const std::optional<std::vector<std::string>>& columns,
                                      bool add_source_columns, bool overwrite, bool verbose,
                                      const std::optional<std::string>& compression,
                                      std::optional<int> compression_opts,
                                      const std::string& layout, std::ostream& out, bool progress) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output =
      merge_output(destination, {".h5", ".hdf5"}, "all_files_" + folder_name(src) + "_hdf5.h5");
  const std::vector<fs::path> paths =
      without_output(_iter_hdf5_paths(src, pattern, recursive), output);
  require_sources(paths, "HDF5", pattern, src);
  if (verbose) {
    out << "Source HDF5 directory   : " << path_form(src) << "\n"
        << "Destination HDF5 file   : " << path_form(output) << "\n"
        << "Merge layout            : " << layout << "\n"
        << "Files to merge          : " << paths.size() << "\n";
    const bool table = ascii_lower(ascii_trim(layout)) == "table";
    for (std::size_t i = 0; progress && i < paths.size(); ++i) {
      std::string info;
      try {
        info = table ? std::to_string(list_hdf5_variables(paths[i]).size()) + " variables"
                     : std::to_string(list_hdf5_quantities(paths[i]).size()) + " datasets";
      } catch (const TravineError& e) {
        info = std::string(e.kind_name());
      }
      out << counter(i, paths.size()) << paths[i].filename().string() << " (" << info << ")\n";
    }
  }
  const fs::path written =
      write_hdf5_files_to_hdf5(paths, output, src, columns, add_source_columns, overwrite,
                               compression, compression_opts, layout, verbose ? &out : nullptr);
  if (verbose) out << "Saved combined HDF5 file: " << path_form(written) << "\n";
  return written;
}

fs::path merge_parquet_directory_to_parquet(
    const fs::path& source_directory, const fs::path& destination, const std::string& pattern,
    bool recursive, const std::optional<std::vector<std::string>>& columns, bool add_source_columns,
    bool overwrite, bool verbose, const std::string& engine,
    const std::optional<std::string>& compression, std::ostream& out, bool index, bool progress) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output = merge_output(destination, {".pq", ".parquet"},
                                       "all_files_" + folder_name(src) + "_parquet.parquet");
  const std::vector<fs::path> paths =
      without_output(_iter_parquet_paths(src, pattern, recursive), output);
  require_sources(paths, "Parquet", pattern, src);
  if (verbose) {
    out << "Source Parquet directory : " << path_form(src) << "\n"
        << "Destination Parquet file : " << path_form(output) << "\n"
        << "Files to merge           : " << paths.size() << "\n";
    for (std::size_t i = 0; progress && i < paths.size(); ++i) {
      std::string k;
      try {
        k = std::to_string(list_parquet_variables(paths[i]).size());
      } catch (const TravineError&) {
        k = "?";
      }
      out << counter(i, paths.size()) << paths[i].filename().string() << " (" << k
          << " variables)\n";
    }
  }
  const fs::path written = write_parquet_files_to_parquet(
      paths, output, columns, add_source_columns, overwrite, engine, compression, index);
  if (verbose) out << "Saved combined Parquet file: " << path_form(written) << "\n";
  return written;
}

}  // namespace Travine
