/*
 * Converts the matching files of a folder and returns the outputs written. A folder member checks
 * its source folder and options, makes the destination, lists the sources and fills a `FolderJob`
 * with functions for naming, converting and showing a file; `run_folder_job` then runs them over
 * all sources or a window, in this process or in workers. Many of those functions hold references
 * to the member's locals, so the job has to finish before the member returns. `parquet_to_hdf5`
 * and `parquet_files_to_hdf5` stay outside this scheme and loop directly, without progress lines
 * or skipping.
 */
#include "travine/convert/folder_conversions.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <system_error>

#include "travine/convert/conversion_steps.h"
#include "travine/convert/source_errors.h"
#include "travine/convert/worker_pool.h"
#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/files/paths.h"
#include "travine/hdf5/hdf5_paths.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/mat/mat_file.h"
#include "travine/parquet/parquet_reader.h"
#include "travine/parquet/parquet_record_writers.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {

namespace fs = std::filesystem;

namespace {

// What one folder member does with each source: convert it to `output` (writer remarks going to
// `report` when verbose) and give the details of its progress line ("3 vars, 10 samples").
struct FolderJob {
  // Lines printed ahead of the first file in a whole run, and handed over unprinted in a plan.
  std::vector<std::string> header;
  // The two labels have no default value, so a member must set both before it calls
  // `run_folder_job`, which prints them or copies them into the plan.
  const char* format_label;  // MATLAB, HDF5, Parquet
  const char* source_label;  // CSV, .mat, HDF5, raw signal
  // Called for the whole window before the first conversion starts, so it must not depend on
  // anything a conversion produces.
  std::function<fs::path(const fs::path& source)> output_for;
  std::function<std::string(const fs::path& source, const fs::path& output, std::ostream& report)>
      convert;
  // The flag tells an output from a source, which matters when the two are shown relative to
  // different folders.
  std::function<std::string(const fs::path& path, bool is_output)> shown_name;
  // Whether a source is read through the HDF5 library (named in the message of a crash).
  std::function<bool(const fs::path& source)> through_hdf5 = [](const fs::path&) { return false; };
};

// `argument` is the caller's parameter name, used to begin the error text.
fs::path checked_folder(const fs::path& folder, const char* argument) {
  const fs::path src = _as_path(folder);
  if (!fs::is_directory(src))
    throw NotADirectoryError(std::string(argument) + " must be a directory: " + path_form(src));
  return src;
}

void require_sources(const PathList& sources, const char* what, const std::string& pattern,
                     const fs::path& src) {
  if (sources.empty()) {
    throw FileNotFoundError(std::string("No ") + what + " files matching " + quoted_form(pattern) +
                            " under " + path_form(src));
  }
}

// The unnamed flag is there only to fit `FolderJob::shown_name`; sources and outputs are shown
// alike.
std::string file_name(const fs::path& path, bool) { return path.filename().string(); }

PathList run_folder_job(const PathList& sources, const fs::path& dest, const FolderJob& job,
                        bool skip_invalid, const FolderConversionOptions& o) {
  std::ostream& out = *o.out;
  const std::size_t n = sources.size();
  // A plan request converts nothing: it stores the header, the number of sources, the labels and
  // the destination, and returns an empty list. The members have already made the destination
  // folder by this point.
  if (o.plan) {
    *o.plan = {job.header, n, job.format_label, job.source_label, path_form(dest)};
    return {};
  }
  const bool whole = !o.item_count;
  // `first` is capped at `n` before it is subtracted, since the sizes are unsigned and `n - first`
  // would wrap. With 10 sources, `first_item` 8 and `item_count` 5, `first` is 8 and `count` is
  // min(5, 2) = 2, so items 8 and 9 run. A `first_item` of 12 gives 10 and a count of 0.
  const std::size_t first = std::min(o.first_item, n);
  const std::size_t count = whole ? n - first : std::min(*o.item_count, n - first);
  // A window prints its file lines but neither the header nor the closing summary, so several
  // windows do not repeat them. A run without `item_count` counts as whole even when `first_item`
  // is above 0.
  if (o.verbose && whole) {
    for (const std::string& line : job.header) out << line << "\n";
  }
  PathList written;
  std::size_t skipped = 0;
  // Sized for all sources so that one index serves `sources` and `outputs` alike; entries outside
  // the window stay empty.
  PathList outputs(n);
  for (std::size_t i = first; i < first + count; ++i) outputs[i] = job.output_for(sources[i]);
  // Numbers count from 1 over all sources, not over the window: index 8 of 10 shows as "[9/10]"
  // even when it is the first file of its window.
  auto counter = [n](std::size_t i) {
    return "  [" + std::to_string(i + 1) + "/" + std::to_string(n) + "] ";
  };
  auto convert = [&](std::size_t i, std::ostream& report) {
    return _naming_source(sources[i], [&] { return job.convert(sources[i], outputs[i], report); });
  };
  // A path enters `written` only after its conversion succeeded, and it is the planned output, not
  // a path returned by the writer. Turning `progress` off silences these lines but not the SKIP
  // lines, which depend on `verbose` alone.
  auto converted = [&](std::size_t i, const std::string& details) {
    written.push_back(outputs[i]);
    if (o.verbose && o.progress) {
      out << counter(i) << job.shown_name(sources[i], false) << " -> "
          << job.shown_name(outputs[i], true) << " (" << details << ")" << std::endl;
    }
  };
  // Called while handling the file's error: raises it again unless the file is skipped.
  auto failed = [&](std::size_t i, const TravineError& e) {
    // Only sources are skipped: an output the system refused stops the run, as the next ones
    // would meet the same full disk or read-only folder.
    if (!skip_invalid || e.kind() == ErrorKind::OutputFailed) throw;
    // Reached only when the run goes on. The file is counted here and gets no entry in `written`.
    ++skipped;
    if (o.verbose) {
      out << counter(i) << "SKIP " << job.shown_name(sources[i], false) << " (" << e.kind_name()
          << ": " << e.what() << ")" << std::endl;
    }
  };
  // A time limit or isolation needs a separate process even with a single job, so any of the three
  // settings leaves the plain loop.
  if (o.jobs > 1 || o.timeout_s || o.isolate) {
    // Pending text is written out before the workers start; a process made as a copy of this one
    // would inherit the unwritten buffer and could print it again.
    out.flush();
    const WorkerPoolOptions pool{o.jobs, o.timeout_s};
    // The pool counts from 0 within the window, so `first` is added to reach the source: with
    // `first` 8, task 1 converts `sources[9]`.
    auto task = [&](std::size_t k, std::ostream& report) { return convert(first + k, report); };
    run_in_worker_processes(count, pool, task, [&](std::size_t k, TaskOutcome&& outcome) {
      const std::size_t i = first + k;
      // The writer remarks of a worker come back as text and are printed just before the file's
      // own line, for failed files too.
      if (o.verbose) out << outcome.notes;
      if (outcome.ok()) return converted(i, outcome.payload);
      // The outcome is raised and caught on the spot so that `failed` runs inside a handler, as
      // its bare `throw;` requires. Skipping and stopping thus follow the same rule as in the loop
      // below.
      try {
        raise_task_error(outcome, sources[i], job.through_hdf5(sources[i]), pool);
      } catch (const TravineError& e) {
        failed(i, e);
      }
    });
  } else {
    for (std::size_t i = first; i < first + count; ++i) {
      try {
        // Here the writers report straight to `out`, so their remarks appear ahead of the progress
        // line. Only `TravineError` can lead to a skip; any other exception ends the run.
        converted(i, convert(i, out));
      } catch (const TravineError& e) {
        failed(i, e);
      }
    }
  }
  if (o.verbose && whole) {
    out << "Done. Wrote " << written.size() << " " << job.format_label << " file(s) to "
        << path_form(dest) << "\n";
    if (skipped > 0)
      out << "Skipped " << skipped << " invalid " << job.source_label << " file(s).\n";
  }
  return written;
}

// The options a folder member passes to its per-file steps: no report of its own, no registry.
ConversionOptions per_file(const FolderConversionOptions& o) {
  // The copy keeps just the `ConversionOptions` part. Registration is switched off in it, matching
  // the `false` the members pass to their readers.
  ConversionOptions each = o;
  each.register_vectors = false;
  return each;
}

// `options` with the writers' remarks going to `report`.
ConversionOptions reporting_to(const ConversionOptions& options, std::ostream& report) {
  // `verbose` is left as it is, so `_report_stream` on the copy gives `report` in a verbose run
  // and no stream otherwise.
  ConversionOptions each = options;
  each.out = &report;
  return each;
}

// `dest` is captured by value, so the function does not depend on the caller's path; `ext` is a
// bare pointer and must outlive it, as the string literals passed here do. The subfolder of a
// source is dropped: "in/a/x.csv" with "out" and ".h5" gives "out/x.h5".
std::function<fs::path(const fs::path&)> stem_output(const fs::path& dest, const char* ext) {
  return [dest, ext](const fs::path& source) { return dest / (source.stem().string() + ext); };
}

// A template because the CSV and the Parquet records are separate types that share just these two
// counts.
template <typename Record>
std::string table_details(const Record& item) {
  return std::to_string(item.n_variables()) + " vars, " + std::to_string(item.n_samples()) +
         " samples";
}

// These extensions must agree with the ones in `_resolve_conversion_destination`, or a folder run
// would name its outputs differently from a single-file run.
const char* target_ext(ConversionTarget target) {
  return target == ConversionTarget::Mat    ? ".mat"
         : target == ConversionTarget::Hdf5 ? ".h5"
                                            : ".parquet";
}
const char* target_label(ConversionTarget target) {
  return target == ConversionTarget::Mat    ? "MATLAB"
         : target == ConversionTarget::Hdf5 ? "HDF5"
                                            : "Parquet";
}

PathList csv_folder_to(const fs::path& csv_directory, const fs::path& dest, ConversionTarget target,
                       const FolderConversionOptions& o) {
  const fs::path src = checked_folder(csv_directory, "csv_directory");
  _check_target_options(target, o);
  // The folder is made before the sources are listed, so it exists even when the listing finds
  // nothing and the call fails.
  _make_output_folder(dest);
  const std::string pattern = o.pattern.value_or("*.csv");
  const PathList sources = _iter_csv_paths(src, pattern, o.recursive);
  require_sources(sources, "CSV", pattern, src);
  const ConversionOptions each = per_file(o);
  FolderJob job;
  const std::string n = std::to_string(sources.size());
  if (target == ConversionTarget::Parquet) {
    job.header = {"Source CSV directory        : " + path_form(src),
                  "Destination Parquet directory: " + path_form(dest),
                  "Files to convert            : " + n};
  } else {
    job.header = {"Source CSV directory      : " + path_form(src),
                  std::string(target == ConversionTarget::Mat ? "Destination MATLAB directory: "
                                                              : "Destination HDF5 directory: ") +
                      path_form(dest),
                  "Files to convert          : " + n};
  }
  job.format_label = target_label(target);
  job.source_label = "CSV";
  job.output_for = stem_output(dest, target_ext(target));
  // Captures `each` and `target` by reference, which holds because `run_folder_job` returns before
  // they go out of scope. The report stream differs from file to file, so a fresh options copy
  // carries it.
  job.convert = [&](const fs::path& source, const fs::path& output, std::ostream& report) {
    const CsvDataFile item = _read_csv_source(source, each, false);
    _write_csv(item, output, target, reporting_to(each, report));
    return table_details(item);
  };
  job.shown_name = file_name;
  return run_folder_job(sources, dest, job, o.skip_invalid, o);
}

PathList raw_folder_to(const fs::path& signal_directory, const fs::path& dest, double fs,
                       ConversionTarget target, const FolderConversionOptions& o) {
  const fs::path src = checked_folder(signal_directory, "signal_directory");
  _check_target_options(target, o);
  _make_output_folder(dest);
  // Normalized here as well as in the listing because the error text and the header show the
  // result; a second pass changes nothing.
  const std::string ext = _normalize_raw_extension(o.extension);
  const PathList sources = _iter_raw_signal_paths(src, ext, o.recursive);
  if (sources.empty()) {
    throw FileNotFoundError("No raw signal files with extension " + quoted_form(ext) + " under " +
                            path_form(src));
  }
  FolderJob job;
  if (o.verbose) {
    // Before the first read, so that a bad sample type fails here.
    const std::string dtype = _normalize_raw_signal_dtype(o.dtype).second;
    const char* dest_label = target == ConversionTarget::Mat    ? "Destination MATLAB directory: "
                             : target == ConversionTarget::Hdf5 ? "Destination HDF5 directory  : "
                                                                : "Destination Parquet directory: ";
    // Filled only in a verbose run, so the header stays empty otherwise, in a plan as well.
    job.header = {"Source raw-signal directory : " + path_form(src), dest_label + path_form(dest),
                  "Extension / dtype / fs      : " + ext + " / " + dtype + " / " + number_form(fs),
                  "Files to convert            : " + std::to_string(sources.size())};
  }
  const ConversionOptions each = per_file(o);
  job.format_label = target_label(target);
  job.source_label = "raw signal";
  job.output_for = stem_output(dest, target_ext(target));
  job.convert = [&](const fs::path& source, const fs::path& output, std::ostream& report) {
    const RawSignalFile item = _read_raw_source(source, fs, each, false);
    _write_raw(item, output, target, reporting_to(each, report));
    return std::to_string(item.n_samples()) + " samples, dtype=" + item.dtype_name;
  };
  job.shown_name = file_name;
  return run_folder_job(sources, dest, job, o.skip_invalid, o);
}

}  // namespace

// Trims, adds a missing dot, then lowers: " SIG" becomes "SIG", ".SIG" and finally ".sig". The
// empty test must come before `front()`, which is undefined on an empty string.
std::string _normalize_raw_extension(const std::string& extension) {
  std::string ext = ascii_trim(extension);
  if (ext.empty()) throw InvalidValueError("Raw-signal extension must be non-empty (e.g. 'sig').");
  if (ext.front() != '.') ext.insert(ext.begin(), '.');
  return ascii_lower(ext);
}

PathList _iter_raw_signal_paths(const fs::path& source, const std::string& extension,
                                bool recursive) {
  const fs::path src = _as_path(source);
  // A single file is returned as it is, whatever its extension; `extension` is used only when a
  // folder is searched.
  if (fs::is_regular_file(src)) return {src};
  if (!fs::is_directory(src)) throw NotADirectoryError("Not a directory: " + path_form(src));
  const std::string ext = _normalize_raw_extension(extension);
  std::string upper = ext;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  std::set<fs::path> seen;
  PathList found;
  auto consider = [&](const fs::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // Accepts the extension in all lower or all upper case: "a.sig" and "a.SIG" pass, "a.Sig" does
    // not.
    const bool matches =
        name.size() >= ext.size() && (name.ends_with(ext) || name.ends_with(upper));
    // Comparing the parsed extension as well drops a file named just ".sig", which ends with the
    // right text but has no extension by the path rules.
    if (!matches || !entry.is_regular_file() ||
        ascii_lower(entry.path().extension().string()) != ext)
      return;
    std::error_code ec;
    // Links are resolved so that a file reached by two names is listed once, under the name met
    // first. If resolving fails, the entry's own path is the key; the empty path returned on
    // failure would make all such files look like one.
    fs::path key = fs::weakly_canonical(fs::absolute(entry.path()), ec);
    if (seen.insert(ec ? entry.path() : key).second) found.push_back(entry.path());
  };
  if (recursive) {
    // By default this iterator does not enter folders reached through symbolic links.
    for (const auto& entry : fs::recursive_directory_iterator(src)) consider(entry);
  } else {
    for (const auto& entry : fs::directory_iterator(src)) consider(entry);
  }
  // Directory order is unspecified, and sorting gives each file a steady index, which the windows
  // of `run_folder_job` rely on when a folder is converted in several calls.
  std::sort(found.begin(), found.end());
  return found;
}

PathList convert_parquet_directory_to_hdf5(const fs::path& parquet_directory, const fs::path& dest,
                                           const FolderConversionOptions& o) {
  const fs::path src = checked_folder(parquet_directory, "parquet_directory");
  _check_hdf5_options(o);
  _make_output_folder(dest);
  const std::string pattern = o.pattern.value_or("*.parquet");
  const PathList sources = _iter_parquet_paths(src, pattern, o.recursive);
  require_sources(sources, "Parquet", pattern, src);
  FolderJob job;
  job.header = {"Source Parquet directory : " + path_form(src),
                "Destination HDF5 directory: " + path_form(dest),
                "Files to convert          : " + std::to_string(sources.size())};
  job.format_label = "HDF5";
  job.source_label = "Parquet";
  job.output_for = stem_output(dest, ".h5");
  job.convert = [&](const fs::path& source, const fs::path& output, std::ostream& report) {
    const ParquetDataFile item = read_parquet_file(source, o.columns, std::nullopt, false);
    // The options copy is a temporary, but the pointer taken from it leads to `report`, which
    // outlives the write.
    write_parquet_to_hdf5(item, output, _hdf5_compression(o), o.compression_opts, o.overwrite,
                          _report_stream(reporting_to(o, report)));
    return table_details(item);
  };
  job.shown_name = file_name;
  // The `false` stands for `skip_invalid`: this member does not consult `o.skip_invalid`, and the
  // first bad file ends the run.
  return run_folder_job(sources, dest, job, false, o);
}

PathList convert_csv_directory_to_mat(const fs::path& csv_directory, const fs::path& dest,
                                      const FolderConversionOptions& o) {
  return csv_folder_to(csv_directory, dest, ConversionTarget::Mat, o);
}
PathList convert_csv_directory_to_hdf5(const fs::path& csv_directory, const fs::path& dest,
                                       const FolderConversionOptions& o) {
  return csv_folder_to(csv_directory, dest, ConversionTarget::Hdf5, o);
}
PathList convert_csv_directory_to_parquet(const fs::path& csv_directory, const fs::path& dest,
                                          const FolderConversionOptions& o) {
  return csv_folder_to(csv_directory, dest, ConversionTarget::Parquet, o);
}

PathList convert_mat_directory_to_parquet(const fs::path& mat_directory, const fs::path& dest,
                                          const FolderConversionOptions& o) {
  const fs::path src = checked_folder(mat_directory, "mat_directory");
  _check_parquet_write_options(_parquet_compression(o), o.engine);
  _make_output_folder(dest);
  const std::string pattern = o.pattern.value_or("*.mat");
  const PathList sources = find_mat_files(src, pattern, o.recursive);
  require_sources(sources, ".mat", pattern, src);
  FolderJob job;
  job.header = {"Source MATLAB directory     : " + path_form(src),
                "Destination Parquet directory: " + path_form(dest),
                "Files to convert            : " + std::to_string(sources.size()),
                "recursive / keep_tree       : " + number_form(o.recursive) + " / " +
                    number_form(o.keep_tree)};
  job.format_label = "Parquet";
  job.source_label = ".mat";
  // With `keep_tree`, "in/run1/a.mat" under "in" goes to "out/run1/a.parquet"; without it, to
  // "out/a.parquet". `lexically_relative` compares text only, so the sources must be spelled with
  // `src` in front.
  job.output_for = [&](const fs::path& source) {
    if (!o.keep_tree) return dest / (source.stem().string() + ".parquet");
    return (dest / source.lexically_relative(src)).replace_extension(".parquet");
  };
  const ConversionOptions each = per_file(o);
  job.convert = [&](const fs::path& source, const fs::path& output, std::ostream& report) {
    const MatFile item = read_mat_file(source, false);
    // A kept tree needs subfolders that do not exist yet. Making them after the read means an
    // unreadable source creates no folder.
    _make_output_folder(output.parent_path());
    write_mat_to_parquet(item, output, each.overwrite, each.engine, _parquet_compression(each),
                         false, _report_stream(reporting_to(each, report)));
    return std::to_string(item.n_variables()) + " vars, format=" + item.format;
  };
  // Paths are shown relative to their own root, so files of the same name in different subfolders
  // can be told apart.
  job.shown_name = [&](const fs::path& path, bool is_output) {
    return path.lexically_relative(is_output ? dest : src).string();
  };
  // Asked per source because only version 7.3 .mat files are HDF5 files; older ones are not read
  // through that library.
  job.through_hdf5 = [](const fs::path& source) { return _is_v73_mat(source); };
  return run_folder_job(sources, dest, job, o.skip_invalid, o);
}

PathList convert_hdf5_directory_to_parquet(const fs::path& hdf5_directory, const fs::path& dest,
                                           const FolderConversionOptions& o) {
  const fs::path src = checked_folder(hdf5_directory, "hdf5_directory");
  _check_parquet_write_options(_parquet_compression(o), o.engine);
  _make_output_folder(dest);
  const std::string pattern = o.pattern.value_or("*.h5");
  const PathList sources = _iter_hdf5_paths(src, pattern, o.recursive);
  require_sources(sources, "HDF5", pattern, src);
  FolderJob job;
  job.header = {"Source HDF5 directory       : " + path_form(src),
                "Destination Parquet directory: " + path_form(dest),
                "Files to convert            : " + std::to_string(sources.size())};
  job.format_label = "Parquet";
  job.source_label = "HDF5";
  job.output_for = stem_output(dest, ".parquet");
  job.through_hdf5 = [](const fs::path&) { return true; };
  const ConversionOptions each = per_file(o);
  job.convert = [&](const fs::path& source, const fs::path& output, std::ostream& report) {
    const ParquetDataFile item = read_hdf5_file(source, each.columns, std::nullopt, false);
    write_hdf5_to_parquet(item, output, each.overwrite, each.engine, _parquet_compression(each),
                          false, _report_stream(reporting_to(each, report)));
    return table_details(item);
  };
  job.shown_name = file_name;
  return run_folder_job(sources, dest, job, o.skip_invalid, o);
}

// One `fs` applies to all files of the folder, and it also appears in the header.
PathList convert_raw_signal_directory_to_mat(const fs::path& signal_directory, const fs::path& dest,
                                             double fs, const FolderConversionOptions& o) {
  return raw_folder_to(signal_directory, dest, fs, ConversionTarget::Mat, o);
}
PathList convert_raw_signal_directory_to_hdf5(const fs::path& signal_directory,
                                              const fs::path& dest, double fs,
                                              const FolderConversionOptions& o) {
  return raw_folder_to(signal_directory, dest, fs, ConversionTarget::Hdf5, o);
}
PathList convert_raw_signal_directory_to_parquet(const fs::path& signal_directory,
                                                 const fs::path& dest, double fs,
                                                 const FolderConversionOptions& o) {
  return raw_folder_to(signal_directory, dest, fs, ConversionTarget::Parquet, o);
}

// Passes its arguments straight to the reader and the writer: no option check, no folder creation
// and no report stream. Unlike the folder members, it lets the caller choose to register vectors.
fs::path parquet_to_hdf5(const fs::path& path, const std::optional<fs::path>& output,
                         const std::optional<std::vector<std::string>>& columns,
                         bool register_vectors, const std::optional<std::string>& compression,
                         std::optional<int> compression_opts, bool overwrite) {
  const ParquetDataFile item = read_parquet_file(path, columns, std::nullopt, register_vectors);
  return write_parquet_to_hdf5(item, output ? *output : default_hdf5_path(path), compression,
                               compression_opts, overwrite);
}

PathList parquet_files_to_hdf5(const fs::path& source, const std::string& pattern, bool recursive,
                               const std::optional<std::vector<std::string>>& columns,
                               const std::optional<fs::path>& output_dir, bool register_vectors,
                               const std::optional<std::string>& compression,
                               std::optional<int> compression_opts, bool overwrite) {
  const PathList sources = _iter_parquet_paths(source, pattern, recursive);
  require_sources(sources, "Parquet", pattern, source);
  // Made only once sources are known to exist, so a pattern without matches leaves no new folder.
  if (output_dir) _make_output_folder(*output_dir);
  PathList written;
  for (const fs::path& path : sources) {
    // Without `output_dir` the output lands beside its source: "in/a/x.parquet" gives "in/a/x.h5".
    // An error ends the loop, and files written before it stay on disk.
    const fs::path folder = output_dir ? *output_dir : path.parent_path();
    written.push_back(parquet_to_hdf5(path, folder / (path.stem().string() + ".h5"), columns,
                                      register_vectors, compression, compression_opts, overwrite));
  }
  return written;
}

}  // namespace Travine
