/*
 * Merges the MAT, HDF5 or Parquet files of one folder into a single output file. Each merge checks
 * the folder, settles the output path, finds the sources, prints a header when verbose and hands
 * the sources to a list writer. MAT sources are read into memory first, while the HDF5 and Parquet
 * writers get paths, plus a SourceTables function when worker processes have already read the
 * tables. Workers send their results back in a wire format, and an error met while reading a table
 * is kept with its source until the writer asks for that table.
 */
#include "travine/convert/folder_merges.h"

#include <exception>
#include <functional>
#include <optional>
#include <system_error>

#include "travine/convert/hdf5_merges.h"
#include "travine/convert/parquet_merge.h"
#include "travine/convert/record_wire.h"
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

// Runs first in each merge, so a wrong source path fails before an output folder is created or a
// header is printed.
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
  // The extension is compared in lower case: with ".h5" and ".hdf5" allowed, "out/Run.H5" is the
  // output file itself, while "out/run.mat" is taken as a folder that receives `default_name`.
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

// Last component of the source folder, used in default output names: "/data/run1" gives "run1" and
// so "all_files_run1_mat.h5".
std::string folder_name(const fs::path& src) { return src.filename().string(); }

// Gives one spelling for paths that reach the same file through "..", links or a relative start.
// weakly_canonical also accepts a path whose last parts do not exist yet, as an output before its
// first merge; when it reports an error, the plain absolute path is used.
fs::path resolved(const fs::path& path) {
  std::error_code ec;
  const fs::path canonical = fs::weakly_canonical(fs::absolute(path), ec);
  return ec ? fs::absolute(path) : canonical;
}

// Drops the merge's own output from the sources, so that repeating a merge into the source folder
// does not take in the earlier result. Both sides are compared resolved, but the remaining paths
// keep the spelling and order they came with.
std::vector<fs::path> without_output(std::vector<fs::path> sources, const fs::path& output) {
  const fs::path own = resolved(output);
  std::erase_if(sources, [&](const fs::path& p) { return resolved(p) == own; });
  return sources;
}

// The HDF5 and Parquet merges call this after `without_output`, so a folder that holds nothing but
// the earlier output is reported as having no sources.
void require_sources(const std::vector<fs::path>& sources, const char* what,
                     const std::string& pattern, const fs::path& src) {
  if (sources.empty()) {
    throw FileNotFoundError(std::string("No ") + what + " files matching " + quoted_form(pattern) +
                            " under " + path_form(src));
  }
}

// Takes a zero-based index and shows it one-based: i = 0 with n = 12 gives "[1/12]" between its
// blanks.
std::string counter(std::size_t i, std::size_t n) {
  return "  [" + std::to_string(i + 1) + "/" + std::to_string(n) + "] ";
}

// A time limit selects worker processes even with a single job.
bool uses_workers(const WorkerPoolOptions& workers) {
  return workers.jobs > 1 || workers.timeout_s.has_value();
}

// Uses only fields of the record, so the line is the same whether the file was read here or came
// back from a worker.
std::string mat_line(std::size_t i, std::size_t n, const MatFile& file) {
  return counter(i, n) + file.path.filename().string() + " (" + std::to_string(file.n_variables()) +
         " vars, format=" + file.format + ")\n";
}

// Reads every MAT source (unregistered), printing a line per file when verbose.
std::vector<MatFile> read_mat_sources(const std::vector<fs::path>& paths, bool verbose,
                                      std::ostream& out, const WorkerPoolOptions& workers) {
  std::vector<MatFile> files;
  // Shared by both ways of reading below; `_naming_source` ties an error to the file it came from.
  auto read = [&](std::size_t i) {
    return _naming_source(paths[i], [&] { return read_mat_file(paths[i], false); });
  };
  if (!uses_workers(workers)) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      files.push_back(read(i));
      if (verbose) out << mat_line(i, paths.size(), files.back());
    }
    return files;
  }
  // Header text still in the buffer goes out before the worker processes start.
  out.flush();
  // The first function does the reading and packs the record into bytes; the second unpacks it in
  // this process. It appends to `files`, so it depends on outcomes arriving in index order.
  run_in_worker_processes(
      paths.size(), workers,
      [&](std::size_t i, std::ostream&) {
        WireWriter wire;
        wire.put_mat_file(read(i));
        return wire.take();
      },
      [&](std::size_t i, TaskOutcome&& outcome) {
        // A failed outcome has to leave the handler here, because the next step decodes the
        // payload as a complete MAT record. Version 7.3 MAT files are HDF5 files, hence the flag
        // for them.
        if (!outcome.ok()) raise_task_error(outcome, paths[i], _is_v73_mat(paths[i]), workers);
        files.push_back(WireReader(outcome.payload).mat_file());
        if (verbose) out << mat_line(i, paths.size(), files.back());
      });
  return files;
}

// What a worker read of one source of a stacked or nested merge: the details of its line and its
// table, or the error reading the table raised.
struct SourceRead {
  // Text for the parentheses of the progress line; empty when no info was wanted, and the error's
  // kind name when the task itself failed.
  std::string info;
  // Empty when no table was wanted, when reading failed, and again once `tables_of` has handed it
  // on.
  std::optional<OrderedMap<Array>> table;
  // Stored instead of thrown, so the remaining sources still get their outcome and line.
  std::exception_ptr error;
  bool worker_died = false;  // the error is a crash or a time limit
};

// Reads the sources in worker processes: `info` (when wanted) for the line of each source, and
// its table with `read_table` (when wanted). Calls `line` with each source's details in source
// order.
std::vector<SourceRead> read_sources_in_workers(
    const std::vector<fs::path>& paths, const WorkerPoolOptions& workers, bool through_hdf5,
    const std::function<std::string(const fs::path&)>& info,
    const std::function<OrderedMap<Array>(const fs::path&)>& read_table,
    const std::function<void(std::size_t, const std::string&)>& line) {
  // Sized up front, so each outcome fills the slot of its own source.
  std::vector<SourceRead> reads(paths.size());
  run_in_worker_processes(
      paths.size(), workers,
      [&](std::size_t i, std::ostream&) {
        // Wire layout: the info text, then, only if a table was wanted, either 1 and the table or
        // 0, the error kind and its message. The outcome handler below has to read the same fields
        // in the same order.
        WireWriter wire;
        wire.put_text(info ? info(paths[i]) : std::string());
        if (!read_table) return wire.take();
        try {
          OrderedMap<Array> table = read_table(paths[i]);
          wire.put_u64(1);
          wire.put_table(table);
        } catch (const TravineError& e) {
          // The error travels as data in a successful outcome, which lets the info text of the
          // same source arrive with it. Exceptions of other types are not caught here and leave
          // the task.
          wire.put_u64(0);
          wire.put_u64(static_cast<std::uint64_t>(e.kind()));
          wire.put_text(e.what());
        }
        return wire.take();
      },
      [&](std::size_t i, TaskOutcome&& outcome) {
        SourceRead& read = reads[i];
        if (outcome.ok()) {
          WireReader wire(outcome.payload);
          read.info = wire.text();
          // This condition consumes the flag. When it is not 1, the next branch goes straight on
          // to the error kind and must not read the flag a second time.
          if (read_table && wire.u64() == 1) {
            read.table = wire.table();
          } else if (read_table) {
            const auto kind = static_cast<ErrorKind>(wire.u64());
            const std::string message = wire.text();
            // Throwing and catching at once turns the kind and message back into an exception that
            // can be stored and raised later.
            try {
              throw_error(kind, message);
            } catch (const TravineError&) {
              read.error = std::current_exception();
            }
          }
        } else {
          // Here the task gave no usable payload, so there is no info text to show; the kind of
          // the error raised for it stands in its place.
          try {
            raise_task_error(outcome, paths[i], through_hdf5, workers);
          } catch (const TravineError& e) {
            read.info = std::string(e.kind_name());
            read.error = std::current_exception();
            read.worker_died = true;
          }
        }
        // Reached for failed sources as well, so the numbering of the lines has no gaps.
        line(i, read.info);
      });
  return reads;
}

// The writer's access to what the workers read: each table once, or the error reading it raised.
SourceTables tables_of(std::vector<SourceRead>& reads) {
  // The function holds a reference to `reads`, which therefore has to outlive it. The table is
  // moved out and its slot cleared to release memory early, so each index may be asked for only
  // once; a second request would find no table.
  return [&reads](std::size_t i, const fs::path&) {
    if (reads[i].error) std::rethrow_exception(reads[i].error);
    OrderedMap<Array> table = std::move(*reads[i].table);
    reads[i].table.reset();
    return table;
  };
}

// "table" or "nested" as the layout names one; empty for a layout the merge refuses (later).
std::string known_layout(const std::string& layout) {
  // " Table " gives "table", while "stacked" gives an empty string; the refusal is left to
  // `_normalize_merge_layout`, which the writer calls.
  const std::string normal = ascii_lower(ascii_trim(layout));
  return normal == "table" || normal == "nested" ? normal : std::string();
}

// Counts variables for the table layout and datasets otherwise. A TravineError becomes the text of
// the line, so a file that cannot be listed does not stop the merge at this point.
std::string hdf5_info(const fs::path& path, bool table) {
  try {
    return table ? std::to_string(list_hdf5_variables(path).size()) + " variables"
                 : std::to_string(list_hdf5_quantities(path).size()) + " datasets";
  } catch (const TravineError& e) {
    return std::string(e.kind_name());
  }
}

// A count that cannot be had shows as "? variables" in the line and leaves the failure to the step
// that reads the table.
std::string parquet_info(const fs::path& path) {
  try {
    return std::to_string(list_parquet_variables(path).size());
  } catch (const TravineError&) {
    return "?";
  }
}

std::vector<fs::path> mat_sources(const fs::path& src, const std::string& pattern, bool recursive) {
  std::vector<fs::path> paths = find_mat_files(src, pattern, recursive);
  require_sources(paths, ".mat", pattern, src);
  return paths;
}

}  // namespace

// All sources are held in memory together, because the combined writer takes the whole list.
fs::path merge_mat_directory_to_mat(const fs::path& source_directory, const fs::path& destination,
                                    const std::string& pattern, bool recursive, bool overwrite,
                                    bool do_compression, bool verbose, std::ostream& out,
                                    bool progress, const WorkerPoolOptions& workers) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output =
      _resolve_mat_output_path(destination, "all_files_" + folder_name(src) + "_mat.mat");
  const std::vector<fs::path> paths = mat_sources(src, pattern, recursive);
  // The header comes after the search, so a folder without matching files raises its error with
  // nothing printed.
  if (verbose) {
    out << "Source MATLAB directory : " << path_form(src) << "\n"
        << "Files to merge          : " << paths.size() << "\n";
  }
  const std::vector<MatFile> files = read_mat_sources(paths, verbose && progress, out, workers);
  // The writer reports to `out` only when verbose; a null stream keeps it quiet.
  const fs::path written = write_combined_mat_file(files, output, src, overwrite, do_compression,
                                                   verbose ? &out : nullptr);
  if (verbose) out << "Saved combined MATLAB file: " << path_form(written) << "\n";
  return written;
}

// The layout is printed and passed on as given. `write_mat_files_to_hdf5` checks it, and also
// checks for an existing output, after the sources have been read.
fs::path merge_mat_directory_to_hdf5(const fs::path& source_directory, const fs::path& destination,
                                     const std::string& pattern, bool recursive,
                                     bool add_source_columns, bool overwrite, bool verbose,
                                     const std::optional<std::string>& compression,
                                     std::optional<int> compression_opts, const std::string& layout,
                                     std::ostream& out, bool progress,
                                     const WorkerPoolOptions& workers) {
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
  const std::vector<MatFile> files = read_mat_sources(paths, verbose && progress, out, workers);
  const fs::path written =
      write_mat_files_to_hdf5(files, output, src, add_source_columns, compression, compression_opts,
                              overwrite, layout, verbose ? &out : nullptr);
  if (verbose) out << "Saved combined HDF5 file: " << path_form(written) << "\n";
  return written;
}

// Without workers, the lines come from a quick listing of each file and the writer opens the
// sources itself. With workers, the table layout gets its tables from them, while the nested
// layout only uses them to try each source out.
fs::path merge_hdf5_directory_to_hdf5(const fs::path& source_directory, const fs::path& destination,
                                      const std::string& pattern, bool recursive,
                                      const std::optional<std::vector<std::string>>& columns,
                                      bool add_source_columns, bool overwrite, bool verbose,
                                      const std::optional<std::string>& compression,
                                      std::optional<int> compression_opts,
                                      const std::string& layout, std::ostream& out, bool progress,
                                      const WorkerPoolOptions& workers) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output =
      merge_output(destination, {".h5", ".hdf5"}, "all_files_" + folder_name(src) + "_hdf5.h5");
  // The output is removed before the empty check and the count, so "Files to merge" gives the
  // number of files really merged.
  const std::vector<fs::path> paths =
      without_output(_iter_hdf5_paths(src, pattern, recursive), output);
  require_sources(paths, "HDF5", pattern, src);
  const bool table = ascii_lower(ascii_trim(layout)) == "table";
  const bool lines = verbose && progress;
  if (verbose) {
    out << "Source HDF5 directory   : " << path_form(src) << "\n"
        << "Destination HDF5 file   : " << path_form(output) << "\n"
        << "Merge layout            : " << layout << "\n"
        << "Files to merge          : " << paths.size() << "\n";
  }
  auto line = [&](std::size_t i, const std::string& info) {
    out << counter(i, paths.size()) << paths[i].filename().string() << " (" << info << ")\n";
  };
  std::vector<SourceRead> reads;
  SourceTables tables;
  const bool nested = known_layout(layout) == "nested";
  // Workers start only if they have something to do: with an unknown layout and no lines wanted,
  // there is neither a table nor a text to fetch.
  if (uses_workers(workers) && (table || nested || lines)) {
    out.flush();
    std::function<std::string(const fs::path&)> info;
    // Left empty when no lines are wanted, in which case the workers send an empty text and skip
    // the listing.
    if (lines) info = [table](const fs::path& path) { return hdf5_info(path, table); };
    std::function<OrderedMap<Array>(const fs::path&)> read;
    if (table) read = [&](const fs::path& path) { return _hdf5_merge_source_table(path, columns); };
    // The nested layout copies the sources into the output as it writes it, here: the workers
    // copy each into memory first, so a source that crashes the HDF5 library is found there.
    if (nested)
      read = [](const fs::path& path) {
        // The copy is thrown away; the empty table only fills the slot that a successful read has
        // to return.
        _try_nested_copy(path);
        return OrderedMap<Array>();
      };
    reads = read_sources_in_workers(paths, workers, true, info, read,
                                    [&](std::size_t i, const std::string& details) {
                                      if (lines) line(i, details);
                                    });
    // For the nested layout `tables` stays empty, as its writer copies straight from the paths.
    if (table) tables = tables_of(reads);
    for (const SourceRead& r : reads) {
      // Raised before the writer opens the source in this process, where the same crash would end
      // the whole program. The first such source in order wins. An ordinary copy error is passed
      // over, since the writer meets it again when it copies that source.
      if (nested && r.worker_died) std::rethrow_exception(r.error);
    }
  } else {
    // `lines` is part of the loop condition, so a quiet merge does not open the files just to
    // count.
    for (std::size_t i = 0; lines && i < paths.size(); ++i) line(i, hdf5_info(paths[i], table));
  }
  const fs::path written = write_hdf5_files_to_hdf5(paths, output, src, columns, add_source_columns,
                                                    overwrite, compression, compression_opts,
                                                    layout, verbose ? &out : nullptr, tables);
  if (verbose) out << "Saved combined HDF5 file: " << path_form(written) << "\n";
  return written;
}

// There is no layout to choose, so whenever workers are used they read the tables, with or without
// lines. `columns` is applied in that read and is also passed to the writer.
fs::path merge_parquet_directory_to_parquet(
    const fs::path& source_directory, const fs::path& destination, const std::string& pattern,
    bool recursive, const std::optional<std::vector<std::string>>& columns, bool add_source_columns,
    bool overwrite, bool verbose, const std::string& engine,
    const std::optional<std::string>& compression, std::ostream& out, bool index, bool progress,
    const WorkerPoolOptions& workers) {
  const fs::path src = checked_source_folder(source_directory);
  const fs::path output = merge_output(destination, {".pq", ".parquet"},
                                       "all_files_" + folder_name(src) + "_parquet.parquet");
  const std::vector<fs::path> paths =
      without_output(_iter_parquet_paths(src, pattern, recursive), output);
  require_sources(paths, "Parquet", pattern, src);
  const bool lines = verbose && progress;
  if (verbose) {
    out << "Source Parquet directory : " << path_form(src) << "\n"
        << "Destination Parquet file : " << path_form(output) << "\n"
        << "Files to merge           : " << paths.size() << "\n";
  }
  auto line = [&](std::size_t i, const std::string& k) {
    out << counter(i, paths.size()) << paths[i].filename().string() << " (" << k << " variables)\n";
  };
  std::vector<SourceRead> reads;
  SourceTables tables;
  // `reads` is declared outside this branch because `tables` refers to it until the writer has
  // finished.
  if (uses_workers(workers)) {
    out.flush();
    std::function<std::string(const fs::path&)> info;
    if (lines) info = parquet_info;
    reads = read_sources_in_workers(
        paths, workers, false, info,
        [&](const fs::path& path) { return _parquet_merge_source_table(path, columns); },
        [&](std::size_t i, const std::string& k) {
          if (lines) line(i, k);
        });
    tables = tables_of(reads);
  } else {
    for (std::size_t i = 0; lines && i < paths.size(); ++i) line(i, parquet_info(paths[i]));
  }
  // An empty `tables` means no worker has read anything, and the writer has only the paths to go
  // by.
  const fs::path written = write_parquet_files_to_parquet(
      paths, output, columns, add_source_columns, overwrite, engine, compression, index, tables);
  if (verbose) out << "Saved combined Parquet file: " << path_form(written) << "\n";
  return written;
}

}  // namespace Travine
