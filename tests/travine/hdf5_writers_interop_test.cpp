// Files of the HDF5 writers read by an independent reader: h5py under the system's Python
// (tests/tools/hdf5_interop/h5py_dump.py), compared by names, shapes, element types, filters,
// values and attributes.

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/csv/csv_data_file.h"
#include "travine/hdf5/hdf5_writers.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
const char* const PYTHON = "/usr/bin/python3";
const fs::path SCRIPT = HDF5_INTEROP_SCRIPT;

// Returns the reason the check cannot run, or nullopt when it can. The interpreter is looked for
// first, so the message tells a missing Python from a missing module. The import also covers
// numpy, which the large-file check uses.
std::optional<std::string> h5py_missing() {
  if (!fs::exists(PYTHON)) return std::string(PYTHON) + " is not installed";
  int status = 0;
  kestrion_test::run_command(std::string(PYTHON) + " -c 'import h5py, numpy'", status);
  if (status != 0)
    return "h5py is not installed for " + std::string(PYTHON) + " (Debian package python3-h5py)";
  return std::nullopt;
}

// The h5py view of a file: "attrs" of the root, and each object by its path.
struct H5pyView {
  json attrs;
  std::map<std::string, json> objects;
  // Paths in the sequence the script printed them; the map above sorts its keys and would lose it.
  std::vector<std::string> order;
};

// Runs the dump script on the file and indexes its JSON output by path. A failing script is
// recorded as a test failure without stopping here, and output that is not JSON then makes
// json::parse throw.
H5pyView h5py_view(const fs::path& file) {
  int status = 0;
  const std::string out = kestrion_test::run_command(
      std::string(PYTHON) + " '" + SCRIPT.string() + "' '" + file.string() + "'", status);
  EXPECT_EQ(status, 0) << file;
  H5pyView view;
  const json j = json::parse(out);
  view.attrs = j["attrs"];
  for (const json& o : j["objects"]) {
    view.order.push_back(o["path"]);
    view.objects[o["path"]] = o;
  }
  return view;
}

class Hdf5WritersInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so a machine without h5py reports a skip
    // and not a failure.
    if (auto why = h5py_missing())
      GTEST_SKIP() << *why << "; skipping the independent-reader check";
  }
  kestrion_test::TempDir dir;
};

TEST_F(Hdf5WritersInterop, H5pyReadsTheTableWriter) {
  ParquetDataFile t;
  t.path = dir / "t.parquet";
  // JSON has no NaN, so the expected values below carry it as the text "NaN".
  t.variables.insert_or_assign("x", Array::from_vector(std::vector<double>{1.5, NAN, -3.0}));
  // A slash separates groups in an HDF5 path, so this column must be stored as a_b, with its real
  // name kept in original_name. INT32_MIN checks that the lowest value of the type survives.
  t.variables.insert_or_assign("a/b",
                               Array::from_vector(std::vector<std::int32_t>{7, INT32_MIN, 0}));
  t.variables.insert_or_assign("u8", Array::from_vector(std::vector<std::uint8_t>{1, 2, 255}));
  // All three values are exact in half precision, so they can be compared without a tolerance.
  t.variables.insert_or_assign(
      "h", Array::from_vector(std::vector<Float16>{
               Float16::from_float(0.5f), Float16::from_float(1.0f), Float16::from_float(-2.0f)}));
  t.variables.insert_or_assign("flag", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  // The first value needs all 64 bits of integer precision and would be rounded as a double. NAT
  // is stored as the lowest int64, -9223372036854775808.
  t.variables.insert_or_assign("when", Array::from_vector(std::vector<Datetime64>{
                                           {1'700'000'000'123'456'789}, {Datetime64::NAT}, {0}}));
  // The empty Value is a missing cell and is written as empty text; "ü" checks that non-ASCII text
  // arrives as UTF-8.
  t.variables.insert_or_assign("s", Array::from_values({Value("a"), Value(), Value("ü")}));
  t.variables.insert_or_assign(
      "z", Array::from_vector(std::vector<std::complex<float>>{{1, 2}, {0, 0}, {-1, 0.5}}));
  // The list of names is a separate field from the map, so it has to be filled by hand once all
  // columns are in.
  t.variable_names = t.variables.keys();
  const H5pyView v = h5py_view(write_parquet_to_hdf5(t, dir / "t.h5"));

  // The temporary path changes from run to run, so it is spliced in through dump(), which adds the
  // quotes and escapes JSON needs.
  EXPECT_EQ(v.attrs, json::parse(R"({"description": "Data vectors converted from Apache Parquet",
      "n_samples": 3, "n_variables": 8, "source_format": "parquet", "source_name": "t.parquet",
      "source_path": )" + json(path_form(t.path)).dump() +
                                 "}"));
  // The members are listed in name order, so variable_names is what preserves the table's own
  // column order, checked just below.
  EXPECT_EQ(v.order,
            (std::vector<std::string>{
                "variable_names", "variables", "variables/a_b", "variables/flag", "variables/h",
                "variables/s", "variables/u8", "variables/when", "variables/x", "variables/z"}));
  const json& names = v.objects.at("variable_names");
  EXPECT_EQ(names["dtype"], "str");
  EXPECT_EQ(names["values"], json::parse(R"(["x", "a/b", "u8", "h", "flag", "when", "s", "z"])"));
  // The name list is stored uncompressed, unlike the column datasets, which use gzip at level 4.
  EXPECT_EQ(names["compression"], nullptr);

  struct Expect {
    const char* path;
    const char* dtype;
    const char* values;
    const char* attrs;
  };
  // Values and attributes are JSON text, parsed in the loop. The "when" and "s" columns carry a
  // kind, since their stored int64 and string types alone do not tell what they were; "when" adds
  // its units too.
  const std::vector<Expect> expected = {
      {"variables/x", "float64", R"([1.5, "NaN", -3.0])",
       R"({"dtype_original": "float64", "original_name": "x", "shape": [3]})"},
      {"variables/a_b", "int32", R"([7, -2147483648, 0])",
       R"({"dtype_original": "int32", "original_name": "a/b", "shape": [3]})"},
      {"variables/u8", "uint8", "[1, 2, 255]",
       R"({"dtype_original": "uint8", "original_name": "u8", "shape": [3]})"},
      {"variables/h", "float16", "[0.5, 1.0, -2.0]",
       R"({"dtype_original": "float16", "original_name": "h", "shape": [3]})"},
      {"variables/flag", "bool", "[true, false, true]",
       R"({"dtype_original": "bool", "original_name": "flag", "shape": [3]})"},
      {"variables/when", "int64", "[1700000000123456789, -9223372036854775808, 0]",
       R"({"dtype_original": "datetime64[ns]", "kind": "datetime64[ns]", "original_name": "when", "shape": [3],
           "units": "ns since 1970-01-01"})"},
      {"variables/s", "str", R"(["a", "", "ü"])",
       R"({"dtype_original": "object", "kind": "string", "original_name": "s", "shape": [3]})"},
      {"variables/z", "complex64", "[[1.0, 2.0], [0.0, 0.0], [-1.0, 0.5]]",
       R"({"dtype_original": "complex64", "original_name": "z", "shape": [3]})"},
  };
  for (const Expect& e : expected) {
    // Adds the dataset path to a failure message, as all the rows share the same checks.
    SCOPED_TRACE(e.path);
    const json& o = v.objects.at(e.path);
    EXPECT_EQ(o["kind"], "dataset");
    EXPECT_EQ(o["shape"], json::parse("[3]"));
    EXPECT_EQ(o["dtype"], e.dtype);
    EXPECT_EQ(o["values"], json::parse(e.values));
    EXPECT_EQ(o["attrs"], json::parse(e.attrs));
    EXPECT_EQ(o["compression"], "gzip");
    EXPECT_EQ(o["compression_opts"], 4);
  }
}

// Datasets of a few megabytes have their chunks deflated by the writer itself; h5py must read them
// through its standard deflate filter, the partly filled last chunk of the matrix included.
TEST_F(Hdf5WritersInterop, H5pyReadsLargeDeflatedDatasets) {
  constexpr int ROWS = 140'000;  // 1.1 MB per column, 2.2 MB of matrix in chunks of 65,536 rows
  std::string text = "n,x\n";
  // Row i holds 3 * i - 7 and i + 0.25, so the first row is -7,0.25. Both are exact as doubles,
  // which lets numpy rebuild the columns and compare them for equality. The matrix fills two
  // chunks, 131,072 rows, and leaves 8,928 for the third.
  for (int i = 0; i < ROWS; ++i)
    text += std::to_string(3 * i - 7) + "," + std::to_string(i) + ".25\n";
  kestrion_test::write_file(dir / "big.csv", text);
  const fs::path out = write_csv_to_hdf5(read_csv_file(dir / "big.csv", std::nullopt, std::nullopt,
                                                       std::nullopt, "utf-8", std::nullopt, false),
                                         dir / "big.h5");
  // h5py compares every value against numpy's own arrays and prints what differs.
  const std::string check =
      "import sys, h5py, numpy as np\n"
      "f = h5py.File(sys.argv[1], 'r')\n"
      "n = 3 * np.arange(" +
      std::to_string(ROWS) +
      ") - 7\n"
      "x = np.arange(" +
      std::to_string(ROWS) +
      ") + 0.25\n"
      "want = {'variables/n': n, 'variables/x': x, 'data': np.column_stack([n, x])}\n"
      "for path, values in want.items():\n"
      "    d = f[path]\n"
      "    if d.compression != 'gzip' or d.compression_opts != 4: print(path, 'filter', "
      "d.compression)\n"
      "    if d.dtype != values.dtype or not np.array_equal(d[()], values): print(path, 'values "
      "differ')\n"
      "print('chunks', f['data'].chunks)\n";
  kestrion_test::write_file(dir / "check.py", check);
  int status = 0;
  const std::string said = kestrion_test::run_command(
      std::string(PYTHON) + " '" + (dir / "check.py").string() + "' '" + out.string() + "'",
      status);
  EXPECT_EQ(status, 0);
  // The script prints a line for each mismatch and the chunk shape at the end, so this exact text
  // also means that nothing differed.
  EXPECT_EQ(said, "chunks (65536, 2)\n");
}

TEST_F(Hdf5WritersInterop, H5pyReadsTheCsvRawAndMatWriters) {
  kestrion_test::write_file(dir / "c.csv", "# note\nn,v\n1,0.5\n2,1.5\n");
  const CsvDataFile csv = read_csv_file(dir / "c.csv", std::nullopt, std::nullopt, std::nullopt,
                                        "utf-8", std::nullopt, false);
  // The nullopt in third place switches compression off, which the null filter of the data set
  // confirms below; the large file above left it at the default and got gzip.
  const H5pyView c = h5py_view(write_csv_to_hdf5(csv, dir / "c.h5", std::nullopt));
  EXPECT_EQ(c.attrs["has_header"], true);
  EXPECT_EQ(c.attrs["delimiter"], ",");
  EXPECT_EQ(c.objects.at("header")["values"], json::parse(R"(["n", "v"])"));
  // The comment line is kept without its leading "# ".
  EXPECT_EQ(c.objects.at("comments")["values"], json::parse(R"(["note"])"));
  // One matrix holds both columns, so the integers of n are widened to doubles: 1 becomes 1.0.
  EXPECT_EQ(c.objects.at("data")["dtype"], "float64");
  EXPECT_EQ(c.objects.at("data")["shape"], json::parse("[2, 2]"));
  EXPECT_EQ(c.objects.at("data")["values"], json::parse("[[1.0, 0.5], [2.0, 1.5]]"));
  EXPECT_EQ(c.objects.at("data")["compression"], nullptr);

  RawSignalFile raw;
  raw.path = dir / "take.sig";
  raw.signal = Array::from_vector(std::vector<float>{0.5f, -1.0f});
  // Two samples at a rate of 4 give dt = 1 / 4 = 0.25 and T = 2 / 4 = 0.5, the values expected
  // below.
  raw.fs = 4.0;
  raw.dtype_name = "float32";
  const H5pyView r =
      h5py_view(write_raw_signal_to_hdf5(raw, dir / "r.h5", std::string("mic 1/left")));
  EXPECT_EQ(r.objects.at("fs")["shape"], json::array());
  EXPECT_EQ(r.objects.at("fs")["values"], 4.0);
  EXPECT_EQ(r.objects.at("dt")["values"], 0.25);
  EXPECT_EQ(r.objects.at("T")["values"], 0.5);
  EXPECT_EQ(r.objects.at("n_samples")["dtype"], "int64");
  EXPECT_EQ(r.objects.at("dtype")["values"], "float32");
  // Only the slash in the given name is replaced; the space stays.
  EXPECT_EQ(r.objects.at("variables/mic 1_left")["values"], json::parse("[0.5, -1.0]"));
  EXPECT_EQ(r.objects.at("variables/mic 1_left")["attrs"]["original_name"], "mic 1/left");
  EXPECT_EQ(r.objects.at("variable_names")["values"], json::parse(R"(["mic 1/left"])"));
  // The duration is stored twice, as a dataset and as a root attribute.
  EXPECT_EQ(r.attrs["T"], 0.5);

  MatFile mat;
  mat.path = dir / "m.mat";
  mat.format = "classic";
  ValueMap s;
  // Six values in row order with shape 3 by 2, so h5py must see the rows [1, 2], [3, 4] and [5,
  // 6], not a transposed matrix.
  s.insert_or_assign(
      "a", Value(Array::from_vector(std::vector<std::int16_t>{1, 2, 3, 4, 5, 6}, Shape{3, 2})));
  s.insert_or_assign("b", Value("text"));
  mat.variables.insert_or_assign("s", Value(std::move(s)));
  mat.variables.insert_or_assign("k", Value(2.0));
  const H5pyView m = h5py_view(write_mat_to_hdf5(mat, dir / "m.h5"));
  // A struct becomes a group with one dataset per field. The group has only a kind and its
  // original name, with no shape or element type of its own.
  EXPECT_EQ(m.objects.at("variables/s")["kind"], "group");
  EXPECT_EQ(m.objects.at("variables/s")["attrs"],
            json::parse(R"({"kind": "struct", "original_name": "s"})"));
  EXPECT_EQ(m.objects.at("variables/s/a")["values"], json::parse("[[1, 2], [3, 4], [5, 6]]"));
  EXPECT_EQ(m.objects.at("variables/s/a")["dtype"], "int16");
  EXPECT_EQ(m.objects.at("variables/s/b")["values"], "text");
  // Text from a MAT file is a scalar string, so its shape is the empty list.
  EXPECT_EQ(m.objects.at("variables/s/b")["shape"], json::array());
  EXPECT_EQ(m.objects.at("variables/k")["shape"], json::array());
  EXPECT_EQ(m.objects.at("variables/k")["values"], 2.0);
  // HDF5 filters need chunked storage, which a scalar cannot have, so single values are stored
  // without chunks even with the default compression setting.
  EXPECT_EQ(m.objects.at("variables/k")["chunks"], nullptr);
  EXPECT_EQ(m.objects.at("variables/k")["attrs"]["shape"], json::array());
  EXPECT_EQ(m.attrs["mat_format"], "classic");
}

}  // namespace
}  // namespace Travine
