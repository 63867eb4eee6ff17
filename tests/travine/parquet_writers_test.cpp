// The Parquet writers of loaded records: the table each record becomes (MAT flattening, raw
// signal columns, table and CSV columns), output paths, overwrite and failure behaviour, round
// trips through read_parquet_file, and the files as DuckDB and hyparquet read them.

#include "travine/parquet/parquet_record_writers.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/outside_parquet_readers.h"
#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/parquet/codec/parquet_table.h"
#include "travine/parquet/parquet_reader.h"
#include "travine/record_builders.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kestrion_test::mat_record;
using kestrion_test::table_record;
using kestrion_test::TempDir;
// Stands for a missing cell where a test builds general values by hand; the table round trip
// expects it to come back absent, just like an empty Value.
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Values are given in row-major order: with shape {4, 3}, row r and column c is v[r * 3 + c].
// Callers pass exactly as many values as the shape holds.
Array reals(std::vector<double> v, Shape shape) {
  return Array::from_vector(std::move(v), std::move(shape));
}

// 0, 1, 2, ... scaled, as an array of the given shape.
Array ramp(Shape shape, double scale = 1.0) {
  // The element count is the product of the dimensions, and counting runs on from row to row:
  // ramp({3, 2}) has the rows 0 1, 2 3 and 4 5. The expected column values in the tests are worked
  // out from this layout.
  std::vector<double> v(static_cast<std::size_t>(shape_size(shape)));
  for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<double>(i) * scale;
  return reals(std::move(v), std::move(shape));
}

// A struct has no column form, so tests use this as the variable that flattening must leave out.
Value a_struct() {
  ValueMap fields;
  fields.insert_or_assign("a", Value(1.0));
  return Value(std::move(fields));
}

// Reshaping to Shape{} makes the one-element text array zero-dimensional. It then has the shape of
// a scalar, so a test that sees it refused shows that the element type counts as well as the size.
Value text_array(const std::string& text) {
  return Value(Array::from_texts({text}).reshape(Shape{}));
}

ParquetDataFile read_back(const fs::path& path) {
  return read_parquet_file(path, std::nullopt, std::nullopt, false);
}

// Reads by flat index, so a matrix would come out row after row. NaN never equals itself, so
// columns with missing numbers can't be compared through this helper and are checked cell by cell
// instead.
std::vector<double> doubles(const Array& a) {
  std::vector<double> out;
  for (std::int64_t k = 0; k < a.size(); ++k) out.push_back(a.real_at(k));
  return out;
}

// Binary mode keeps the bytes as stored, so equal strings mean equal files. A file that can't be
// opened gives an empty string, which fails the comparison with the old contents too.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lists one level, files and folders alike, so a temporary file left beside an output shows up as
// an extra name.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  // Directory iteration has no defined order; sorting makes the result comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// The record of the MAT edge case: x (1x1000), y (1000x2), fs (1x1), a struct s and a text note.
MatFile signal_mat(const fs::path& path) {
  // Insertion order is the column order the tests expect. x and y agree on 1000 rows once the axis
  // of length one in x is dropped, and the single value of fs can be repeated to that length.
  ValueMap v;
  v.insert_or_assign("x", Value(ramp({1, 1000})));
  v.insert_or_assign("y", Value(ramp({1000, 2}, 0.5)));
  v.insert_or_assign("fs", Value(reals({8000.0}, {1, 1})));
  v.insert_or_assign("s", a_struct());
  v.insert_or_assign("note", text_array("hello"));
  return mat_record(path, std::move(v));
}

// Raw int16 samples 0, 1, ..., n-1 (wrapping) in a file `{stem}.sig`.
RawSignalFile raw_record(const fs::path& path, std::int64_t n, double fs_hz) {
  std::string bytes;
  for (std::int64_t k = 0; k < n; ++k) {
    // The conversion to uint16 wraps modulo 65536, so sample 32768 is read back as -32768. The low
    // byte is written first: 7999 is 0x1f3f and is stored as 3f 1f.
    const auto v = static_cast<std::uint16_t>(k);
    bytes.push_back(static_cast<char>(v & 0xff));
    bytes.push_back(static_cast<char>(v >> 8));
  }
  kestrion_test::write_file(path, bytes);
  // The final false keeps the signal out of the global data-vector registry, so these tests leave
  // no entries behind.
  return read_raw_signal_file(path, fs_hz, "int16", false);
}

// Each number is a count of nanoseconds since 1970. Datetime64::NAT is passed through like any
// other number and marks a missing time.
Array datetimes(std::vector<std::int64_t> ns) {
  std::vector<Datetime64> v;
  for (auto x : ns) v.push_back(Datetime64{x});
  return Array::from_vector(std::move(v));
}

// ---- MAT flattening ---------------------------------------------------------------------------

TEST(MatTable, ArraysBecomeColumnsScalarsRepeatAndTheRestIsSkipped) {
  // Flattening works on the record in memory, so the path is only a label here. The struct and the
  // text are dropped without an error because other variables give usable columns.
  const OrderedMap<Array> t = _mat_to_dataframe(signal_mat("/d/rec.mat"));
  EXPECT_EQ(t.keys(), (std::vector<std::string>{"x", "y_0", "y_1", "fs"}));
  for (const auto& [name, column] : t) EXPECT_EQ(column.shape(), (Shape{1000})) << name;
  EXPECT_EQ(t.at("x").real_at(999), 999.0);
  EXPECT_EQ(t.at("y_0").real_at(10), 10.0);  // y[10, 0] = (2*10) * 0.5
  EXPECT_EQ(t.at("y_1").real_at(10), 10.5);  // y[10, 1]
  const std::vector<double> fs_column = doubles(t.at("fs"));
  EXPECT_TRUE(
      std::all_of(fs_column.begin(), fs_column.end(), [](double v) { return v == 8000.0; }));
}

// With no array to set the row count, the table has one row. Number types widen on the way: the
// float32 scalar becomes float64 and the int16 one becomes int64, while a boolean stays a boolean.
TEST(MatTable, OnlyScalarsGiveOneRowWithTheirPlainTypes) {
  ValueMap v;
  v.insert_or_assign("n", Value(std::int64_t{3}));
  v.insert_or_assign("gain", Value(Array::scalar(0.5f)));  // a typed float32 scalar
  v.insert_or_assign("on", Value(true));
  // A 1x1 array counts as a scalar, which is why its int16 type isn't kept as it would be for a
  // longer array.
  v.insert_or_assign("k", Value(Array::from_vector(std::vector<std::int16_t>{7}, Shape{1, 1})));
  const OrderedMap<Array> t = _mat_to_dataframe(mat_record("/d/p.mat", std::move(v)));
  EXPECT_EQ(t.keys(), (std::vector<std::string>{"n", "gain", "on", "k"}));
  for (const auto& [name, column] : t) EXPECT_EQ(column.size(), 1) << name;
  EXPECT_EQ(t.at("n").dtype().name(), "int64");
  EXPECT_EQ(t.at("gain").dtype().name(), "float64");
  EXPECT_EQ(t.at("gain").real_at(0), 0.5);
  EXPECT_EQ(t.at("on").dtype().name(), "bool");
  EXPECT_EQ(t.at("k").dtype().name(), "int64");
}

TEST(MatTable, FailuresNameThePathAndWhatIsWrong) {
  ValueMap unequal;
  unequal.insert_or_assign("x", Value(ramp({1000})));
  unequal.insert_or_assign("z", Value(ramp({10, 1})));
  // A scalar fits any row count, so g is not among the lengths in the message. z is 10x1 and
  // counts as a vector of 10.
  unequal.insert_or_assign("g", Value(2.0));
  EXPECT_TRAVINE_ERROR(
      _mat_to_dataframe(mat_record("/d/u.mat", std::move(unequal))), ErrorKind::InvalidValue,
      "MATLAB arrays have unequal lengths in /d/u.mat: {'x': 1000, 'z': 10}. Parquet requires "
      "equal-length columns.");

  // Skipping is an error only when nothing is left to store; the message then lists the skipped
  // names so that the cause can be seen.
  ValueMap only_struct;
  only_struct.insert_or_assign("s", a_struct());
  EXPECT_TRAVINE_ERROR(_mat_to_dataframe(mat_record("/d/s.mat", std::move(only_struct))),
                       ErrorKind::InvalidValue,
                       "No Parquet-compatible variables in /d/s.mat. Skipped: ['s']");

  // Variables whose columns fail are skipped and listed with the rest, in variable order.
  ValueMap unstorable;
  // Each variable fails for its own reason: three axes longer than one, text, an absent value, and
  // a list mixing text with a number. None of them may stop the others from being tried.
  unstorable.insert_or_assign("cube", Value(ramp({2, 3, 4})));
  unstorable.insert_or_assign("note", text_array("hi"));
  unstorable.insert_or_assign("missing", Value());
  unstorable.insert_or_assign("cells", Value(Sequence{Value("a"), Value(1.0)}));
  EXPECT_TRAVINE_ERROR(
      _mat_to_dataframe(mat_record("/d/c.mat", std::move(unstorable))), ErrorKind::InvalidValue,
      "No Parquet-compatible variables in /d/c.mat. Skipped: ['cube', 'note', 'missing', 'cells']");

  // A record with no variables at all gets its own message, distinct from one whose variables were
  // all skipped.
  EXPECT_TRAVINE_ERROR(_mat_to_dataframe(mat_record("/d/e.mat", {})), ErrorKind::InvalidValue,
                       "No variables to write from /d/e.mat");
}

TEST(MatTable, ColumnsFollowTheVariableThatNamesThem) {
  // Collected: a_0, a_1, z, a_b (arrays), then k (scalar). Walking the variables, k places itself,
  // a (no column "a") places every "a_..." column including a_b, z places itself, a_b is placed.
  ValueMap v;
  v.insert_or_assign("k", Value(1.0));
  v.insert_or_assign("a", Value(ramp({3, 2})));
  v.insert_or_assign("z", Value(ramp({3})));
  v.insert_or_assign("a_b", Value(ramp({3})));
  EXPECT_EQ(_mat_to_dataframe(mat_record("/d/o.mat", std::move(v))).keys(),
            (std::vector<std::string>{"k", "a_0", "a_1", "a_b", "z"}));
}

// The variable that comes first keeps the name and the later column gets a suffix. With y first,
// its columns take y_0 and y_1, and the vector becomes y_0_2. With the vector first, it keeps y_0
// and the first matrix column becomes y_0_2.
TEST(MatTable, ColumnsWhoseNamesCollideAreAllKeptUnderDistinctNames) {
  struct Case {
    const char* label;
    std::vector<std::string> order;  // variable order: "y" is a 4x2 matrix, "y_0" a vector
    std::vector<std::string> columns;
    const char* note;
    // Where the vector's values -1 to -4 are expected: in y_0_2 when the matrix comes first, in
    // y_0 when the vector does.
    const char* renamed;  // the column holding the data that lost its name
  };
  const std::vector<Case> cases = {
      {"matrix first",
       {"y", "y_0"},
       {"y_0", "y_1", "y_0_2"},
       "note: variable 'y_0' is stored as 'y_0_2' because the name 'y_0' is taken\n",
       "y_0_2"},
      {"vector first",
       {"y_0", "y"},
       {"y_0", "y_0_2", "y_1"},
       "note: column 'y_0' of variable 'y' is stored as 'y_0_2' because the name 'y_0' is taken\n",
       "y_0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ValueMap v;
    for (const auto& name : c.order) {
      // The matrix holds 0 to 7 and the vector only negative numbers, so a column shows by its
      // values which variable it came from. Both have four rows, so the length check passes.
      v.insert_or_assign(name,
                         name == "y" ? Value(ramp({4, 2})) : Value(reals({-1, -2, -3, -4}, {4})));
    }
    std::ostringstream report;
    const OrderedMap<Array> t = _mat_to_dataframe(mat_record("/d/y.mat", std::move(v)), &report);
    EXPECT_EQ(t.keys(), c.columns);
    EXPECT_EQ(report.str(), c.note);
    EXPECT_EQ(doubles(t.at(c.renamed)), (std::vector<double>{-1, -2, -3, -4}));
  }
}

// Axes of length one are dropped before the dimensions are counted: 1x5x1 is a vector of 5, and
// 1x4x3 is a matrix giving three columns of 4. A scalar gives a column with one row.
TEST(MatTable, ArrayColumnsByDimension) {
  const auto names = [](const OrderedMap<Array>& m) { return m.keys(); };
  EXPECT_EQ(names(_mat_array_to_columns("v", Value(ramp({1, 5, 1})))),
            (std::vector<std::string>{"v"}));
  EXPECT_EQ(_mat_array_to_columns("v", Value(ramp({1, 5, 1}))).at("v").shape(), (Shape{5}));
  EXPECT_EQ(_mat_array_to_columns("s", Value(Array::scalar(2.5))).at("s").shape(), (Shape{1}));
  EXPECT_EQ(names(_mat_array_to_columns("m", Value(ramp({1, 4, 3})))),
            (std::vector<std::string>{"m_0", "m_1", "m_2"}));
  // Column 2 of a 4x3 ramp takes r * 3 + 2 for each row r, which gives 2, 5, 8 and 11.
  EXPECT_EQ(doubles(_mat_array_to_columns("m", Value(ramp({4, 3}))).at("m_2")),
            (std::vector<double>{2, 5, 8, 11}));
  // A list whose items are all numbers is accepted as a column, integers and reals together; the
  // text in the list further down is what makes that one an object array and gets it refused.
  EXPECT_EQ(doubles(_mat_array_to_columns("c", Value(Sequence{Value(1), Value(2.5)})).at("c")),
            (std::vector<double>{1, 2.5}));

  EXPECT_TRAVINE_ERROR(_mat_array_to_columns("note", text_array("hello")), ErrorKind::TypeError,
                       "Cannot store non-numeric MATLAB variable 'note' (dtype=<U5) in Parquet.");
  EXPECT_TRAVINE_ERROR(_mat_array_to_columns("c", Value(Sequence{Value("a"), Value(1.0)})),
                       ErrorKind::TypeError,
                       "Cannot store non-numeric MATLAB variable 'c' (dtype=object) in Parquet.");
  // The message gives the shape after the axis of length one is dropped, so 2x1x3x4 is reported as
  // (2, 3, 4).
  EXPECT_TRAVINE_ERROR(
      _mat_array_to_columns("cube", Value(ramp({2, 1, 3, 4}))), ErrorKind::TypeError,
      "Cannot store MATLAB variable 'cube' with shape (2, 3, 4) in a Parquet table (use 1-D / 2-D "
      "arrays or scalars).");
}

// Both the size and the kind of value decide. A one-element numeric or boolean array is a scalar
// whatever its shape, but one text, an absent value and a list holding a single number are not.
TEST(MatTable, ScalarsAreOneNumberOrBoolean) {
  const std::vector<std::pair<Value, bool>> cases = {
      {Value(1.5), true},
      {Value(true), true},
      {Value(std::int64_t{4}), true},
      {Value(Array::scalar(1.0f)), true},
      {Value(reals({3.0}, {1, 1})), true},
      {Value(Array::from_bool_bytes({1}, Shape{1})), true},
      {Value(ramp({2})), false},
      {text_array("a"), false},
      {Value("a"), false},
      {a_struct(), false},
      {Value(), false},
      {Value(Sequence{Value(1.0)}), false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(_mat_value_is_scalar(cases[i].first), cases[i].second) << "case " << i;
  }
}

// ---- raw signals and tables -------------------------------------------------------------------

TEST(RawSignalTable, FourColumnsOfTheSignalsLength) {
  // 8000 samples at 8000 Hz. The three fixed columns repeat one value down the whole signal,
  // because every Parquet column needs the same number of rows.
  TempDir dir;
  const RawSignalFile item = raw_record(dir / "tone.sig", 8000, 8000.0);
  const OrderedMap<Array> t = _raw_signal_to_dataframe(item);
  EXPECT_EQ(t.keys(), (std::vector<std::string>{"tone", "fs", "dt", "T"}));
  for (const auto& [name, column] : t) EXPECT_EQ(column.shape(), (Shape{8000})) << name;
  EXPECT_EQ(t.at("tone").dtype().name(), "int16");
  EXPECT_EQ(t.at("fs").real_at(7999), 8000.0);
  EXPECT_EQ(t.at("dt").real_at(0), 1.0 / 8000.0);
  EXPECT_EQ(t.at("T").real_at(0), item.T());
  // A given name replaces the file stem as the name of the signal column, which still comes first.
  EXPECT_EQ(_raw_signal_to_dataframe(item, std::string("mic")).keys().front(), "mic");
}

// The fixed columns keep their names and the signal gives way. The int16 type shows that the
// renamed column holds the samples, and the count of four shows that no column overwrote another.
TEST(RawSignalTable, ASignalNamedLikeAFixedColumnKeepsItsDataUnderANewName) {
  TempDir dir;
  const RawSignalFile item = raw_record(dir / "x.sig", 4, 2.0);
  for (const std::string name : {"fs", "dt", "T"}) {
    SCOPED_TRACE(name);
    std::ostringstream report;
    const OrderedMap<Array> t = _raw_signal_to_dataframe(item, name, &report);
    EXPECT_EQ(t.keys().front(), name + "_2");
    EXPECT_EQ(t.at(name + "_2").dtype().name(), "int16");
    EXPECT_EQ(t.size(), 4u);
    EXPECT_EQ(report.str(), "note: variable '" + name + "' is stored as '" + name +
                                "_2' because the name '" + name + "' is taken\n");
  }
  std::ostringstream quiet;
  // Names are compared with their case, so Fs does not clash with fs and no note is written.
  _raw_signal_to_dataframe(item, std::string("Fs"), &quiet);
  EXPECT_EQ(quiet.str(), "");
}

// Unlike a MAT matrix, which is split into one column per matrix column, a table variable of shape
// 2x3 is flattened to a single column of 6. Lengths are compared after that, so it matches the
// vector of 6.
TEST(DatafileTable, VariablesAreFlattenedAndMustHaveOneLength) {
  OrderedMap<Array> v;
  v.insert_or_assign("b", ramp({2, 3}));
  v.insert_or_assign("a", ramp({6}));
  const OrderedMap<Array> t = _datafile_to_dataframe(table_record("/d/t.h5", v));
  EXPECT_EQ(t.keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(t.at("b").shape(), (Shape{6}));

  // Adding a third variable of length 2 to the same map breaks the equal lengths; the message
  // lists the flattened length of each one.
  v.insert_or_assign("c", ramp({2}));
  EXPECT_TRAVINE_ERROR(
      _datafile_to_dataframe(table_record("/d/t.h5", v)), ErrorKind::InvalidValue,
      "Variables have unequal lengths in /d/t.h5: {'b': 6, 'a': 6, 'c': 2}. Parquet requires "
      "equal-length columns.");
}

// ---- writing ----------------------------------------------------------------------------------

class ParquetWriters : public ::testing::Test {
 protected:
  // A CSV record read from a small file in the temporary folder.
  CsvDataFile csv(const std::string& text = "t,v,label\n0,1.5,a\n1,,\n2,-2,c\n") {
    // The middle row leaves v and label empty, giving one missing number and one missing text,
    // while t is complete and can stay an integer column. The file is always run.csv, so default
    // output names use the stem run.
    kestrion_test::write_file(dir / "run.csv", text);
    return read_csv_file(dir / "run.csv", std::nullopt, std::nullopt, std::nullopt, "utf-8",
                         std::nullopt, false);
  }
  TempDir dir;
};

// Only the extension of the requested path decides between file and folder, and its case is
// ignored. Folders that don't exist yet, such as sub/deeper, are created.
TEST_F(ParquetWriters, OutputPaths) {
  const CsvDataFile item = csv();
  struct Case {
    std::optional<std::string> output;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "run.parquet"},  // beside the record, extension replaced
      {"out.pq", "out.pq"},           // kept as named
      {"sub/deeper/OUT.Parquet", "sub/deeper/OUT.Parquet"},
      {"out", "out/run.parquet"},  // a folder receiving {stem}.parquet
      {"res.v2/x", "res.v2/x/run.parquet"},
      {"archive.zip", "archive.zip/run.parquet"},  // any other extension names a folder too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output.value_or("(absent)"));
    // An absent output is passed on as nullopt and not as an empty path, so that the default place
    // beside the record is what gets tested.
    const auto out = c.output ? std::optional<fs::path>(dir / *c.output) : std::nullopt;
    const fs::path written = write_csv_to_parquet(item, out);
    EXPECT_EQ(written, dir / c.expected);
    EXPECT_TRUE(fs::is_regular_file(written));
  }
}

// The old content is not valid Parquet, so the first call shows that the refusal leaves it
// untouched, and the later read succeeds only if the second call really replaced it.
TEST_F(ParquetWriters, OverwriteOffRefusesAnExistingOutputAndKeepsIt) {
  const CsvDataFile item = csv();
  const fs::path out = dir / "out.parquet";
  kestrion_test::write_file(out, "old");
  EXPECT_TRAVINE_ERROR(write_csv_to_parquet(item, out, false), ErrorKind::FileExists,
                       "Output already exists: " + out.string());
  EXPECT_EQ(file_bytes(out), "old");
  EXPECT_EQ(write_csv_to_parquet(item, out, true), out);
  EXPECT_EQ(read_back(out).variable_names, (std::vector<std::string>{"t", "v", "label"}));
}

TEST_F(ParquetWriters, AFailedWriteKeepsTheOldOutputAndLeavesNoTemporaryFile) {
  const fs::path out = dir / "out" / "out.parquet";
  // A good output must exist first: the failing writes below aim at the same path, and its bytes
  // are compared at the end.
  write_csv_to_parquet(csv(), out);
  const std::string before = file_bytes(out);

  // A complex scalar has no Parquet column type: the codec fails while the table is written.
  ValueMap v;
  // A valid column comes before the complex one, so the table as a whole gets past flattening and
  // fails only in the codec.
  v.insert_or_assign("x", Value(ramp({3})));
  v.insert_or_assign("z", Value(std::complex<double>(1, 2)));
  EXPECT_THROW(write_mat_to_parquet(mat_record(dir / "m.mat", std::move(v)), out), TypeError);
  // Mixed general values in one column fail the same way.
  OrderedMap<Array> mixed;
  mixed.insert_or_assign("m", Array::from_values({Value("a"), Value(1.0), Value(true)}));
  EXPECT_THROW(write_hdf5_to_parquet(table_record(dir / "t.h5", mixed), out), TypeError);
  // Unknown options fail before anything is made.
  EXPECT_TRAVINE_ERROR(write_csv_to_parquet(csv(), dir / "new" / "x.parquet", true, "arrow"),
                       ErrorKind::InvalidValue,
                       "Unsupported Parquet engine 'arrow'. Available: ['auto', 'travine']");
  // The options are checked before the parent folder is created, so a mistyped engine name leaves
  // no empty folder behind.
  EXPECT_FALSE(fs::exists(dir / "new"));

  EXPECT_EQ(file_bytes(out), before);
  EXPECT_EQ(folder_entries(dir / "out"), (std::vector<std::string>{"out.parquet"}));
}

// The file is written column chunk by column chunk; a write that stops partway, by a failure or
// by the process being killed, must leave the old output as it was and no temporary file.
TEST_F(ParquetWriters, AWriteStoppedPartwayKeepsTheOldOutput) {
  OrderedMap<Array> big;
  for (const char* name : {"a", "b", "c"}) {
    // Each column is 200,000 doubles of 8 bytes, about 1.6 MB, far more than the 64 KiB limit set
    // below. The sine values vary from row to row, so encoding can't shrink them under the limit.
    std::vector<double> x(200'000);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = std::sin(0.001 * static_cast<double>(i)) + (name[0] - 'a');
    big.insert_or_assign(name, Array::from_vector(std::move(x)));
  }
  const ParquetDataFile record = table_record(dir / "big.h5", big);
  fs::create_directories(dir / "out");
  const fs::path out = dir / "out" / "big.parquet";
  kestrion_test::write_file(out, "old");
  try {
    // The limit object belongs to the try block, so it is destroyed before the handler runs and
    // before the checks after it.
    const kestrion_test::FileSizeLimit limit(64 * 1024);
    write_hdf5_to_parquet(record, out, true, "auto", std::nullopt);
    // Reached only if the write succeeds. ADD_FAILURE records this without leaving the test, so
    // the checks on the old output still run.
    ADD_FAILURE() << "the write past the file-size limit did not fail";
  } catch (const TravineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OutputFailed) << e.what();
    // A write past the file-size limit fails with EFBIG when the process survives the signal, and
    // this is the system's text for that error.
    EXPECT_EQ(e.message(), "Cannot write " + path_form(out) + ": File too large");
  }
  EXPECT_EQ(file_bytes(out), "old");
  EXPECT_EQ(folder_entries(dir / "out"), (std::vector<std::string>{"big.parquet"}));

  // A child process takes the kill, so the test itself survives to look at the result. The child
  // has its own copy of the record and its own limits.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel kills the writer (SIGXFSZ) at its first write past 64 KiB.
    rlimit lowered{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &lowered);
    write_hdf5_to_parquet(record, out, true, "auto", std::nullopt);
    // Reached only if the write was not stopped; the normal exit then fails the WIFSIGNALED check.
    // _exit skips the exit handlers and destructors that belong to the parent, such as that of the
    // temporary folder.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WTERMSIG has a meaning only for a child ended by a signal, so this has to hold before the
  // signal number is compared.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // The killed child could run no cleanup, so the old bytes survive only because the writer
  // doesn't touch the output path before the new file is complete.
  EXPECT_EQ(file_bytes(out), "old");
}

TEST_F(ParquetWriters, RecordsWithoutVariablesAreRefused) {
  // A default record with just a path has no variables. The path is needed because the message
  // names it.
  CsvDataFile empty_csv;
  empty_csv.path = dir / "e.csv";
  EXPECT_TRAVINE_ERROR(write_csv_to_parquet(empty_csv), ErrorKind::InvalidValue,
                       "No variables to write from " + (dir / "e.csv").string());
  EXPECT_TRAVINE_ERROR(write_hdf5_to_parquet(table_record(dir / "e.h5", {})),
                       ErrorKind::InvalidValue,
                       "No variables to write from " + (dir / "e.h5").string());
  EXPECT_TRAVINE_ERROR(write_mat_to_parquet(mat_record(dir / "e.mat", {})), ErrorKind::InvalidValue,
                       "No variables to write from " + (dir / "e.mat").string());
  // Refusal comes before any output is made: the records exist only in memory, so the folder must
  // still be empty.
  EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{}));
}

TEST_F(ParquetWriters, IndexOnStoresTheRowCounterThatTheReaderDrops) {
  const CsvDataFile item = csv();
  for (const bool index : {false, true}) {
    SCOPED_TRACE(index);
    const fs::path out = write_csv_to_parquet(item, dir / (index ? "i.parquet" : "n.parquet"), true,
                                              "auto", std::string("snappy"), index);
    // Reads the stored columns directly, because read_parquet_file drops the row counter and would
    // hide the difference between the two runs.
    const parquet::ParquetTableData stored = _read_parquet_table(out);
    std::vector<std::string> stored_names;
    for (const auto& c : stored.columns) stored_names.push_back(c.name);
    std::vector<std::string> expected = {"t", "v", "label"};
    if (index) expected.push_back("__index_level_0__");
    EXPECT_EQ(stored_names, expected);
    // The pandas metadata is present in both cases. Its index_columns entry names the counter when
    // there is one and is an empty list otherwise, in agreement with the stored columns.
    const json meta = json::parse(stored.metadata("pandas").value());
    EXPECT_EQ(meta["index_columns"], index ? json::array({"__index_level_0__"}) : json::array());
    EXPECT_EQ(read_back(out).variable_names, (std::vector<std::string>{"t", "v", "label"}));
  }
}

TEST_F(ParquetWriters, CsvRoundTripKeepsTypesMissingCellsAndTexts) {
  const fs::path out = write_csv_to_parquet(csv(), dir / "c.pq", true, "auto", std::nullopt);
  const ParquetDataFile back = read_back(out);
  EXPECT_EQ(back.variable_names, (std::vector<std::string>{"t", "v", "label"}));
  EXPECT_EQ(back.get("t").dtype().name(), "int64");
  const Array v = back.get("v");
  EXPECT_EQ(v.real_at(0), 1.5);
  // The empty number cell comes back as NaN in a real column, while the empty text cell below
  // comes back as an absent value.
  EXPECT_TRUE(std::isnan(v.real_at(1)));
  const Array label = back.get("label");
  EXPECT_EQ(label.value_at(0), Value("a"));
  EXPECT_TRUE(label.value_at(1).is_absent());
  EXPECT_EQ(label.value_at(2), Value("c"));
}

TEST_F(ParquetWriters, TableRoundTripKeepsTimeStampsAndMissingCells) {
  OrderedMap<Array> v;
  // 1700000000123456789 is above 2^53, and near it doubles are 256 apart, so a detour through
  // double would lose the last digits. NAT in the middle checks that a gap doesn't shift its
  // neighbours.
  v.insert_or_assign("when", datetimes({1700000000123456789, Datetime64::NAT, 0}));
  v.insert_or_assign("name", Array::from_values({Value("x"), Value(NaN), Value()}));
  // 65535 is the largest uint16; read as a signed 16-bit number it would be -1, so the value
  // checks that unsignedness is stored.
  v.insert_or_assign("n", Array::from_vector(std::vector<std::uint16_t>{1, 2, 65535}));
  v.insert_or_assign("ok", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  const fs::path out = write_hdf5_to_parquet(table_record(dir / "t.h5", v), std::nullopt, true,
                                             "travine", std::string("zstd"));
  EXPECT_EQ(out, dir / "t.parquet");
  const ParquetDataFile back = read_back(out);
  EXPECT_EQ(back.variable_names, (std::vector<std::string>{"when", "name", "n", "ok"}));
  const Array when = back.get("when");
  // ASSERT, because the typed reads that follow make sense only for this element type.
  ASSERT_EQ(when.dtype().name(), "datetime64[ns]");
  EXPECT_EQ(when.at<Datetime64>(0).ns, 1700000000123456789);
  EXPECT_EQ(when.at<Datetime64>(1).ns, Datetime64::NAT);
  const Array name = back.get("name");
  EXPECT_EQ(name.value_at(0), Value("x"));
  EXPECT_TRUE(name.value_at(1).is_absent());
  EXPECT_TRUE(name.value_at(2).is_absent());
  EXPECT_EQ(back.get("n").dtype().name(), "uint16");
  EXPECT_EQ(back.get("n").at<std::uint16_t>(2), 65535);
  EXPECT_EQ(back.get("ok").dtype().name(), "bool");
}

TEST_F(ParquetWriters, RawAndMatRoundTrips) {
  const RawSignalFile raw = raw_record(dir / "tone.sig", 8000, 8000.0);
  // The output has no Parquet extension, so it names a folder and the file takes the record's
  // stem.
  const fs::path raw_out = write_raw_signal_to_parquet(raw, dir / "out");
  EXPECT_EQ(raw_out, dir / "out" / "tone.parquet");
  const ParquetDataFile raw_back = read_back(raw_out);
  EXPECT_EQ(raw_back.variable_names, (std::vector<std::string>{"tone", "fs", "dt", "T"}));
  EXPECT_EQ(raw_back.get("tone").dtype().name(), "int16");
  EXPECT_EQ(raw_back.get("tone").at<std::int16_t>(7999), 7999);
  EXPECT_EQ(raw_back.get("dt").real_at(5), raw.dt());

  std::ostringstream report;
  // Passing fs as the signal name forces the clash with the fixed column on the way to a real
  // file; the note must reach the caller's stream through the writer.
  const fs::path renamed =
      write_raw_signal_to_parquet(raw, dir / "fs.parquet", std::string("fs"), true, "auto",
                                  std::string("snappy"), false, &report);
  EXPECT_EQ(read_back(renamed).variable_names, (std::vector<std::string>{"fs_2", "fs", "dt", "T"}));
  EXPECT_NE(report.str().find("'fs_2'"), std::string::npos);

  const fs::path mat_out = write_mat_to_parquet(signal_mat(dir / "rec.mat"));
  EXPECT_EQ(mat_out, dir / "rec.parquet");
  const ParquetDataFile mat_back = read_back(mat_out);
  EXPECT_EQ(mat_back.variable_names, (std::vector<std::string>{"x", "y_0", "y_1", "fs"}));
  EXPECT_EQ(mat_back.n_samples(), 1000);
  // Compares with a fresh flattening of the same record, so that any difference comes from writing
  // or reading the file.
  EXPECT_EQ(doubles(mat_back.get("y_1")),
            doubles(_mat_to_dataframe(signal_mat(dir / "rec.mat")).at("y_1")));
  EXPECT_EQ(mat_back.get("fs").real_at(999), 8000.0);
}

// ---- independent readers ----------------------------------------------------------------------

TEST_F(ParquetWriters, IndependentReadersSeeTheWrittenTables) {
  // The outside readers may not be installed. GTEST_SKIP returns from this test alone; the round
  // trips through the library's own reader run regardless.
  if (auto why = kestrion_test::outside_parquet_readers_missing()) {
    GTEST_SKIP() << *why << "; skipping the independent-reader check";
  }
  using kestrion_test::dump_parquet_with;

  // MAT flattening: names, the matrix's columns and the repeated scalar.
  ValueMap mv;
  // x is a 1x3 row and y has three rows, so both give three table rows and fs is repeated three
  // times.
  mv.insert_or_assign("x", Value(reals({1, 2, 3}, {1, 3})));
  mv.insert_or_assign("y", Value(ramp({3, 2})));
  mv.insert_or_assign("fs", Value(reals({250.0}, {1, 1})));
  mv.insert_or_assign("s", a_struct());
  const fs::path mat_out = write_mat_to_parquet(mat_record(dir / "m.mat", std::move(mv)));
  const json duck = dump_parquet_with("duckdb_dump.mjs", mat_out);
  EXPECT_EQ(duck["columns"],
            json::parse(R"([{"name": "x", "type": "DOUBLE"}, {"name": "y_0", "type": "DOUBLE"},
    {"name": "y_1", "type": "DOUBLE"}, {"name": "fs", "type": "DOUBLE"}])"));
  // Row r holds 2r in y_0 and 2r + 1 in y_1. The struct leaves no trace in the file.
  EXPECT_EQ(duck["rows"], json::parse(R"([{"x": 1, "y_0": 0, "y_1": 1, "fs": 250},
    {"x": 2, "y_0": 2, "y_1": 3, "fs": 250}, {"x": 3, "y_0": 4, "y_1": 5, "fs": 250}])"));

  // Raw signal: the int16 samples keep their type beside the three float64 columns.
  const fs::path raw_out =
      write_raw_signal_to_parquet(raw_record(dir / "r.sig", 3, 4.0), dir / "r.pq");
  const json raw_duck = dump_parquet_with("duckdb_dump.mjs", raw_out);
  EXPECT_EQ(raw_duck["columns"],
            json::parse(R"([{"name": "r", "type": "SMALLINT"}, {"name": "fs", "type": "DOUBLE"},
    {"name": "dt", "type": "DOUBLE"}, {"name": "T", "type": "DOUBLE"}])"));
  // Three samples at 4 Hz give dt = 1 / 4 = 0.25 and T = 3 / 4 = 0.75 in each row; the last sample
  // is 2.
  EXPECT_EQ(raw_duck["rows"][2], json::parse(R"({"r": 2, "fs": 4, "dt": 0.25, "T": 0.75})"));
  const json raw_hy = dump_parquet_with("hyparquet_dump.mjs", raw_out);
  EXPECT_EQ(raw_hy["num_rows"], 3);
  EXPECT_EQ(raw_hy["rows"][1], json::parse(R"({"r": 1, "fs": 4, "dt": 0.25, "T": 0.75})"));

  // CSV with a missing number and a missing text, written with the row-counter index.
  const fs::path csv_out =
      write_csv_to_parquet(csv(), dir / "c.parquet", true, "auto", std::string("gzip"), true);
  const json csv_duck = dump_parquet_with("duckdb_dump.mjs", csv_out);
  EXPECT_EQ(csv_duck["columns"],
            json::parse(R"([{"name": "t", "type": "BIGINT"}, {"name": "v", "type": "DOUBLE"},
    {"name": "label", "type": "VARCHAR"}, {"name": "__index_level_0__", "type": "BIGINT"}])"));
  // The missing number is stored as the value NaN and the missing text as a real null, so other
  // tools see the two differently. The dump gives BIGINT values as strings, hence "1" for t and
  // for the counter.
  EXPECT_EQ(csv_duck["rows"][1],
            json::parse(R"({"t": "1", "v": "NaN", "label": null, "__index_level_0__": "1"})"));
  const json csv_hy = dump_parquet_with("hyparquet_dump.mjs", csv_out);
  EXPECT_EQ(csv_hy["rows"][1]["label"], nullptr);
  EXPECT_EQ(csv_hy["rows"][2]["label"], "c");

  // Time stamps with a missing one, through the table writer.
  OrderedMap<Array> tv;
  tv.insert_or_assign("when", datetimes({1700000000123456789, Datetime64::NAT}));
  const fs::path t_out = write_hdf5_to_parquet(table_record(dir / "t.h5", tv));
  const json t_duck = dump_parquet_with("duckdb_dump.mjs", t_out);
  EXPECT_EQ(t_duck["columns"], json::parse(R"([{"name": "when", "type": "TIMESTAMP_NS"}])"));
  // 1700000000 seconds after 1970 is 22:13:20 on 14 November 2023, and the nine decimals must
  // survive in full. NAT is stored as null, not as a number.
  EXPECT_EQ(t_duck["rows"],
            json::parse(R"([{"when": "2023-11-14 22:13:20.123456789"}, {"when": null}])"));
}

}  // namespace
}  // namespace Travine
