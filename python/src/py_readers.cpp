// The readers, listings, lookups and printed summaries, with the library's argument names and
// defaults, and the registry DATA_VECTORS.

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "py_bindings.h"
#include "py_output.h"
#include "py_sources.h"
#include "py_values.h"
#include "travine/travine.h"

namespace travine_py {

using namespace Travine;
using py::arg;
using Path = std::filesystem::path;
using Names = std::optional<std::vector<std::string>>;
using Text = std::optional<std::string>;

// A str is passed on by its text, which is how the default "int16" of the readers arrives.
// Everything else goes through numpy.dtype(x).name, so numpy.int16 and numpy.dtype('int16') both
// end up as "int16"; None counts as float64 there, as numpy defines it. An object that numpy
// cannot read as a dtype raises numpy's own error.
RawSampleType raw_sample_type(const py::handle& dtype) {
  if (py::isinstance<py::str>(dtype)) return RawSampleType(dtype.cast<std::string>());
  // Anything numpy takes as an element type (numpy.int16, numpy.dtype('float32'), ...) by its name.
  const std::string name =
      py::str(py::module_::import("numpy").attr("dtype")(dtype).attr("name")).cast<std::string>();
  if (std::optional<DType> type = DType::from_name(name)) return RawSampleType(*type);
  throw InvalidValueError("Unsupported canonical dtype name: " + name);
}

// Whatever is not a MatFile has to convert to a filesystem path: a str or a pathlib.Path works, an
// int raises pybind11's cast error, a RuntimeError in Python. The cast to a const reference
// reaches the record inside the Python object without copying it at this step, so `source` has to
// stay alive while the result is used.
MatSource mat_source(const py::handle& source) {
  if (py::isinstance<MatFile>(source)) return MatSource(source.cast<const MatFile&>());
  return MatSource(source.cast<Path>());
}

// A given name decides alone: format 'csv' with the path 'run.dat' selects the CSV reader. An
// unknown name raises, while an unknown extension gives an empty optional, so a caller must test
// the result before dereferencing it. path.extension() is the last suffix with its dot, so
// 'a.b.csv' is judged by '.csv'.
std::optional<SignalFormat> signal_format(const std::optional<std::string>& name,
                                          const Path& path) {
  if (name) {
    if (auto format = signal_format_named(*name)) return format;
    throw InvalidValueError("Unknown signal file format " + quoted_form(*name) +
                            "; choose one of: hdf5, parquet, mat, csv, sig");
  }
  return signal_format_for_extension(path.extension().string(), ExtensionSet::with_short_forms);
}

py::object record_to_python(SignalRecord record) {
  // Visiting unpacks the variant, so Python receives the concrete record class. The rvalue lets
  // pybind11 move the record into the new Python object instead of copying it. Each alternative
  // needs its py::class_ from bind_records(); without it the cast raises a TypeError at run time.
  return std::visit([](auto&& r) { return py::cast(std::move(r)); }, std::move(record));
}

SignalRecord record_from_python(const py::handle& item) {
  // cast<T>() by value copies the record object out of its Python wrapper. A record class added to
  // the variant needs a line here and its name in the message below, or Python objects of that
  // class are refused.
  if (py::isinstance<RawSignalFile>(item)) return item.cast<RawSignalFile>();
  if (py::isinstance<ParquetDataFile>(item)) return item.cast<ParquetDataFile>();
  if (py::isinstance<CsvDataFile>(item)) return item.cast<CsvDataFile>();
  if (py::isinstance<Hdf5Contents>(item)) return item.cast<Hdf5Contents>();
  if (py::isinstance<MatFile>(item)) return item.cast<MatFile>();
  throw py::type_error(
      "expected a record of a reader (RawSignalFile, CsvDataFile, ParquetDataFile, "
      "Hdf5Contents or MatFile), got " +
      py::str(item.get_type().attr("__name__")).cast<std::string>());
}

// Functions whose C++ signature suits pybind11 are bound by address; the others go through a
// lambda that converts a Python object for the dtype, the source or the output file. The arg()
// names pair with the parameters by position alone, so swapping two of them still compiles but
// changes what keyword calls mean. The GIL stays held throughout, which print_to() needs because
// it writes to a Python file while the summary runs.
void bind_readers(py::module_& m) {
  // Raw signals.
  m.def(
      "read_raw_signal_file",
      [](const Path& path, double fs, const py::object& dtype, bool register_vectors,
         const Text& store_key) {
        // raw_sample_type() runs while the arguments are evaluated, so an unusable dtype raises
        // before the reader is entered.
        return read_raw_signal_file(path, fs, raw_sample_type(dtype), register_vectors, store_key);
      },
      arg("path"), arg("fs"), arg("dtype") = "int16", arg("register_vectors") = true,
      arg("store_key") = py::none(),
      "Reads a headerless file of little-endian samples. `dtype`: 'int16' (also 'int', 'i16', ...) "
      "or "
      "'float32' (also 'float', 'f32', ...), or a numpy element type. Registers the signal under "
      "`store_key` (the file's stem when None) unless `register_vectors` is off.");
  m.def(
      "print_raw_signal_summary",
      [](const RawSignalFile& item, const py::object& out) {
        // The lambda runs before print_to() returns, so it may hold `item` by reference. If the
        // summary throws midway, its finished lines have already gone to `out`, and a started line
        // is dropped with the writer.
        print_to(out, [&](std::ostream& os) { print_raw_signal_summary(item, os); });
      },
      arg("item"), arg("out") = py::none(),
      "Prints the raw signal's summary to `out` (sys.stdout when None).");

  // CSV.
  m.def("read_csv_file", &read_csv_file, arg("path"), arg("has_header") = py::none(),
        arg("delimiter") = py::none(), arg("columns") = py::none(), arg("encoding") = "utf-8",
        arg("store_key") = py::none(), arg("register_vectors") = true, arg("decimal") = ".",
        "Reads a CSV file into one vector per column: int64, float64 (NaN for missing cells), bool "
        "or "
        "object (texts). `has_header`: None detects it. `delimiter`: None or 'auto' guesses, "
        "'\\\\s+' for "
        "white space, or one character. `columns`: these columns in this order. `encoding`: utf-8, "
        "utf-8-sig, latin-1 or ascii. `decimal`: '.' or ','.");
  m.def("list_csv_variables", &list_csv_variables, arg("path"), arg("has_header") = py::none(),
        arg("delimiter") = py::none(), arg("encoding") = "utf-8",
        "The column names read_csv_file would give.");
  m.def("list_csv_header", &list_csv_header, arg("path"), arg("has_header") = py::none(),
        arg("delimiter") = py::none(), arg("encoding") = "utf-8",
        "The first content line's trimmed fields when it is a header, else None.");
  m.def(
      "get_csv_variable",
      [](const std::string& name, const py::object& source) {
        // The source is told apart by its type. A str is a store key and not a file path, so a
        // pathlib.Path does not open a file here but fails at the string cast below.
        if (source.is_none()) return to_numpy(get_csv_variable(name));
        if (py::isinstance<CsvDataFile>(source))
          return to_numpy(get_csv_variable(name, source.cast<const CsvDataFile&>()));
        return to_numpy(get_csv_variable(name, source.cast<std::string>()));
      },
      arg("name"), arg("source") = py::none(),
      "The vector `name` of a CsvDataFile, of the registry entry under a store key, or of the only "
      "registry entry (None).");
  m.def("load_csv_files", &load_csv_files, arg("source"), arg("pattern") = "*.csv",
        arg("recursive") = false, arg("has_header") = py::none(), arg("delimiter") = py::none(),
        arg("columns") = py::none(), arg("encoding") = "utf-8", arg("register_vectors") = true,
        arg("decimal") = ".",
        "Reads the file, or every file of the folder matching `pattern`, each registered under its "
        "stem.");
  m.def(
      "print_csv_summary",
      [](const CsvDataFile& item, bool include_stats, std::optional<std::size_t> max_names,
         std::size_t max_comment_chars, const py::object& out) {
        // A `max_names` of None arrives as an empty optional. Both counts are unsigned, so
        // pybind11 refuses a negative number with a TypeError before this body runs.
        print_to(out, [&](std::ostream& os) {
          print_csv_summary(item, include_stats, max_names, max_comment_chars, os);
        });
      },
      arg("item"), arg("include_stats") = true, arg("max_names") = py::none(),
      arg("max_comment_chars") = 160, arg("out") = py::none(),
      "Prints the CSV summary to `out` (sys.stdout when None).");

  // Tables: Parquet files and HDF5 files in the variables layout.
  m.def("read_parquet_file", &read_parquet_file, arg("path"), arg("columns") = py::none(),
        arg("store_key") = py::none(), arg("register_vectors") = true,
        "Reads a Parquet file into one vector per column, a stored index restored as a variable.");
  m.def("list_parquet_variables", &list_parquet_variables, arg("path"),
        "The variable names of a Parquet file, restored index included.");
  m.def("load_parquet_files", &load_parquet_files, arg("source"), arg("pattern") = "*.parquet",
        arg("recursive") = false, arg("columns") = py::none(), arg("register_vectors") = true,
        "Reads the file, or every file of the folder matching `pattern`, each registered under its "
        "stem.");
  m.def("read_hdf5_file", &read_hdf5_file, arg("path"), arg("columns") = py::none(),
        arg("store_key") = py::none(), arg("register_vectors") = true,
        "Reads an HDF5 file in the variables layout (group 'variables', names in 'variable_names') "
        "into a table.");
  m.def("list_hdf5_variables", &list_hdf5_variables, arg("path"),
        "The variable names in table order.");
  m.def("load_hdf5_files", &load_hdf5_files, arg("source"), arg("pattern") = "*.h5",
        arg("recursive") = false, arg("columns") = py::none(), arg("register_vectors") = true,
        "Reads the file, or every file of the folder matching `pattern`, each registered under its "
        "stem.");
  // ParquetDataFile is the record for both table formats, so this one function serves Parquet
  // files and HDF5 files in the variables layout. An Hdf5Contents is refused with a TypeError;
  // print_hdf5_quantities takes it.
  m.def(
      "print_file_summary",
      [](const ParquetDataFile& item, bool include_stats, std::optional<std::size_t> max_names,
         const py::object& out) {
        print_to(out,
                 [&](std::ostream& os) { print_file_summary(item, include_stats, max_names, os); });
      },
      arg("item"), arg("include_stats") = true, arg("max_names") = py::none(),
      arg("out") = py::none(), "Prints the table summary to `out` (sys.stdout when None).");

  // Any HDF5 file.
  m.def("read_hdf5_quantities", &read_hdf5_quantities, arg("path"), arg("names") = py::none(),
        arg("register_vectors") = true, arg("store_key") = py::none(), arg("load_data") = true,
        "Reads every dataset of any HDF5 file (or those `names` selects) by its path, with all "
        "attributes.");
  m.def("list_hdf5_quantities", &list_hdf5_quantities, arg("path"),
        "The dataset paths in visit order.");
  m.def("list_hdf5_quantities_info", &list_hdf5_quantities_info, arg("path"),
        "One Hdf5QuantityInfo per dataset (path, shape, dtype, attrs), in visit order; reads no "
        "values.");
  m.def(
      "get_hdf5_quantity",
      [](const std::string& name, const py::object& source) {
        // Unlike in get_csv_variable, a str is a file path here. The result goes through
        // to_python() and not to_numpy(), because a quantity can be a scalar, a text or None as
        // well as an array.
        if (py::isinstance<Hdf5Contents>(source))
          return to_python(get_hdf5_quantity(name, source.cast<const Hdf5Contents&>()));
        return to_python(get_hdf5_quantity(name, source.cast<Path>()));
      },
      arg("name"), arg("source"), "One quantity of an Hdf5Contents, or read alone from a file.");
  m.def(
      "print_hdf5_quantities",
      [](const py::object& source, std::optional<std::size_t> max_items, bool show_attrs,
         const py::object& out) {
        if (py::isinstance<Hdf5Contents>(source)) {
          const auto& contents = source.cast<const Hdf5Contents&>();
          print_to(out, [&](std::ostream& os) {
            print_hdf5_quantities(contents, max_items, show_attrs, os);
          });
        } else {
          // Converted before print_to() starts, so a source that is neither an Hdf5Contents nor a
          // path raises before anything reaches `out`.
          const Path path = source.cast<Path>();
          print_to(out, [&](std::ostream& os) {
            print_hdf5_quantities(path, max_items, show_attrs, os);
          });
        }
      },
      arg("source"), arg("max_items") = py::none(), arg("show_attrs") = false,
      arg("out") = py::none(),
      "Prints the quantities of an Hdf5Contents or of a file to `out` (sys.stdout when None).");

  // MAT-files.
  m.def("read_mat_file", &read_mat_file, arg("path"), arg("register_vectors") = true,
        arg("store_key") = py::none(),
        "Reads a MAT-file (Level 4, Level 5 compressed or not, or v7.3). Registers the arrays and "
        "the "
        "numeric scalars under `store_key` (the file's stem when None).");
  m.def(
      "list_mat_variables",
      [](const py::object& source) { return list_mat_variables(mat_source(source)); },
      arg("source"), "The variable names of a MatFile or of a file.");
  m.def(
      "list_mat_parameters",
      [](const py::object& source) { return to_python(list_mat_parameters(mat_source(source))); },
      arg("source"), "The scalar parameters of a MatFile or of a file.");
  m.def(
      "get_mat_variable",
      [](const std::string& name, const py::object& source) {
        return to_python(get_mat_variable(name, mat_source(source)));
      },
      arg("name"), arg("source"),
      "A variable, or a dotted path into structs, of a MatFile or of a file.");
  m.def(
      "print_mat_summary",
      [](const py::object& source, bool include_header, std::int64_t max_array_preview,
         const py::object& out) {
        // Built outside the lambda for the same reason as the path in print_hdf5_quantities: a bad
        // source fails before a writer exists.
        const MatSource mat = mat_source(source);
        print_to(out, [&](std::ostream& os) {
          print_mat_summary(mat, include_header, max_array_preview, os);
        });
      },
      arg("source"), arg("include_header") = true, arg("max_array_preview") = 8,
      arg("out") = py::none(),
      "Prints the summary of a MatFile or of a file to `out` (sys.stdout when None).");
  m.def("find_mat_files", &find_mat_files, arg("folder"), arg("pattern") = "*.mat",
        arg("recursive") = false, "The MAT-files of a folder matching `pattern`.");
  // `register_vectors` is off by default here, unlike in read_mat_file and the loaders for CSV,
  // Parquet and HDF5 folders. Making the defaults alike would change what existing calls leave in
  // the registry.
  m.def("load_mat_files", &load_mat_files, arg("source"), arg("pattern") = "*.mat",
        arg("recursive") = false, arg("register_vectors") = false,
        "Reads the file, or every file of the folder matching `pattern`.");

  // Any signal file.
  m.def(
      "read_signal_record",
      [](const Path& path, const Text& format, std::optional<double> fs, const py::object& dtype,
         std::optional<bool> has_header, const Text& delimiter, const std::string& encoding,
         const std::string& decimal, bool register_vectors, const Text& store_key) {
        // Settled before the options are filled in, because only the extension route can come back
        // empty. A wrong `format` has already raised inside signal_format(), so the message below
        // is about extensions alone.
        const std::optional<SignalFormat> chosen = signal_format(format, path);
        if (!chosen) throw InvalidValueError("No reader for the extension of " + path_form(path));
        SignalReadOptions options;
        options.fs = fs;
        // Converted whatever the chosen format is, so an invalid `dtype` raises even when the file
        // is a CSV that has no use for it.
        options.dtype = raw_sample_type(dtype);
        options.has_header = has_header;
        options.delimiter = delimiter;
        options.encoding = encoding;
        options.decimal = decimal;
        options.register_vectors = register_vectors;
        options.store_key = store_key;
        return record_to_python(read_signal_record(path, *chosen, options));
      },
      arg("path"), arg("format") = py::none(), arg("fs") = py::none(), arg("dtype") = "int16",
      arg("has_header") = py::none(), arg("delimiter") = py::none(), arg("encoding") = "utf-8",
      arg("decimal") = ".", arg("register_vectors") = true, arg("store_key") = py::none(),
      "Reads a signal file with the reader of `format` ('hdf5', 'parquet', 'mat', 'csv' or 'sig'; "
      "None: by the extension) into that reader's record. Raw files need `fs`.");
  m.def(
      "print_signal_record_summary",
      [](const py::object& record, const py::object& out) {
        // Copies the record into the variant, so one library call covers the five record classes;
        // another type of object raises a TypeError before any output.
        const SignalRecord item = record_from_python(record);
        print_to(out, [&](std::ostream& os) { print_signal_record_summary(item, os); });
      },
      arg("record"), arg("out") = py::none(),
      "Prints the summary of any reader's record with its usual arguments to `out` (sys.stdout "
      "when None).");
}

// These functions work on DATA_VECTORS itself, one object for the whole process, so an entry set
// or cleared through one of them is seen by the others at their next call.
void bind_registry(py::module_& m) {
  m.def(
      "_data_vectors_keys", [] { return DATA_VECTORS.keys(); },
      "The store keys of the registry, in order.");
  m.def(
      "_data_vectors_entry",
      [](const std::string& key) -> py::object {
        // find() reports an unknown key as a null pointer, which has to be ruled out before the
        // dereference; Python then sees the KeyError that a dict would give.
        const VectorMap* entry = DATA_VECTORS.find(key);
        if (entry == nullptr) throw py::key_error(key);
        return to_python(*entry);
      },
      arg("key"),
      "The vectors under one store key, as a new dict of arrays viewing the registry's storage.");
  m.def(
      "register_data_vectors",
      [](const std::string& store_key, const py::dict& vectors) {
        // The whole map is built before the registry is touched, so an array that cannot be
        // converted leaves the old entry in place. Keys go through Python's str(), so the key 1 is
        // stored as "1".
        VectorMap map;
        for (auto [name, array] : vectors)
          map.insert_or_assign(py::str(name).cast<std::string>(), array_from_python(array));
        register_data_vectors(store_key, std::move(map));
      },
      arg("store_key"), arg("vectors"),
      "Sets (or replaces, keeping its place) the entry under `store_key` with copies of the "
      "arrays.");
  m.def(
      "get_data_vector",
      [](const std::string& name, const py::object& source) {
        // The dispatch follows get_csv_variable, with ParquetDataFile as the record type. A
        // CsvDataFile is not recognised here: it falls through to the string cast and raises.
        if (source.is_none()) return to_numpy(get_data_vector(name));
        if (py::isinstance<ParquetDataFile>(source))
          return to_numpy(get_data_vector(name, source.cast<const ParquetDataFile&>()));
        return to_numpy(get_data_vector(name, source.cast<std::string>()));
      },
      arg("name"), arg("source") = py::none(),
      "The vector `name` of a ParquetDataFile, of the registry entry under a store key, or of the "
      "only registry entry (None).");
  // None becomes an empty optional, which stands for the whole registry; a str stands for that one
  // key.
  m.def(
      "clear_data_vectors", [](const Text& key) { clear_data_vectors(key); },
      arg("key") = py::none(),
      "Empties the registry, or removes one entry (an unknown key is ignored).");
}

}  // namespace travine_py
