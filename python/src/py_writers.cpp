// The writers, merges and conversions. Reports and progress lines go to Python file objects:
// `report` (None: no report) for the writers, `out` (None: sys.stdout) for the merges and the
// conversions. The conversions take their options as one dict, filled by the keyword arguments of
// the Python functions in travine/_conversions.py.

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include <map>

#include "py_bindings.h"
#include "py_output.h"
#include "py_sources.h"
#include "py_values.h"
#include "travine/travine.h"

namespace travine_py {

namespace {

using namespace Travine;
using py::arg;
using Path = std::filesystem::path;
using OptPath = std::optional<Path>;
using Names = std::optional<std::vector<std::string>>;
using Text = std::optional<std::string>;

// Runs `write(std::ostream*)` with the report going to `report` (None: no report).
template <typename F>
auto with_report(const py::object& report, F&& write) {
  // The writer lives on this stack frame and lends its stream to `write`, so the stream must not
  // be kept after the call.
  OptionalWriter writer(report);
  auto written = write(writer.stream());
  // Runs only when the write returned normally. If it throws, the exception leaves through the
  // writer's destructor and finish() is skipped.
  writer.finish();
  return written;
}

// Runs `write(std::ostream&)` with the output going to `out` (None: sys.stdout).
template <typename F>
auto with_out(const py::object& out, F&& write) {
  // Differs from with_report in that there is always a stream, so `write` gets a reference instead
  // of a pointer.
  PythonWriter writer(out);
  auto written = write(writer.stream());
  writer.finish();
  return written;
}

// Copies one option into its field if the key is present, and otherwise leaves the field's C++
// default. For a std::optional field, a missing key and None differ: missing keeps the default,
// None empties the field. A value that does not convert to T raises a cast error. Keys that are
// never asked for are passed over silently.
template <typename T>
void read_option(const py::dict& options, const char* key, T& field) {
  if (options.contains(key)) field = options[key].cast<T>();
}

// Turns the Python `jobs` argument into a worker count of at least 1 as far as given numbers go:
// None takes available_cores(), 1 is accepted, 0 raises "jobs must be at least 1, got 0". Shared
// by the folder options and the merges, so both apply the same rule.
int job_count(const py::handle& jobs) {
  if (jobs.is_none()) return available_cores();
  const int n = jobs.cast<int>();
  if (n < 1) throw InvalidValueError("jobs must be at least 1, got " + std::to_string(n));
  return n;
}

// Fills the options that file and folder conversions have in common. The overload is chosen by the
// type of `o`, so a file conversion never looks at folder keys such as "jobs" or "pattern".
void read_options(const py::dict& d, ConversionOptions& o) {
  read_option(d, "overwrite", o.overwrite);
  read_option(d, "verbose", o.verbose);
  read_option(d, "progress", o.progress);
  read_option(d, "register_vectors", o.register_vectors);
  read_option(d, "compression", o.compression);
  read_option(d, "compression_opts", o.compression_opts);
  read_option(d, "do_compression", o.do_compression);
  read_option(d, "engine", o.engine);
  read_option(d, "columns", o.columns);
  read_option(d, "has_header", o.has_header);
  read_option(d, "delimiter", o.delimiter);
  read_option(d, "encoding", o.encoding);
  if (d.contains("dtype")) {
    // The conversions take the sample type as text; numpy element types by their name.
    py::handle dtype = d["dtype"];
    // Text passes unchanged, while a numpy type such as np.int16 goes through numpy.dtype, whose
    // name attribute gives "int16". A plain str() of the class would give "<class 'numpy.int16'>"
    // instead.
    o.dtype = py::isinstance<py::str>(dtype)
                  ? dtype.cast<std::string>()
                  : py::str(py::module_::import("numpy").attr("dtype")(dtype).attr("name"))
                        .cast<std::string>();
  }
  read_option(d, "signal_name", o.signal_name);
}

void read_options(const py::dict& d, FolderConversionOptions& o) {
  // The cast selects the overload for the common options. Without it this function would pick
  // itself and recurse without end.
  read_options(d, static_cast<ConversionOptions&>(o));
  read_option(d, "pattern", o.pattern);
  read_option(d, "recursive", o.recursive);
  read_option(d, "skip_invalid", o.skip_invalid);
  read_option(d, "keep_tree", o.keep_tree);
  read_option(d, "extension", o.extension);
  // Unlike the other fields, jobs is set even when its key is missing: that counts as None and
  // gives one job per available core. Both arms are spelled as py::object because the conditional
  // operator needs a common type.
  o.jobs = job_count(d.contains("jobs") ? py::object(d["jobs"]) : py::object(py::none()));
  // The key and the field have different names here: Python says file_timeout, the options struct
  // timeout_s.
  read_option(d, "file_timeout", o.timeout_s);
  read_option(d, "isolate", o.isolate);
  read_option(d, "first_item", o.first_item);
  read_option(d, "item_count", o.item_count);
}

// The worker processes of a folder conversion or merge: `jobs` None is every core.
WorkerPoolOptions workers_of(const py::object& jobs, std::optional<double> file_timeout) {
  // Fills the struct by position, so the job count has to stay first and the timeout second. A
  // timeout of None arrives as an empty optional and is passed on that way.
  return {job_count(jobs), file_timeout};
}

using FileConversion = Path (*)(const Path&, const Path&, const ConversionOptions&);
using RawFileConversion = Path (*)(const Path&, const Path&, double, const ConversionOptions&);
using FolderConversion = PathList (*)(const Path&, const Path&, const FolderConversionOptions&);
using RawFolderConversion = PathList (*)(const Path&, const Path&, double,
                                         const FolderConversionOptions&);

// Four tables, one per function signature, map the names that Python sends to the library
// functions. convert() searches them in turn, so a name should stand in just one. A new conversion
// goes into the table that matches its signature: file or folder, with or without the extra
// double. The key is the text the Python caller must send, so renaming it here breaks that caller.
const std::map<std::string, FileConversion> FILE_CONVERSIONS = {
    {"convert_parquet_file_to_hdf5", &convert_parquet_file_to_hdf5},
    {"convert_csv_file_to_mat", &convert_csv_file_to_mat},
    {"convert_csv_file_to_hdf5", &convert_csv_file_to_hdf5},
    {"convert_csv_file_to_parquet", &convert_csv_file_to_parquet},
    {"convert_mat_file_to_hdf5", &convert_mat_file_to_hdf5},
    {"convert_mat_file_to_parquet", &convert_mat_file_to_parquet},
    {"convert_hdf5_file_to_parquet", &convert_hdf5_file_to_parquet},
};
// These functions take a double between the destination and the options, which convert() fills
// from its fs argument.
const std::map<std::string, RawFileConversion> RAW_FILE_CONVERSIONS = {
    {"convert_raw_signal_file_to_mat", &convert_raw_signal_file_to_mat},
    {"convert_raw_signal_file_to_hdf5", &convert_raw_signal_file_to_hdf5},
    {"convert_raw_signal_file_to_parquet", &convert_raw_signal_file_to_parquet},
};
// Folder functions return a list of paths and take the larger options struct. This table and the
// next one also serve folder_plan().
const std::map<std::string, FolderConversion> FOLDER_CONVERSIONS = {
    {"convert_parquet_directory_to_hdf5", &convert_parquet_directory_to_hdf5},
    {"convert_csv_directory_to_mat", &convert_csv_directory_to_mat},
    {"convert_csv_directory_to_hdf5", &convert_csv_directory_to_hdf5},
    {"convert_csv_directory_to_parquet", &convert_csv_directory_to_parquet},
    {"convert_mat_directory_to_parquet", &convert_mat_directory_to_parquet},
    {"convert_hdf5_directory_to_parquet", &convert_hdf5_directory_to_parquet},
};
const std::map<std::string, RawFolderConversion> RAW_FOLDER_CONVERSIONS = {
    {"convert_raw_signal_directory_to_mat", &convert_raw_signal_directory_to_mat},
    {"convert_raw_signal_directory_to_hdf5", &convert_raw_signal_directory_to_hdf5},
    {"convert_raw_signal_directory_to_parquet", &convert_raw_signal_directory_to_parquet},
};

// Runs a conversion by name. The table that holds the name decides which options struct is built,
// whether fs is needed, and whether Python gets back one path or a list of paths. The options are
// read only after the name is found, so an unknown name is reported before a bad option.
py::object convert(const std::string& name, const Path& src, const Path& dest,
                   std::optional<double> fs, const py::dict& options, const py::object& out) {
  // Declared ahead of the branches because each options struct keeps a pointer to this writer's
  // stream while the conversion runs.
  PythonWriter writer(out);
  py::object written;
  if (auto f = FILE_CONVERSIONS.find(name); f != FILE_CONVERSIONS.end()) {
    ConversionOptions o;
    read_options(options, o);
    o.out = &writer.stream();
    written = py::cast(f->second(src, dest, o));
  } else if (auto r = RAW_FILE_CONVERSIONS.find(name); r != RAW_FILE_CONVERSIONS.end()) {
    ConversionOptions o;
    read_options(options, o);
    o.out = &writer.stream();
    // A raw conversion cannot run without fs: if it is None, value() throws
    // std::bad_optional_access, which pybind11 raises as a RuntimeError. The conversions without
    // that parameter ignore fs.
    written = py::cast(r->second(src, dest, fs.value(), o));
  } else if (auto d = FOLDER_CONVERSIONS.find(name); d != FOLDER_CONVERSIONS.end()) {
    FolderConversionOptions o;
    // The folder overload is picked here, so jobs is checked before any file is converted.
    read_options(options, o);
    o.out = &writer.stream();
    written = py::cast(d->second(src, dest, o));
  } else if (auto rd = RAW_FOLDER_CONVERSIONS.find(name); rd != RAW_FOLDER_CONVERSIONS.end()) {
    FolderConversionOptions o;
    read_options(options, o);
    o.out = &writer.stream();
    written = py::cast(rd->second(src, dest, fs.value(), o));
  } else {
    // Thrown before anything ran, and reaches Python as a ValueError.
    throw py::value_error("no conversion named " + name);
  }
  // Shared by the four successful branches; an exception from a conversion skips it.
  writer.finish();
  return written;
}

// The layout of the folder conversion `name` without running it (for travine.dask).
py::dict folder_plan(const std::string& name, const Path& src, const Path& dest,
                     std::optional<double> fs, const py::dict& options) {
  // The options are read before the name is looked up, so a jobs value of 0 is reported even when
  // the name is unknown, the reverse of convert().
  FolderConversionOptions o;
  read_options(options, o);
  FolderConversionPlan plan;
  // Setting `plan` is the only difference from the options of a real run. The conversion writes
  // its layout through this pointer, so the local plan has to outlive the call below.
  o.plan = &plan;
  // Only the two folder tables are searched, so a file conversion such as convert_csv_file_to_mat
  // ends in the ValueError.
  if (auto d = FOLDER_CONVERSIONS.find(name); d != FOLDER_CONVERSIONS.end()) {
    // The returned path list is dropped: the result of this call is what it left in `plan`.
    d->second(src, dest, o);
  } else if (auto rd = RAW_FOLDER_CONVERSIONS.find(name); rd != RAW_FOLDER_CONVERSIONS.end()) {
    rd->second(src, dest, fs.value(), o);
  } else {
    throw py::value_error("no folder conversion named " + name);
  }
  // The values are converted into Python objects here, so the dict does not depend on the local
  // plan. Its keys are what the Python caller reads.
  py::dict result;
  result["header"] = plan.header;
  result["n_files"] = plan.n_files;
  result["format_label"] = plan.format_label;
  result["source_label"] = plan.source_label;
  result["destination"] = plan.destination;
  return result;
}

}  // namespace

// Adds the functions to the module. pybind11 pairs each arg() with a lambda parameter by position
// alone, so a new parameter needs its arg() at the same place in the list; two swapped names would
// compile and give callers the wrong argument. The defaults are turned into Python objects once,
// when this function runs.
void bind_writers(py::module_& m) {
  // HDF5 (variables layout).
  m.def(
      "write_parquet_to_hdf5",
      [](const ParquetDataFile& item, const OptPath& output, const Text& compression,
         std::optional<int> compression_opts, bool overwrite, const py::object& report) {
        // Capturing by reference works because with_report calls the lambda before it returns,
        // while the arguments are still alive. The same holds for the other wrappers below.
        return with_report(report, [&](std::ostream* r) {
          // compression and compression_opts are both optional, so Python's None reaches the
          // library as an empty value, distinct from an empty text or a level of 0.
          return write_parquet_to_hdf5(item, output, compression, compression_opts, overwrite, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("compression") = "gzip",
      arg("compression_opts") = 4, arg("overwrite") = true, arg("report") = py::none(),
      "Writes a table record as an HDF5 file in the variables layout; returns the path written.");
  m.def(
      "write_csv_to_hdf5",
      [](const CsvDataFile& item, const OptPath& output, const Text& compression,
         std::optional<int> compression_opts, bool overwrite, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_csv_to_hdf5(item, output, compression, compression_opts, overwrite, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("compression") = "gzip",
      arg("compression_opts") = 4, arg("overwrite") = true, arg("report") = py::none(),
      "Writes a CSV record as an HDF5 file in the variables layout; returns the path written.");
  // Here overwrite comes before the two compression arguments, while the table, CSV and MAT
  // writers to HDF5 have it after them. Callers that pass arguments by position depend on this
  // order.
  m.def(
      "write_raw_signal_to_hdf5",
      [](const RawSignalFile& item, const OptPath& output, const Text& signal_name, bool overwrite,
         const Text& compression, std::optional<int> compression_opts, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_raw_signal_to_hdf5(item, output, signal_name, overwrite, compression,
                                          compression_opts, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("signal_name") = py::none(),
      arg("overwrite") = true, arg("compression") = "gzip", arg("compression_opts") = 4,
      arg("report") = py::none(),
      "Writes a raw signal as an HDF5 file in the variables layout; returns the path written.");
  // Takes one MatFile record that is already loaded; write_mat_files_to_hdf5 below is the
  // counterpart for a list of them.
  m.def(
      "write_mat_to_hdf5",
      [](const MatFile& item, const OptPath& output, const Text& compression,
         std::optional<int> compression_opts, bool overwrite, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_mat_to_hdf5(item, output, compression, compression_opts, overwrite, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("compression") = "gzip",
      arg("compression_opts") = 4, arg("overwrite") = true, arg("report") = py::none(),
      "Writes a MAT record as an HDF5 file in the variables layout; returns the path written.");

  // MAT (Level 5).
  m.def(
      "write_csv_to_mat",
      [](const CsvDataFile& item, const OptPath& output, bool overwrite, bool do_compression,
         const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          // overwrite and do_compression are neighbouring bools, so the compiler would not notice
          // if they were swapped. The MAT writers here have this simple switch in place of the
          // codec and level of the HDF5 writers.
          return write_csv_to_mat(item, output, overwrite, do_compression, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("overwrite") = true,
      arg("do_compression") = true, arg("report") = py::none(),
      "Writes a CSV record as a Level 5 MAT-file; returns the path written.");
  m.def(
      "write_raw_signal_to_mat",
      [](const RawSignalFile& item, const OptPath& output, const Text& signal_name, bool overwrite,
         bool do_compression, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_raw_signal_to_mat(item, output, signal_name, overwrite, do_compression, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("signal_name") = py::none(),
      arg("overwrite") = true, arg("do_compression") = true, arg("report") = py::none(),
      "Writes a raw signal as a Level 5 MAT-file; returns the path written.");
  // pybind11 builds the vector from a Python sequence, copying each record, so the call works on
  // its own copies. The output path has no default, unlike in the writers that take a single
  // record.
  m.def(
      "write_combined_mat_file",
      [](const std::vector<MatFile>& files, const Path& output, const OptPath& source_directory,
         bool overwrite, bool do_compression, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_combined_mat_file(files, output, source_directory, overwrite, do_compression,
                                         r);
        });
      },
      arg("files"), arg("output"), arg("source_directory") = py::none(), arg("overwrite") = true,
      arg("do_compression") = true, arg("report") = py::none(),
      "Writes several MAT records into one MAT-file, a struct per file; returns the path written.");

  // Parquet.
  m.def(
      "write_csv_to_parquet",
      [](const CsvDataFile& item, const OptPath& output, bool overwrite, const std::string& engine,
         const Text& compression, bool index, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          // engine is a plain string, so None is refused with a TypeError, while compression is
          // optional and accepts None.
          return write_csv_to_parquet(item, output, overwrite, engine, compression, index, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("overwrite") = true, arg("engine") = "auto",
      arg("compression") = "snappy", arg("index") = false, arg("report") = py::none(),
      "Writes a CSV record as a Parquet file; returns the path written.");
  m.def(
      "write_raw_signal_to_parquet",
      [](const RawSignalFile& item, const OptPath& output, const Text& signal_name, bool overwrite,
         const std::string& engine, const Text& compression, bool index, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_raw_signal_to_parquet(item, output, signal_name, overwrite, engine,
                                             compression, index, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("signal_name") = py::none(),
      arg("overwrite") = true, arg("engine") = "auto", arg("compression") = "snappy",
      arg("index") = false, arg("report") = py::none(),
      "Writes a raw signal with fs, dt and T columns as a Parquet file; returns the path written.");
  // The item is a ParquetDataFile, the same record type that write_parquet_to_hdf5 takes, although
  // the name speaks of HDF5. One table record can therefore go to either format.
  m.def(
      "write_hdf5_to_parquet",
      [](const ParquetDataFile& item, const OptPath& output, bool overwrite,
         const std::string& engine, const Text& compression, bool index, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_hdf5_to_parquet(item, output, overwrite, engine, compression, index, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("overwrite") = true, arg("engine") = "auto",
      arg("compression") = "snappy", arg("index") = false, arg("report") = py::none(),
      "Writes a table record as a Parquet file; returns the path written.");
  // Shares its argument list with the CSV and table writers to Parquet and differs only in the
  // record type; the raw signal writer has signal_name in addition.
  m.def(
      "write_mat_to_parquet",
      [](const MatFile& item, const OptPath& output, bool overwrite, const std::string& engine,
         const Text& compression, bool index, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          return write_mat_to_parquet(item, output, overwrite, engine, compression, index, r);
        });
      },
      arg("item"), arg("output") = py::none(), arg("overwrite") = true, arg("engine") = "auto",
      arg("compression") = "snappy", arg("index") = false, arg("report") = py::none(),
      "Writes a MAT record's variables as one flat table in a Parquet file; returns the path "
      "written.");

  // Several files into one.
  m.def(
      "write_mat_files_to_hdf5",
      [](const std::vector<MatFile>& files, const Path& output, const OptPath& source_directory,
         bool add_source_columns, const Text& compression, std::optional<int> compression_opts,
         bool overwrite, const std::string& layout, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          // layout is handed on as text and not checked in this wrapper, so a new layout name
          // needs no change here.
          return write_mat_files_to_hdf5(files, output, source_directory, add_source_columns,
                                         compression, compression_opts, overwrite, layout, r);
        });
      },
      arg("files"), arg("output"), arg("source_directory") = py::none(),
      arg("add_source_columns") = true, arg("compression") = "gzip", arg("compression_opts") = 4,
      arg("overwrite") = true, arg("layout") = "table", arg("report") = py::none(),
      "Writes MAT records as one HDF5 file: 'table' stacks their rows, 'nested' keeps each in a "
      "group.");
  // Takes paths instead of loaded records: pybind11 accepts str or any os.PathLike for each. A
  // single str in place of the list is refused with a TypeError, not split into letters. The
  // compression pair follows overwrite here, while write_mat_files_to_hdf5 has it before.
  m.def(
      "write_hdf5_files_to_hdf5",
      [](const std::vector<Path>& paths, const Path& output, const OptPath& source_directory,
         const Names& columns, bool add_source_columns, bool overwrite, const Text& compression,
         std::optional<int> compression_opts, const std::string& layout, const py::object& report) {
        return with_report(report, [&](std::ostream* r) {
          // For columns, None arrives as an empty optional and [] as a list without names, so the
          // library can tell the two apart.
          return write_hdf5_files_to_hdf5(paths, output, source_directory, columns,
                                          add_source_columns, overwrite, compression,
                                          compression_opts, layout, r);
        });
      },
      arg("paths"), arg("output"), arg("source_directory") = py::none(),
      arg("columns") = py::none(), arg("add_source_columns") = true, arg("overwrite") = true,
      arg("compression") = "gzip", arg("compression_opts") = 4, arg("layout") = "table",
      arg("report") = py::none(),
      "Writes HDF5 files as one HDF5 file: 'table' stacks their rows, 'nested' keeps each in a "
      "group.");
  m.def(
      "write_parquet_files_to_parquet",
      [](const std::vector<Path>& paths, const Path& output, const Names& columns,
         bool add_source_columns, bool overwrite, const std::string& engine,
         const Text& compression, bool index) {
        // Called without with_report because this function has no report argument.
        return write_parquet_files_to_parquet(paths, output, columns, add_source_columns, overwrite,
                                              engine, compression, index);
      },
      arg("paths"), arg("output"), arg("columns") = py::none(), arg("add_source_columns") = true,
      arg("overwrite") = true, arg("engine") = "auto", arg("compression") = "snappy",
      arg("index") = false,
      "Stacks Parquet files into one Parquet file with columns naming each row's source.");

  // Folder merges.
  m.def(
      "merge_mat_directory_to_mat",
      [](const Path& source_directory, const Path& destination, const std::string& pattern,
         bool recursive, bool overwrite, bool do_compression, bool verbose, const py::object& out,
         bool progress, const py::object& jobs, std::optional<double> file_timeout) {
        // Worked out before with_out creates its writer, so a bad jobs value raises before any
        // output is started. jobs stays a Python object up to this point because None and a number
        // are both allowed.
        const WorkerPoolOptions workers = workers_of(jobs, file_timeout);
        return with_out(out, [&](std::ostream& os) {
          // The stream goes between verbose and progress, and the worker options come last.
          // Several neighbouring bools would still compile in the wrong order, so compare any
          // change with the library's declaration.
          return merge_mat_directory_to_mat(source_directory, destination, pattern, recursive,
                                            overwrite, do_compression, verbose, os, progress,
                                            workers);
        });
      },
      arg("source_directory"), arg("destination"), arg("pattern") = "*.mat",
      arg("recursive") = false, arg("overwrite") = true, arg("do_compression") = true,
      arg("verbose") = true, arg("out") = py::none(), arg("progress") = true,
      arg("jobs") = py::none(), arg("file_timeout") = py::none(),
      "Combines the MAT-files of a folder into one MAT-file, a struct per file.");
  m.def(
      "merge_mat_directory_to_hdf5",
      [](const Path& source_directory, const Path& destination, const std::string& pattern,
         bool recursive, bool add_source_columns, bool overwrite, bool verbose,
         const Text& compression, std::optional<int> compression_opts, const std::string& layout,
         const py::object& out, bool progress, const py::object& jobs,
         std::optional<double> file_timeout) {
        const WorkerPoolOptions workers = workers_of(jobs, file_timeout);
        return with_out(out, [&](std::ostream& os) {
          // Four bools stand in a row here: recursive, add_source_columns, overwrite, verbose. The
          // MAT merge above has no add_source_columns, so its list cannot be copied as it stands.
          return merge_mat_directory_to_hdf5(source_directory, destination, pattern, recursive,
                                             add_source_columns, overwrite, verbose, compression,
                                             compression_opts, layout, os, progress, workers);
        });
      },
      arg("source_directory"), arg("destination"), arg("pattern") = "*.mat",
      arg("recursive") = false, arg("add_source_columns") = true, arg("overwrite") = true,
      arg("verbose") = true, arg("compression") = "gzip", arg("compression_opts") = 4,
      arg("layout") = "table", arg("out") = py::none(), arg("progress") = true,
      arg("jobs") = py::none(), arg("file_timeout") = py::none(),
      "Combines the MAT-files of a folder into one HDF5 file.");
  // Has the arguments of the MAT merge into HDF5 plus columns, which sits between recursive and
  // add_source_columns, and looks for "*.h5" by default.
  m.def(
      "merge_hdf5_directory_to_hdf5",
      [](const Path& source_directory, const Path& destination, const std::string& pattern,
         bool recursive, const Names& columns, bool add_source_columns, bool overwrite,
         bool verbose, const Text& compression, std::optional<int> compression_opts,
         const std::string& layout, const py::object& out, bool progress, const py::object& jobs,
         std::optional<double> file_timeout) {
        const WorkerPoolOptions workers = workers_of(jobs, file_timeout);
        return with_out(out, [&](std::ostream& os) {
          return merge_hdf5_directory_to_hdf5(
              source_directory, destination, pattern, recursive, columns, add_source_columns,
              overwrite, verbose, compression, compression_opts, layout, os, progress, workers);
        });
      },
      arg("source_directory"), arg("destination"), arg("pattern") = "*.h5",
      arg("recursive") = false, arg("columns") = py::none(), arg("add_source_columns") = true,
      arg("overwrite") = true, arg("verbose") = true, arg("compression") = "gzip",
      arg("compression_opts") = 4, arg("layout") = "table", arg("out") = py::none(),
      arg("progress") = true, arg("jobs") = py::none(), arg("file_timeout") = py::none(),
      "Combines the HDF5 files of a folder into one HDF5 file.");
  m.def(
      "merge_parquet_directory_to_parquet",
      [](const Path& source_directory, const Path& destination, const std::string& pattern,
         bool recursive, const Names& columns, bool add_source_columns, bool overwrite,
         bool verbose, const std::string& engine, const Text& compression, const py::object& out,
         bool index, bool progress, const py::object& jobs, std::optional<double> file_timeout) {
        const WorkerPoolOptions workers = workers_of(jobs, file_timeout);
        return with_out(out, [&](std::ostream& os) {
          // The order differs from the HDF5 merges: index follows the stream and comes before
          // progress. Both are bools, so swapping them would go unnoticed by the compiler.
          return merge_parquet_directory_to_parquet(
              source_directory, destination, pattern, recursive, columns, add_source_columns,
              overwrite, verbose, engine, compression, os, index, progress, workers);
        });
      },
      arg("source_directory"), arg("destination"), arg("pattern") = "*.parquet",
      arg("recursive") = false, arg("columns") = py::none(), arg("add_source_columns") = true,
      arg("overwrite") = true, arg("verbose") = true, arg("engine") = "auto",
      arg("compression") = "snappy", arg("out") = py::none(), arg("index") = false,
      arg("progress") = true, arg("jobs") = py::none(), arg("file_timeout") = py::none(),
      "Stacks the Parquet files of a folder into one Parquet file.");

  // Bound straight to the library function without a lambda, so the arg() list has to follow that
  // function's own parameters. A second overload of the same name would make the address ambiguous
  // and stop this line from compiling.
  m.def("parquet_to_hdf5", &parquet_to_hdf5, arg("path"), arg("output") = py::none(),
        arg("columns") = py::none(), arg("register_vectors") = true, arg("compression") = "gzip",
        arg("compression_opts") = 4, arg("overwrite") = true,
        "Reads a Parquet file and writes it as HDF5; returns the path written.");
  // register_vectors is off by default here, while the single-file parquet_to_hdf5 has it on.
  m.def("parquet_files_to_hdf5", &parquet_files_to_hdf5, arg("source"),
        arg("pattern") = "*.parquet", arg("recursive") = false, arg("columns") = py::none(),
        arg("output_dir") = py::none(), arg("register_vectors") = false,
        arg("compression") = "gzip", arg("compression_opts") = 4, arg("overwrite") = true,
        "Writes every Parquet file found as '{stem}.h5'; returns the paths written.");

  // fs has no default, so the caller must pass it each time, with None for conversions that do not
  // use it.
  m.def("_folder_plan", &folder_plan, arg("name"), arg("src"), arg("dest"), arg("fs"),
        arg("options"), "The header, file count and labels of a folder conversion, run on none.");
  // This is the function job_count() falls back on, so the number Python sees is the one used when
  // jobs is None.
  m.def("available_cores", &available_cores,
        "The processors this process may run on: the default number of jobs.");
  // No argument has a default, so the Python side has to send all six, including None for an
  // unused fs or for output to sys.stdout.
  m.def("_convert", &convert, arg("name"), arg("src"), arg("dest"), arg("fs"), arg("options"),
        arg("out"), "Runs the conversion `name` with the options of the Python wrapper.");
}

}  // namespace travine_py
