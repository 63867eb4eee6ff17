// merge: every MAT, HDF5 or Parquet file of a folder gathered into one file, through the
// library's folder merges.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/conversion_cli_options.h"
#include "file_formats.h"
#include "read_in_child.h"
#include "travine/convert/folder_merges.h"
#include "travine/core/ascii_case.h"

namespace travine_cli {

namespace {

// format and to keep the text as typed, which the error message quotes; run_merge passes
// lower-case copies on to merge. layout matters for HDF5 output only, and index for Parquet only.
struct MergeOptions : ConversionCliOptions {
  std::string format;
  std::string to;
  std::string layout = "table";
  bool no_source_columns = false;
};

// The merge of `format` files into `to`, a pair run_merge has checked.
void merge(const MergeOptions& m, const std::string& format, const std::string& to) {
  const Travine::FolderConversionOptions o = m.resolved();
  const bool sources = !m.no_source_columns;
  // Only one extension per format is matched by default: a folder of .hdf5 files needs --pattern
  // "*.hdf5".
  const std::string pattern_default = format == "mat"    ? "*.mat"
                                      : format == "hdf5" ? "*.h5"
                                                         : "*.parquet";
  const std::string pattern = o.pattern.value_or(pattern_default);
  std::ostream& out = *o.out;
  // The branches lean on the check in run_merge: a MAT source whose target is not mat must be
  // going to HDF5, and the last branch can only be Parquet. A new pair needs a branch here as well
  // as an entry in that check.
  if (format == "mat" && to == "mat") {
    // The MAT writer takes a switch instead of a codec name. No --compression or "gzip" gives
    // true, and "none" in either case gives false.
    const bool compress = !o.compression || Travine::ascii_lower(*o.compression) != "none";
    // Neither MAT merge is given the --columns list, and this one takes no source columns, layout
    // or compression level either, so those options have no effect on it.
    Travine::merge_mat_directory_to_mat(m.source, m.destination, pattern, o.recursive, o.overwrite,
                                        compress, o.verbose, out, o.progress, m.workers());
  } else if (format == "mat") {
    Travine::merge_mat_directory_to_hdf5(
        m.source, m.destination, pattern, o.recursive, sources, o.overwrite, o.verbose,
        o.compression.value_or("gzip"), o.compression_opts, m.layout, out, o.progress, m.workers());
  } else if (format == "hdf5") {
    Travine::merge_hdf5_directory_to_hdf5(
        m.source, m.destination, pattern, o.recursive, o.columns, sources, o.overwrite, o.verbose,
        o.compression.value_or("gzip"), o.compression_opts, m.layout, out, o.progress, m.workers());
  } else {
    // Without --compression the default codec is snappy here but gzip for HDF5 output, which is
    // why each call supplies its own instead of sharing one default.
    Travine::merge_parquet_directory_to_parquet(
        m.source, m.destination, pattern, o.recursive, o.columns, sources, o.overwrite, o.verbose,
        o.engine, o.compression.value_or("snappy"), out, m.index, o.progress, m.workers());
  }
}

// Settles the pair of formats before a source is read. Without --to the output has the source's
// format, so "--format MAT" alone becomes mat to mat and passes, while parquet to hdf5 is refused.
void run_merge(const MergeOptions& m) {
  const std::string format = Travine::ascii_lower(m.format);
  const std::string to = m.to.empty() ? format : Travine::ascii_lower(m.to);
  const bool hdf5_target = to == "hdf5" || to == "h5";
  if (!((format == "mat" && (to == "mat" || hdf5_target)) || (format == "hdf5" && hdf5_target) ||
        (format == "parquet" && to == "parquet"))) {
    throw UsageError{"no merge of " + m.format + " files into " + (m.to.empty() ? m.format : m.to) +
                     " (mat: mat or hdf5; hdf5: hdf5; parquet: parquet)"};
  }
  // Damaged HDF5 and MAT v7.3 sources can crash the HDF5 library: such merges run in a child. The
  // time limit is each file's, kept by the library's worker processes.
  run_read_command(m.source, format != "parquet", std::nullopt, [&] { merge(m, format, to); });
}

}  // namespace

void add_merge_command(CLI::App& app) {
  // Shared with the callback, because parsing fills the fields after this function has returned.
  auto m = std::make_shared<MergeOptions>();
  CLI::App* cmd =
      app.add_subcommand("merge", "Merge the MAT, HDF5 or Parquet files of a folder into one file");
  add_conversion_options(*cmd, *m);
  cmd->add_option("--format", m->format, "Source format: mat, hdf5 or parquet")->required();
  cmd->add_option("--to", m->to, "Output format (mat sources: mat or hdf5)");
  cmd->add_option("--layout", m->layout, "HDF5 output layout: table or nested");
  cmd->add_flag("--no-source-columns", m->no_source_columns,
                "Leave out the source_name and source_path columns");
  cmd->add_flag("--index", m->index, "Store the row counter as the Parquet table's index");
  cmd->callback([m] { run_merge(*m); });
}

}  // namespace travine_cli
