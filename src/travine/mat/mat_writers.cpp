/*
 * Writes one MAT-file per call: it settles the output path, checks whether that path may be
 * overwritten, builds the payload and hands both to write_level5_mat. The folder of an explicit
 * destination is made while the path is resolved, so it can be there even when the overwrite check
 * or the payload then fails. A path derived from the source gets its folder only after the check.
 */
#include "travine/mat/mat_writers.h"

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/mat/mat_level5_writer.h"
#include "travine/mat/mat_payloads.h"

namespace Travine {

namespace {

// A file named just ".mat" has no extension by the rules of std::filesystem, so as a destination
// it counts as a folder.
bool has_mat_extension(const std::filesystem::path& path) {
  return ascii_lower(path.extension().string()) == ".mat";
}

// The output of a writer of one record at `source`.
std::filesystem::path record_output_path(const std::filesystem::path& source,
                                         const std::optional<std::filesystem::path>& output) {
  // Only the last extension is replaced, on a copy of the path: "run.v2.csv" gives "run.v2.mat" in
  // the same folder.
  if (!output) return std::filesystem::path(source).replace_extension(".mat");
  return _resolve_mat_output_path(*output, source.stem().string() + ".mat");
}

void check_overwrite(const std::filesystem::path& output, bool overwrite) {
  std::error_code ec;
  // This overload returns false instead of throwing when the path cannot be examined, so only an
  // output that is seen to exist stops the write here.
  if (!overwrite && std::filesystem::exists(output, ec)) {
    throw FileExistsError("Output already exists: " + path_form(output));
  }
}

}  // namespace

std::filesystem::path _resolve_mat_output_path(const std::filesystem::path& destination,
                                               const std::string& default_name) {
  if (has_mat_extension(destination)) {
    _make_output_folder(destination.parent_path());
    return destination;
  }
  _make_output_folder(destination);
  return destination / default_name;
}

std::filesystem::path write_csv_to_mat(const CsvDataFile& item,
                                       const std::optional<std::filesystem::path>& output,
                                       bool overwrite, bool do_compression, std::ostream* report) {
  const std::filesystem::path out = record_output_path(item.path, output);
  check_overwrite(out, overwrite);
  _make_output_folder(out.parent_path());
  write_level5_mat(out, _csv_to_mat_payload(item, report), do_compression);
  return out;
}

std::filesystem::path write_raw_signal_to_mat(const RawSignalFile& item,
                                              const std::optional<std::filesystem::path>& output,
                                              const std::optional<std::string>& signal_name,
                                              bool overwrite, bool do_compression,
                                              std::ostream* report) {
  std::filesystem::path out = record_output_path(item.path, output);
  if (!has_mat_extension(out)) out.replace_extension(".mat");
  check_overwrite(out, overwrite);
  _make_output_folder(out.parent_path());
  write_level5_mat(out, _raw_signal_to_mat_payload(item, signal_name, report), do_compression);
  return out;
}

std::filesystem::path write_combined_mat_file(
    const std::vector<MatFile>& files, const std::filesystem::path& output,
    const std::optional<std::filesystem::path>& source_directory, bool overwrite,
    bool do_compression, std::ostream* report) {
  const std::filesystem::path out = _resolve_mat_output_path(output);
  check_overwrite(out, overwrite);
  // The payload is an argument, so it is complete before write_level5_mat begins; an error while
  // combining leaves an existing output untouched.
  write_level5_mat(out, _combined_mat_payload(files, source_directory, report), do_compression);
  return out;
}

}  // namespace Travine
