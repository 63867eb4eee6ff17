// convert: one file or every matching file of a folder to HDF5, MAT or Parquet, through the
// library's conversion members, chosen by what the source is and its extension.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "commands/commands.h"
#include "commands/conversion_cli_options.h"
#include "file_formats.h"
#include "read_in_child.h"
#include "travine/convert/file_conversions.h"
#include "travine/convert/folder_conversions.h"
#include "travine/core/ascii_case.h"

namespace travine_cli {

namespace {

namespace fs = std::filesystem;
using Travine::ConversionTarget;

// The source formats both switches below dispatch on. ConversionTarget is a separate, shorter
// list, since CSV and raw signals are read but not written.
enum class SourceKind { Csv, Mat, Hdf5, Parquet, Raw };

// The parser fills this once and run_convert reads it without changing it. has_header stays text
// because it has three states, and "auto" must remain distinct from yes and no until run_convert
// maps it.
struct ConvertOptions : ConversionCliOptions {
  std::string to;
  std::string from;  // folders: csv, mat, hdf5, parquet or raw; else from the pattern's extension
  std::string has_header = "auto";
};

// Compares the whole extension, dot included, in lower case, so ".H5" gives Hdf5. An empty result
// means the extension is unknown, and source_kind turns that into a usage error.
std::optional<SourceKind> kind_of_extension(const std::string& extension,
                                            const std::string& raw_extension) {
  const std::string ext = Travine::ascii_lower(extension);
  if (ext == ".csv" || ext == ".txt" || ext == ".tsv") return SourceKind::Csv;
  if (ext == ".mat") return SourceKind::Mat;
  if (ext == ".h5" || ext == ".hdf5") return SourceKind::Hdf5;
  if (ext == ".parquet" || ext == ".pq") return SourceKind::Parquet;
  // Only this extension can be changed by the user. Being tested last, it cannot take over a fixed
  // one: with --extension csv, a .csv file is still Csv.
  if (ext == Travine::_normalize_raw_extension(raw_extension)) return SourceKind::Raw;
  return std::nullopt;
}

// --from wins over the extension, for a single file as well as for a folder. Without it a file is
// judged by its own extension and a folder by that of its pattern, because the files inside are
// not looked at here.
SourceKind source_kind(const ConvertOptions& o, bool folder) {
  if (!o.from.empty()) {
    const std::string from = Travine::ascii_lower(o.from);
    if (from == "csv") return SourceKind::Csv;
    if (from == "mat") return SourceKind::Mat;
    if (from == "hdf5" || from == "h5") return SourceKind::Hdf5;
    if (from == "parquet") return SourceKind::Parquet;
    if (from == "raw" || from == "sig") return SourceKind::Raw;
    throw UsageError{"--from must be csv, mat, hdf5, parquet or raw, got '" + o.from + "'"};
  }
  // The pattern is parsed as if it were a file name: "*.parquet" gives ".parquet", while "*" or no
  // pattern at all gives an empty probe. A pattern such as "run.*" gives ".*", which is not empty
  // but matches none of the fixed extensions.
  const std::string probe =
      folder
          ? (o.library.pattern ? fs::path(*o.library.pattern).extension().string() : std::string())
          : fs::path(o.source).extension().string();
  // Stops only folders, whose error can name the pattern as a remedy. A single file without an
  // extension goes on to the match below.
  if (folder && probe.empty()) {
    throw UsageError{
        "give --from (csv, mat, hdf5, parquet or raw) or a --pattern with an extension for a "
        "folder"};
  }
  if (auto kind = kind_of_extension(probe, o.library.extension)) return *kind;
  throw UsageError{"cannot tell the source format of " + o.source + "; give --from"};
}

// Accepts either case and "h5" as a second spelling of hdf5, while the error quotes the text as it
// was typed.
ConversionTarget target_of(const std::string& to) {
  const std::string t = Travine::ascii_lower(to);
  if (t == "mat") return ConversionTarget::Mat;
  if (t == "hdf5" || t == "h5") return ConversionTarget::Hdf5;
  if (t == "parquet") return ConversionTarget::Parquet;
  throw UsageError{"--to must be hdf5, mat or parquet, got '" + to + "'"};
}

// Throws, so a case of the switches below that ends in this call cannot run on into the next case;
// noreturn tells the compiler so.
[[noreturn]] void unsupported(const char* pair) {
  throw UsageError{std::string("no conversion from ") + pair};
}

// Evaluated as an argument of the raw conversions, so a missing --fs stops the command before the
// library call begins. The other source kinds do not ask for it.
double required_fs(const ConvertOptions& o) {
  if (!o.fs) throw UsageError{"--fs is required for raw signal files"};
  return *o.fs;
}

// CSV and raw sources go to each of the three targets, so their cases simply return. The other
// kinds have a conversion for some targets only, and the rest of the pairs end in a usage error.
void convert_file(const ConvertOptions& o, SourceKind kind, ConversionTarget target,
                  const Travine::FolderConversionOptions& lib) {
  const fs::path src = o.source, dest = o.destination;
  switch (kind) {
    case SourceKind::Csv:
      if (target == ConversionTarget::Mat) Travine::convert_csv_file_to_mat(src, dest, lib);
      if (target == ConversionTarget::Hdf5) Travine::convert_csv_file_to_hdf5(src, dest, lib);
      if (target == ConversionTarget::Parquet) Travine::convert_csv_file_to_parquet(src, dest, lib);
      return;
    case SourceKind::Raw:
      if (target == ConversionTarget::Mat)
        Travine::convert_raw_signal_file_to_mat(src, dest, required_fs(o), lib);
      if (target == ConversionTarget::Hdf5)
        Travine::convert_raw_signal_file_to_hdf5(src, dest, required_fs(o), lib);
      if (target == ConversionTarget::Parquet) {
        Travine::convert_raw_signal_file_to_parquet(src, dest, required_fs(o), lib);
      }
      return;
    case SourceKind::Mat:
      // The cast to void drops the library's result so that call and return fit in one statement.
      // The return matters: without it a finished conversion would run on into unsupported.
      if (target == ConversionTarget::Hdf5)
        return void(Travine::convert_mat_file_to_hdf5(src, dest, lib));
      if (target == ConversionTarget::Parquet)
        return void(Travine::convert_mat_file_to_parquet(src, dest, lib));
      unsupported("MAT to MAT");
    case SourceKind::Hdf5:
      if (target == ConversionTarget::Parquet)
        return void(Travine::convert_hdf5_file_to_parquet(src, dest, lib));
      unsupported("HDF5 to this format");
    case SourceKind::Parquet:
      if (target == ConversionTarget::Hdf5)
        return void(Travine::convert_parquet_file_to_hdf5(src, dest, lib));
      unsupported("Parquet to this format");
  }
}

// Offers fewer pairs than convert_file: a single MAT file can become HDF5, but a folder of them is
// refused here. A pair added to one function is not thereby available in the other.
void convert_folder(const ConvertOptions& o, SourceKind kind, ConversionTarget target,
                    const Travine::FolderConversionOptions& lib) {
  const fs::path src = o.source, dest = o.destination;
  switch (kind) {
    case SourceKind::Csv:
      if (target == ConversionTarget::Mat) Travine::convert_csv_directory_to_mat(src, dest, lib);
      if (target == ConversionTarget::Hdf5) Travine::convert_csv_directory_to_hdf5(src, dest, lib);
      if (target == ConversionTarget::Parquet)
        Travine::convert_csv_directory_to_parquet(src, dest, lib);
      return;
    case SourceKind::Raw:
      if (target == ConversionTarget::Mat)
        Travine::convert_raw_signal_directory_to_mat(src, dest, required_fs(o), lib);
      if (target == ConversionTarget::Hdf5) {
        Travine::convert_raw_signal_directory_to_hdf5(src, dest, required_fs(o), lib);
      }
      if (target == ConversionTarget::Parquet) {
        Travine::convert_raw_signal_directory_to_parquet(src, dest, required_fs(o), lib);
      }
      return;
    case SourceKind::Mat:
      if (target == ConversionTarget::Parquet)
        return void(Travine::convert_mat_directory_to_parquet(src, dest, lib));
      unsupported("a MAT folder to this format (see travine merge)");
    case SourceKind::Hdf5:
      if (target == ConversionTarget::Parquet)
        return void(Travine::convert_hdf5_directory_to_parquet(src, dest, lib));
      unsupported("an HDF5 folder to this format (see travine merge)");
    case SourceKind::Parquet:
      if (target == ConversionTarget::Hdf5)
        return void(Travine::convert_parquet_directory_to_hdf5(src, dest, lib));
      unsupported("a Parquet folder to this format (see travine merge)");
  }
}

// Target, source kind and header are settled before the read command starts, so a mistake in them
// is reported without reading a source. Whether the pair of formats is supported is found out
// later, inside that command.
void run_convert(const ConvertOptions& o) {
  const ConversionTarget target = target_of(o.to);
  // A path that does not exist also gives false, so it takes the single-file route and its kind is
  // still judged by its extension.
  const bool folder = fs::is_directory(o.source);
  const SourceKind kind = source_kind(o, folder);
  // A copy, so the adjustments below stay local and leave the options held by the callback as they
  // were parsed.
  Travine::FolderConversionOptions lib = o.resolved();
  lib.register_vectors = false;
  // "auto" assigns nothing, which leaves has_header as the library options had it. Other words are
  // refused rather than taken as auto.
  const std::string header = Travine::ascii_lower(o.has_header);
  if (header == "yes" || header == "true")
    lib.has_header = true;
  else if (header == "no" || header == "false")
    lib.has_header = false;
  else if (header != "auto")
    throw UsageError{"--has-header must be auto, yes or no"};
  // For MAT output the compression name is reduced to on or off: "none" gives false, "gzip" or
  // another name gives true. Without --compression, do_compression keeps its default.
  if (target == ConversionTarget::Mat && lib.compression) {
    lib.do_compression = Travine::ascii_lower(*lib.compression) != "none";
  }
  // A damaged HDF5 or MAT v7.3 source can crash the HDF5 library (a folder of MAT files may hold
  // v7.3 files): such a conversion runs in a child process. A folder's time limit is each file's,
  // kept by the library's worker processes; a single file's is the read's.
  const bool through_hdf5 = kind == SourceKind::Hdf5 ||
                            (kind == SourceKind::Mat && (folder || is_v73_mat_file(o.source)));
  // With a limit of 30 s, a folder of 100 files may take far longer than 30 s as a whole. Passing
  // the limit on here would apply it to the entire folder instead of to each file.
  const std::optional<double> read_limit = folder ? std::nullopt : lib.timeout_s;
  // required_fs and unsupported throw from within this callable, so HDF5 to MAT, for instance, is
  // refused only after the read command has been entered.
  run_read_command(o.source, through_hdf5, read_limit, [&] {
    if (folder)
      convert_folder(o, kind, target, lib);
    else
      convert_file(o, kind, target, lib);
  });
}

}  // namespace

void add_convert_command(CLI::App& app) {
  // The parser writes into these fields after this function has returned. The callback's copy of
  // the pointer keeps them alive until then, so it must be captured by value.
  auto o = std::make_shared<ConvertOptions>();
  CLI::App* cmd =
      app.add_subcommand("convert", "Convert a file or a folder of files to HDF5, MAT or Parquet");
  add_conversion_options(*cmd, *o);
  cmd->add_option("--to", o->to, "Target format: hdf5, mat or parquet")->required();
  cmd->add_option("--from", o->from, "Source format of a folder: csv, mat, hdf5, parquet or raw");
  cmd->add_flag("--skip-invalid", o->library.skip_invalid,
                "Skip files that fail and go on (folders)");
  cmd->add_flag("--keep-tree", o->library.keep_tree,
                "Keep the subfolders of MAT sources below the destination");
  cmd->add_option("--signal-name", o->library.signal_name, "Variable name of a raw signal");
  cmd->add_option("--fs", o->fs, "Sampling frequency of raw signal files (Hz)");
  cmd->add_option("--dtype", o->library.dtype,
                  "Sample type of raw signal files (int16 or float32)");
  cmd->add_option("--extension", o->library.extension,
                  "Extension of raw signal files (default sig)");
  cmd->add_option("--has-header", o->has_header, "CSV header: auto, yes or no");
  cmd->add_option("--delimiter", o->library.delimiter, "CSV delimiter (default: guessed)");
  cmd->callback([o] { run_convert(*o); });
}

}  // namespace travine_cli
