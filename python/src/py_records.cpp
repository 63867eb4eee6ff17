// The records the readers return, as Python classes: their fields and derived values as read-only
// attributes (arrays are numpy views of the record's storage), their operations as methods, and
// their summaries as `summary()` (printed to sys.stdout or `out`) and `summary_text()`.

#include <pybind11/stl.h>
#include <pybind11/stl/filesystem.h>

#include "py_bindings.h"
#include "py_output.h"
#include "py_values.h"
#include "travine/travine.h"

namespace travine_py {

namespace {

using namespace Travine;
using py::arg;

std::string record_repr(const char* name, const std::filesystem::path& path,
                        const std::string& counts) {
  return std::string("<travine.") + name + " " +
         py::repr(utf8_text(path_form(path))).cast<std::string>() +
         (counts.empty() ? "" : ", " + counts) + ">";
}

// The noun is used as given, whatever `n` is: 3 and "samples" give "3 samples".
std::string count_text(std::int64_t n, const char* what) { return std::to_string(n) + " " + what; }

ValueMap meta_from_python(const py::object& meta) {
  // None gives an empty map. The dict test below has to come before the conversion, because
  // as_map() needs a value that was made from a dict; a list or a number gets a TypeError that
  // names the argument instead.
  if (meta.is_none()) return {};
  if (!py::isinstance<py::dict>(meta)) throw py::type_error("meta must be a dict or None");
  return value_from_python(meta).as_map();
}

// A record's one-dimensional variable from anything numpy takes as an array.
Array vector_from_python(const std::string& name, py::handle values) {
  Array array = array_from_python(values);
  // Only the number of dimensions counts, not the length: an empty list has shape (0,) and passes,
  // while a single number (no dimensions) and a 1 x 3 matrix are refused. Nothing is flattened.
  // `name` serves the message alone.
  if (array.ndim() != 1) {
    throw InvalidValueError("Variable " + quoted_form(name) +
                            " must be one-dimensional, got shape " + shape_form(array.shape()));
  }
  return array;
}

// `summary(...)` and `summary_text(...)` of a record from one printing function.
// Ts are the summary's own arguments between the record and the stream.
template <typename Record, typename... Ts, typename Class, typename Print, typename... Args>
void def_summary(Class& cls, Print print, const char* doc, Args... args) {
  // Callers write out Record and Ts, and the compiler deduces Class, Print and Args from the call.
  // Ts must repeat the types that `print` takes between the record and the stream, and `args` must
  // hold one py::arg for each of them in the same order, because pybind11 pairs them by position.
  // `print` is captured by value since the methods outlive this call, and `args` is copied, not
  // forwarded, because the second definition uses it again. The temporary doc string may go once
  // def() returns: pybind11 keeps its own copy.
  cls.def(
      "summary",
      [print](const Record& self, Ts... values, const py::object& out) {
        print_to(out, [&](std::ostream& os) { print(self, values..., os); });
      },
      args..., arg("out") = py::none(),
      (std::string(doc) + " Printed to `out` (a file object; sys.stdout when None).").c_str());
  cls.def(
      "summary_text",
      [print](const Record& self, Ts... values) {
        // Collects in a string stream, so no Python file takes part and sys.stdout stays
        // untouched.
        return utf8_text(printed_text([&](std::ostream& os) { print(self, values..., os); }));
      },
      args..., (std::string(doc) + " Returned as text.").c_str());
}

}  // namespace

// Each record class is bound first, then def_summary() adds its two summary methods to the same
// class_ object. RawSignalFile, ParquetDataFile and MatFile have constructors, so Python code can
// build them for the writers; CsvDataFile, Hdf5Contents and Hdf5QuantityInfo have none, and
// calling those classes raises a TypeError. The properties have getters only, so assigning to one
// raises an AttributeError.
void bind_records(py::module_& m) {
  auto raw =
      py::class_<RawSignalFile>(m, "RawSignalFile",
                                "A headerless raw signal file: little-endian int16 or float32 "
                                "samples and the sampling frequency the caller gave.");
  raw.def(py::init([](const std::filesystem::path& path, const py::object& signal, double fs,
                      const py::object& meta) {
            // The record is filled step by step and returned by value; if a step throws, no object
            // reaches Python. `fs` is stored as given, so a zero is accepted here and shows up
            // only when `dt` is asked for.
            RawSignalFile f;
            f.path = path;
            f.signal = vector_from_python("signal", signal);
            // Has to follow the assignment of `signal`, whose element type it reads. Taking the
            // name from the array and not from an argument keeps `dtype_name` in step with the
            // samples.
            f.dtype_name = _normalize_raw_signal_dtype(RawSampleType(f.signal.dtype())).second;
            f.fs = fs;
            // Holds just what the caller passed: the entries a reader would put there, such as
            // n_samples or dt, are not computed for a record built in Python.
            f.meta = meta_from_python(meta);
            return f;
          }),
          arg("path"), arg("signal"), arg("fs"), arg("meta") = py::none(),
          "A raw signal record of int16 or float32 samples (copied), for the writers.")
      .def_property_readonly(
          "path", [](const RawSignalFile& f) { return f.path; }, "The file's path.")
      .def_property_readonly(
          "signal", [](const RawSignalFile& f) { return to_numpy(f.signal); },
          "The samples in file order (int16 or float32), viewing the record's storage.")
      .def_readonly("fs", &RawSignalFile::fs, "The sampling frequency in hertz.")
      .def_readonly("dtype_name", &RawSignalFile::dtype_name, "'int16' or 'float32'.")
      .def_property_readonly(
          "meta", [](const RawSignalFile& f) { return to_python(f.meta); },
          "n_samples, n_bytes, dtype, fs, dt, T and byteorder.")
      .def_property_readonly("n_samples", &RawSignalFile::n_samples, "The number of samples.")
      .def_property_readonly("dt", &RawSignalFile::dt, "1 / fs; ZeroDivisionError when fs is zero.")
      .def_property_readonly("T", &RawSignalFile::T,
                             "n_samples * dt, the signal's duration in seconds.")
      .def_property_readonly(
          "time", [](const RawSignalFile& f) { return to_numpy(f.time()); },
          "k * dt for k = 0 .. n_samples - 1 (float64).")
      .def(
          "get",
          [](const RawSignalFile& f, const std::string& name) { return to_python(f.get(name)); },
          arg("name"),
          "signal, fs, dt, T, time or dtype_name by the names a user would type ('x', 'data', "
          "'FS', ...).")
      .def("__repr__", [](const RawSignalFile& f) {
        // Uses the sample count and `fs`, not `dt` or `T`, so the text needs no division and a
        // record whose fs is zero can still be shown.
        return record_repr("RawSignalFile", f.path,
                           count_text(f.n_samples(), "samples") + ", " + f.dtype_name +
                               ", fs=" + number_form(f.fs));
      });
  // No types follow the record type, so Ts is empty: summary() takes only `out`, and
  // summary_text() takes nothing.
  def_summary<RawSignalFile>(
      raw, [](const RawSignalFile& f, std::ostream& os) { print_raw_signal_summary(f, os); },
      "The raw signal's summary: path, sample type, count, fs, dt, T and the signal's range.");

  auto csv =
      py::class_<CsvDataFile>(m, "CsvDataFile", "A CSV file read into one vector per column.");
  csv.def_property_readonly(
         "path", [](const CsvDataFile& f) { return f.path; }, "The file's path.")
      .def_property_readonly(
          "variables", [](const CsvDataFile& f) { return to_python(f.variables); },
          "Column name -> one-dimensional numpy array, in column order.")
      .def_property_readonly(
          "variable_names", [](const CsvDataFile& f) { return to_python(f.variable_names); },
          "The column names in column order.")
      .def_property_readonly(
          "header",
          [](const CsvDataFile& f) -> py::object {
            // A missing header has to be told from an empty one, so the optional is tested before
            // it is dereferenced. The lambda names its return type because its two returns may
            // differ in type.
            if (!f.header) return py::none();
            return to_python(*f.header);
          },
          "The header row's names, or None without a header row.")
      .def_readonly("has_header", &CsvDataFile::has_header,
                    "Whether the first content line is a header.")
      .def_property_readonly(
          "comments", [](const CsvDataFile& f) { return to_python(f.comments); },
          "The leading comment lines.")
      .def_readonly("delimiter", &CsvDataFile::delimiter,
                    "The delimiter used ('\\\\s+' for runs of white space).")
      .def_property_readonly(
          "meta", [](const CsvDataFile& f) { return to_python(f.meta); },
          "n_rows, n_columns, dtypes, delimiter, has_header, n_comments.")
      .def_property_readonly(
          "data_vectors", [](const CsvDataFile& f) { return to_python(f.variables); },
          "The same map as `variables`.")
      .def_property_readonly("n_samples", &CsvDataFile::n_samples,
                             "Elements of the first vector, or 0.")
      .def_property_readonly("n_variables", &CsvDataFile::n_variables, "The number of columns.")
      .def(
          "get",
          [](const CsvDataFile& f, const std::string& name) { return to_numpy(f.get(name)); },
          arg("name"), "The vector of that name; KeyError when there is none.")
      .def("__repr__", [](const CsvDataFile& f) {
        // The samples figure is the length of the first vector: three columns of 100 rows show as
        // "3 variables, 100 samples".
        return record_repr(
            "CsvDataFile", f.path,
            count_text(f.n_variables(), "variables") + ", " + count_text(f.n_samples(), "samples"));
      });
  // The three types pair with include_stats, max_names and max_comment_chars, in the order of the
  // arg() list at the end. The defaults (True, None, 160) repeat those of the module function
  // print_csv_summary; a change to one place has to be made in the other too, or the method and
  // the function print different summaries for the same record.
  def_summary<CsvDataFile, bool, std::optional<std::size_t>, std::size_t>(
      csv,
      [](const CsvDataFile& f, bool include_stats, std::optional<std::size_t> max_names,
         std::size_t max_comment_chars, std::ostream& os) {
        print_csv_summary(f, include_stats, max_names, max_comment_chars, os);
      },
      "The CSV summary: path, counts, delimiter, header, comments and one line per column.",
      arg("include_stats") = true, arg("max_names") = py::none(), arg("max_comment_chars") = 160);

  auto table = py::class_<ParquetDataFile>(
      m, "ParquetDataFile",
      "A table of named one-dimensional columns, read from a Parquet file or from an HDF5 file in "
      "the variables layout.");
  table
      .def(py::init([](const std::filesystem::path& path, const py::dict& variables,
                       const py::object& meta) {
             // `variables` and `variable_names` are separate fields, so the loop fills both.
             // Python dicts keep insertion order, which makes the caller's order the table order.
             ParquetDataFile f;
             f.path = path;
             for (auto [key, values] : variables) {
               // Keys go through Python's str(), so a column keyed by the number 0 is named "0".
               const std::string name = py::str(key).cast<std::string>();
               // The name is passed along so that the message about a two-dimensional column says
               // which one it was; such a column stops the whole construction.
               f.variables.insert_or_assign(name, vector_from_python(name, values));
               f.variable_names.push_back(name);
             }
             f.meta = meta_from_python(meta);
             return f;
           }),
           arg("path"), arg("variables"), arg("meta") = py::none(),
           "A table record from name -> one-dimensional array (copied, in dict order), for the "
           "writers. "
           "`path` names the source: its stem names the outputs.")
      .def_property_readonly(
          "path", [](const ParquetDataFile& f) { return f.path; }, "The file's path.")
      .def_property_readonly(
          "variables", [](const ParquetDataFile& f) { return to_python(f.variables); },
          "Variable name -> one-dimensional numpy array, in table order.")
      .def_property_readonly(
          "variable_names", [](const ParquetDataFile& f) { return to_python(f.variable_names); },
          "The variable names in table order.")
      .def_property_readonly(
          "meta", [](const ParquetDataFile& f) { return to_python(f.meta); },
          "What the reader found about the file.")
      .def_property_readonly(
          "data_vectors", [](const ParquetDataFile& f) { return to_python(f.variables); },
          "The same map as `variables`.")
      .def_property_readonly("n_samples", &ParquetDataFile::n_samples,
                             "Elements of the first variable, or 0.")
      .def_property_readonly("n_variables", &ParquetDataFile::n_variables,
                             "The number of variables.")
      .def(
          "get",
          [](const ParquetDataFile& f, const std::string& name) { return to_numpy(f.get(name)); },
          arg("name"), "The vector of that name; KeyError when there is none.")
      .def("__repr__", [](const ParquetDataFile& f) {
        // A table without variables shows "0 variables, 0 samples", as n_samples falls back to 0
        // when there is no first variable.
        return record_repr(
            "ParquetDataFile", f.path,
            count_text(f.n_variables(), "variables") + ", " + count_text(f.n_samples(), "samples"));
      });
  // Two types for two arguments, with no limit on comment length as in the CSV summary, since a
  // table record has no comment lines. The defaults match those of print_file_summary.
  def_summary<ParquetDataFile, bool, std::optional<std::size_t>>(
      table,
      [](const ParquetDataFile& f, bool include_stats, std::optional<std::size_t> max_names,
         std::ostream& os) { print_file_summary(f, include_stats, max_names, os); },
      "The table summary: path, counts and one line per variable.", arg("include_stats") = true,
      arg("max_names") = py::none());

  auto hdf5 =
      py::class_<Hdf5Contents>(m, "Hdf5Contents",
                               "Every dataset of an HDF5 file by its path, with the attributes "
                               "of the file, its groups and its datasets.");
  hdf5.def_property_readonly(
          "path", [](const Hdf5Contents& f) { return f.path; }, "The file's path.")
      .def_property_readonly(
          "quantities", [](const Hdf5Contents& f) { return to_python(f.quantities); },
          "Dataset path -> value (array, scalar, text; None when values were not loaded).")
      .def_property_readonly(
          "attributes",
          [](const Hdf5Contents& f) {
            // A new dict is built at each access, with the inner attribute maps converted one by
            // one, so adding or removing an object path in it leaves the record as it was.
            py::dict out;
            for (const auto& [key, attrs] : f.attributes) out[utf8_text(key)] = to_python(attrs);
            return out;
          },
          "Object path -> its decoded attributes; '' is the root.")
      .def_property_readonly(
          "groups", [](const Hdf5Contents& f) { return to_python(f.groups); },
          "The group paths in visit order.")
      .def_property_readonly(
          "meta", [](const Hdf5Contents& f) { return to_python(f.meta); },
          "n_groups, n_datasets, n_loaded and root_attributes.")
      .def_property_readonly(
          "dataset_names", [](const Hdf5Contents& f) { return to_python(f.dataset_names()); },
          "The dataset paths in visit order.")
      .def_property_readonly(
          "data_vectors", [](const Hdf5Contents& f) { return to_python(f.quantities); },
          "The same map as `quantities`.")
      .def_property_readonly("n_quantities", &Hdf5Contents::n_quantities,
                             "The number of quantities.")
      .def(
          "leaf_names",
          [](const Hdf5Contents& f) {
            // Leaves that occur more than once are absent, since a bare name could not say which
            // dataset is meant: with /a/x, /b/x and /b/y the dict is {'y': '/b/y'}. get() accepts
            // a bare leaf name under the same condition.
            py::dict out;
            for (const auto& [leaf, path] : f.leaf_names()) out[utf8_text(leaf)] = utf8_text(path);
            return out;
          },
          "Leaf name -> full path, for the leaves that occur once.")
      .def(
          "get",
          [](const Hdf5Contents& f, const std::string& name) { return to_python(f.get(name)); },
          arg("name"),
          "A quantity by full path, by path without leading slashes, or by unique leaf name; "
          "KeyError otherwise.")
      .def("__repr__", [](const Hdf5Contents& f) {
        return record_repr("Hdf5Contents", f.path, count_text(f.n_quantities(), "quantities"));
      });
  // The order here is the limit first, then the attribute switch, as print_hdf5_quantities
  // expects. `max_items` is unsigned, so a negative number raises a TypeError; None passes an
  // empty optional.
  def_summary<Hdf5Contents, std::optional<std::size_t>, bool>(
      hdf5,
      [](const Hdf5Contents& f, std::optional<std::size_t> max_items, bool show_attrs,
         std::ostream& os) { print_hdf5_quantities(f, max_items, show_attrs, os); },
      "The quantities' summary, with their attributes when `show_attrs`.",
      arg("max_items") = py::none(), arg("show_attrs") = false);

  // This class gets no summary methods, so its class_ object needs no variable. The shape is
  // turned into a tuple because numpy's `shape` is one: a list would never compare equal to it in
  // Python.
  py::class_<Hdf5QuantityInfo>(m, "Hdf5QuantityInfo",
                               "One dataset of an HDF5 file, without its values.")
      .def_readonly("path", &Hdf5QuantityInfo::path, "The dataset's path.")
      .def_property_readonly(
          "shape", [](const Hdf5QuantityInfo& q) { return py::tuple(py::cast(q.shape)); },
          "The dataset's shape.")
      .def_readonly("dtype", &Hdf5QuantityInfo::dtype, "The element type name of the stored type.")
      .def_property_readonly(
          "attrs", [](const Hdf5QuantityInfo& q) { return to_python(q.attrs); },
          "The dataset's decoded attributes.")
      .def("__repr__", [](const Hdf5QuantityInfo& q) {
        // Written out here because record_repr() takes a file path and puts a comma after it,
        // whereas this is a dataset path followed by shape and type, parted by spaces.
        return "<travine.Hdf5QuantityInfo " + py::repr(utf8_text(q.path)).cast<std::string>() +
               " " + shape_form(q.shape) + " " + q.dtype + ">";
      });

  auto mat = py::class_<MatFile>(
      m, "MatFile", "A MAT-file (Level 4, Level 5 or v7.3): its variables and header entries.");
  mat.def(py::init([](const std::filesystem::path& path, const py::dict& variables,
                      const std::string& format, const py::object& meta) {
            MatFile f;
            f.path = path;
            f.format = format;
            // The dict is converted in one go as a nested value, so structs within structs come
            // through and arrays may have more than one dimension. ParquetDataFile, in contrast,
            // checks its columns one at a time and insists on vectors.
            f.variables = value_from_python(variables).as_map();
            f.meta = meta_from_python(meta);
            return f;
          }),
          arg("path"), arg("variables"), arg("format") = "classic", arg("meta") = py::none(),
          "A MAT record from name -> value (arrays copied; dicts are structs, lists cells), for "
          "the writers.")
      .def_property_readonly(
          "path", [](const MatFile& f) { return f.path; }, "The file's path.")
      .def_readonly("format", &MatFile::format, "'classic' or 'v7.3'.")
      .def_property_readonly(
          "variables", [](const MatFile& f) { return to_python(f.variables); },
          "Variable name -> value: numpy arrays, numbers, texts, dicts (structs), lists (cells).")
      .def_property_readonly(
          "meta", [](const MatFile& f) { return to_python(f.meta); },
          "The header entries ('__header__', ...) or the v7.3 internals.")
      .def_property_readonly(
          "variable_names", [](const MatFile& f) { return to_python(f.variable_names()); },
          "The variable names in file order.")
      .def_property_readonly("n_variables", &MatFile::n_variables, "The number of variables.")
      .def(
          "scalar_parameters", [](const MatFile& f) { return to_python(f.scalar_parameters()); },
          "The variables holding one number or boolean, as plain values.")
      .def(
          "array_variables", [](const MatFile& f) { return to_python(f.array_variables()); },
          "The arrays of more than one element.")
      .def(
          "get", [](const MatFile& f, const std::string& name) { return to_python(f.get(name)); },
          arg("name"), "A variable, or a dotted path into structs ('s.a.b').")
      .def("__repr__", [](const MatFile& f) {
        // The format stands before the count, as in <travine.MatFile 'a.mat', classic, 4
        // variables>. The cast fits the count to the signed 64-bit parameter of count_text().
        return record_repr(
            "MatFile", f.path,
            f.format + ", " + count_text(static_cast<std::int64_t>(f.n_variables()), "variables"));
      });
  // `max_array_preview` is signed, so a negative number gets past pybind11 and reaches
  // print_mat_summary(), unlike the unsigned limits of the other summaries. The defaults True and
  // 8 are those of the module function print_mat_summary and have to change together with them.
  def_summary<MatFile, bool, std::int64_t>(
      mat,
      [](const MatFile& f, bool include_header, std::int64_t max_array_preview, std::ostream& os) {
        print_mat_summary(f, include_header, max_array_preview, os);
      },
      "The MAT summary: header entries, scalar parameters, arrays with a preview, and the rest.",
      arg("include_header") = true, arg("max_array_preview") = 8);
}

}  // namespace travine_py
