// The MAT writers: safe names and MAT-compatible values, the payloads with their order and the
// clash rule, output paths, overwrite and compression, round trips through our own reader, and
// outputs that survive a failing or killed writer.

#include "travine/mat/mat_writers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/mat/mat_payloads.h"
#include "travine/mat/mat_write_values.h"
#include "travine/record_builders.h"
#include "travine/table/column_stack.h"

namespace Travine {
namespace {

using kestrion_test::entries_in;
using kestrion_test::FileSizeLimit;
using kestrion_test::mat_record;
using kestrion_test::read_file;
using kestrion_test::TempDir;
using kestrion_test::write_file;
namespace fs = std::filesystem;

// The string is sized in bytes, not samples: four int16 values give 8 bytes, with nothing before
// or after them.
template <typename T>
std::string le_bytes(const std::vector<T>& samples) {
  std::string out(samples.size() * sizeof(T), '\0');
  std::memcpy(out.data(), samples.data(), out.size());
  return out;  // the test host is little-endian
}

// Goes through a real file because the record's path matters later: the writers derive the default
// output and the source entries from it.
CsvDataFile csv_file(const fs::path& path, const std::string& text) {
  write_file(path, text);
  return read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8", std::nullopt,
                       false);
}

// The file holds samples only, so the rate and the element type have to be handed to the reader
// here.
RawSignalFile int16_signal(const fs::path& path, const std::vector<std::int16_t>& samples,
                           double fs) {
  write_file(path, le_bytes(samples));
  return read_raw_signal_file(path, fs, "int16", false);
}

MatFile read_back(const fs::path& path) { return read_mat_file(path, false); }

// Walks the flat index, so a matrix comes out row by row: the rows {1, 2.5} and {3, 4.5} give 1,
// 2.5, 3, 4.5.
template <typename T>
std::vector<T> elements(const Array& a) {
  std::vector<T> out;
  for (std::int64_t k = 0; k < a.size(); ++k) out.push_back(a.at<T>(k));
  return out;
}

// Expects a cell whose items are text arrays, as the reader returns them. An empty text comes back
// as an array of size 0, which has no element 0 to ask for, so it is mapped to "" first.
std::vector<std::string> texts_of_cell(const Value& cell) {
  std::vector<std::string> out;
  for (const Value& item : cell.as_sequence()) {
    out.push_back(item.as_array().size() == 0 ? std::string() : item.as_array().text_at(0));
  }
  return out;
}

// ---- names and values ----------------------------------------------------------------------

TEST(MatWriteValues, SafeNames) {
  // A leading digit gets the prefix "v_", and a character that is not allowed becomes an
  // underscore. The last name holds an accented letter of two UTF-8 bytes that must give one
  // underscore, not two. A leading underscore is left as it is.
  const std::pair<std::string, std::string> cases[] = {
      {"x", "x"},     {"1st", "v_1st"}, {"a-b", "a_b"},
      {"a b", "a_b"}, {"", "unnamed"},  {"mic 1/left", "mic_1_left"},
      {"9", "v_9"},   {"_x", "_x"},     {"T\xc3\xa9st", "T_st"},
  };
  for (const auto& [name, safe] : cases) EXPECT_EQ(_safe_mat_name(name), safe) << name;
}

TEST(MatWriteValues, ValuesBecomeWhatALevel5FileHolds) {
  const Array signal = Array::from_vector(std::vector<double>{1, 2, 3});
  // A numeric array has to pass through without a copy of its data, which matters for long
  // signals.
  EXPECT_TRUE(_to_mat_compatible(signal).as_array().shares_storage_with(signal));
  // A missing value has no counterpart in the file and becomes an empty text; the same holds
  // inside a sequence, checked below.
  EXPECT_EQ(_to_mat_compatible(Value()).as_text(), "");
  // The byte ff is never valid in UTF-8, so it must turn into U+FFFD, whose UTF-8 form is ef bf
  // bd, while the letters before it stay.
  EXPECT_EQ(_to_mat_compatible(Bytes{"ab\xff"}).as_text(), "ab\xef\xbf\xbd");
  EXPECT_EQ(_to_mat_compatible(OtherValue{"sparse", "sparse matrix"}).as_text(), "sparse matrix");

  const Array n = _to_mat_compatible(Value(7)).as_array();
  // A plain number becomes an array with no dimensions, and its kind is kept: integer, truth value
  // and real each get their own element type.
  EXPECT_EQ(n.dtype(), DType(DTypeKind::Int64));
  EXPECT_EQ(n.shape(), Shape{});
  EXPECT_EQ(_to_mat_compatible(Value(true)).as_array().dtype(), DType(DTypeKind::Bool));
  EXPECT_EQ(_to_mat_compatible(Value(0.5)).as_array().dtype(), DType(DTypeKind::Float64));

  const Array cell = _to_mat_compatible(Sequence{Value(1.5), Value(), Value("t")}).as_array();
  // A sequence becomes a one-dimensional array of objects, so items of different kinds can stand
  // side by side, as in a cell.
  EXPECT_EQ(cell.dtype(), DType(DTypeKind::Object));
  EXPECT_EQ(cell.shape(), Shape{3});
  EXPECT_EQ(cell.value_at(1).as_text(), "");

  // Struct fields get safe names; one that lands on a taken name moves aside and is reported.
  ValueMap s;
  // The fields are taken in insertion order: "a b" claims a_b first, so "a-b" finds it taken and
  // gets a_b_2. The nested "1x" becomes v_1x without a clash, and the report stays silent about
  // it.
  s.insert_or_assign("a b", 1.0);
  s.insert_or_assign("a-b", 2.0);
  s.insert_or_assign("inner", ValueMap{{"1x", Value("deep")}});
  std::ostringstream report;
  const ValueMap out = _to_mat_compatible(s, &report).as_map();
  EXPECT_EQ(out.keys(), (std::vector<std::string>{"a_b", "a_b_2", "inner"}));
  EXPECT_EQ(out.at("inner").as_map().keys(), std::vector<std::string>{"v_1x"});
  EXPECT_EQ(report.str(),
            "note: variable 'a-b' is stored as 'a_b_2' because the name 'a_b' is taken\n");
}

TEST(ColumnStack, CommonElementTypes) {
  using K = DTypeKind;
  // The common type has to hold both ranges. Int8 and UInt8 together span -128 to 255, which needs
  // Int16; no integer type covers Int64 and UInt64, so they fall to Float64. Float32 represents
  // every Int16 exactly but not every Int32, hence Float32 in one case and Float64 in the other,
  // and the complex cases follow the same idea. Time stamps and numbers have no common type unless
  // one side already is Object.
  const std::tuple<K, K, std::optional<K>> cases[] = {
      {K::Int8, K::UInt8, K::Int16},
      {K::Int64, K::UInt64, K::Float64},
      {K::UInt8, K::Int32, K::Int32},
      {K::UInt32, K::Int32, K::Int64},
      {K::Int16, K::Float32, K::Float32},
      {K::Int32, K::Float32, K::Float64},
      {K::Int8, K::Float16, K::Float16},
      {K::Bool, K::Int8, K::Int8},
      {K::Float32, K::Complex64, K::Complex64},
      {K::Int64, K::Complex64, K::Complex128},
      {K::Object, K::Int64, K::Object},
      {K::Datetime64, K::Float64, std::nullopt},
      {K::Datetime64, K::Object, K::Object},
  };
  for (const auto& [a, b, expected] : cases) {
    const auto got = common_dtype(DType(a), DType(b));
    // Stops the test on a mismatch, so that got is read below only when it holds a value.
    ASSERT_EQ(got.has_value(), expected.has_value()) << DType(a).name() << " + " << DType(b).name();
    if (expected) {
      EXPECT_EQ(got->kind(), *expected) << DType(a).name() << " + " << DType(b).name();
    }
  }
}

TEST(ColumnStack, RowsByColumnsOrNothing) {
  const Array n = Array::from_vector(std::vector<std::int64_t>{1, 2, 3});
  const Array x = Array::from_vector(std::vector<double>{0.5, NAN, 2.5});
  const Array t = Array::from_values({Value("a"), Value(), Value("c")});
  // An integer and a real column meet in Float64, so the integers are converted on the way into
  // the matrix.
  const auto m = stack_columns({n, x});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->shape(), (Shape{3, 2}));
  EXPECT_EQ(m->dtype(), DType(DTypeKind::Float64));
  // The matrix is indexed flat as row * 2 + column: row 2 of column 0 is index 4, the converted 3,
  // and row 0 of column 1 is index 1.
  EXPECT_EQ(m->at<double>(2 * 2 + 0), 3.0);
  EXPECT_EQ(m->at<double>(0 * 2 + 1), 0.5);
  // One text column is enough to make the whole matrix hold objects; the integers then stay
  // integers instead of becoming reals.
  const auto cells = stack_columns({n, t});
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->dtype(), DType(DTypeKind::Object));
  EXPECT_EQ(cells->value_at(1 * 2 + 0).as_int(), 2);
  EXPECT_EQ(cells->value_at(2 * 2 + 1).as_text(), "c");
  // Three inputs give no matrix at all: no columns, columns of unequal length, and element types
  // without a common one. The result is empty in each case, not an error.
  EXPECT_FALSE(stack_columns({}));
  EXPECT_FALSE(stack_columns({n, Array::from_vector(std::vector<double>{1, 2})}));
  EXPECT_FALSE(stack_columns({n, Array::from_vector(std::vector<Datetime64>{{1}, {2}, {3}})}));
}

// ---- payloads ------------------------------------------------------------------------------

TEST(MatPayloads, CsvColumnsGetSafeDistinctNamesAndTheEntriesComeInOrder) {
  TempDir dir;
  // The second and third headings both map to a_b, so the third has to move to a_b_2. Each column
  // except the last holds integers.
  const CsvDataFile csv = csv_file(dir / "t.csv", "1st,a-b,a b\n1,2,3\n4,5,6.5\n");
  const ValueMap payload = _csv_to_mat_payload(csv);
  // The order is part of the contract: the columns first, then the stacked matrix, then the
  // descriptive entries.
  EXPECT_EQ(payload.keys(), (std::vector<std::string>{
                                "v_1st", "a_b", "a_b_2", "data", "variable_names",
                                "mat_variable_names", "has_header", "header", "comments",
                                "delimiter", "n_rows", "n_columns", "source_name", "source_path"}));
  const Array data = payload.at("data").as_array();
  EXPECT_EQ(data.shape(), (Shape{2, 3}));
  EXPECT_EQ(data.dtype(), DType(DTypeKind::Float64));
  // Index 5 is row 1, column 2 of the 2 by 3 matrix, the only value with a fraction and the reason
  // for Float64.
  EXPECT_EQ(data.at<double>(5), 6.5);
  // The two lists run in parallel: variable_names keeps the headings as written,
  // mat_variable_names the names they are stored under, so a reader can map one to the other.
  EXPECT_EQ(payload.at("variable_names").as_array().value_at(2).as_text(), "a b");
  EXPECT_EQ(payload.at("mat_variable_names").as_array().value_at(2).as_text(), "a_b_2");
  EXPECT_EQ(payload.at("n_rows").as_array().at<std::int64_t>(0), 2);
  EXPECT_EQ(payload.at("source_name").as_text(), "t.csv");
}

TEST(MatPayloads, FixedEntriesKeepTheirNamesAndUserVariablesMoveAside) {
  TempDir dir;
  std::ostringstream report;
  // Two headings equal fixed entries and the third equals the name that the first one moves to.
  // "data" gives way to the matrix and takes data_2; the real "data_2" then finds that taken and
  // becomes data_2_2.
  const CsvDataFile csv = csv_file(dir / "t.csv", "data,n_rows,data_2\n1,2,3\n");
  const ValueMap payload = _csv_to_mat_payload(csv, &report);
  EXPECT_EQ(payload.at("data").as_array().shape(), (Shape{1, 3}));
  EXPECT_EQ(payload.at("n_rows").as_array().at<std::int64_t>(0), 1);
  EXPECT_EQ(payload.at("data_2").as_array().at<std::int64_t>(0), 1);
  EXPECT_EQ(payload.at("n_rows_2").as_array().at<std::int64_t>(0), 2);
  EXPECT_EQ(payload.at("data_2_2").as_array().at<std::int64_t>(0), 3);
  // Each move is reported once, in column order, with the name as the user wrote it.
  EXPECT_EQ(report.str(),
            "note: variable 'data' is stored as 'data_2' because the name 'data' is taken\n"
            "note: variable 'n_rows' is stored as 'n_rows_2' because the name 'n_rows' is taken\n"
            "note: variable 'data_2' is stored as 'data_2_2' because the name 'data_2' is taken\n");

  // The same rule for a signal: the variable is asked to be called "fs", but that name belongs to
  // the sampling rate, so the samples go to fs_2 and stay in first place.
  const RawSignalFile raw = int16_signal(dir / "s.sig", {1, 2}, 100);
  const ValueMap raw_payload = _raw_signal_to_mat_payload(raw, std::string("fs"));
  EXPECT_EQ(raw_payload.keys(), (std::vector<std::string>{"fs_2", "fs", "dt", "T", "n_samples",
                                                          "dtype", "source_name", "source_path"}));
  EXPECT_EQ(raw_payload.at("fs").as_array().at<double>(0), 100.0);

  ValueMap vars;
  vars.insert_or_assign("source_name", "mine");
  vars.insert_or_assign("x", 1.0);
  // Here the rule applies at two levels: the file's stem n_files clashes with an entry of the
  // payload, and its variable source_name clashes with a field added to each file's struct.
  const ValueMap combined = _combined_mat_payload({mat_record(dir / "n_files.mat", vars)});
  EXPECT_EQ(combined.keys(),
            (std::vector<std::string>{"n_files_2", "n_files", "file_names", "source_paths"}));
  const ValueMap& s = combined.at("n_files_2").as_map();
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"source_name_2", "x", "source_name", "source_path",
                                                "mat_format"}));
  EXPECT_EQ(s.at("source_name_2").as_text(), "mine");
  EXPECT_EQ(s.at("source_name").as_text(), "n_files.mat");
}

TEST(MatPayloads, CombinedFilesOfTheSameNameAndAnEmptyList) {
  TempDir dir;
  // Only the folders differ, so both stems ask for "run"; the second becomes run_2, and file_names
  // lists the stored name, not the stem. source_paths is what still tells the two apart.
  const ValueMap payload = _combined_mat_payload({mat_record(dir / "a" / "run.mat", {{"x", 1.0}}),
                                                  mat_record(dir / "b" / "run.mat", {{"x", 2.0}})},
                                                 dir.path());
  EXPECT_EQ(payload.keys(), (std::vector<std::string>{"run", "run_2", "n_files", "file_names",
                                                      "source_paths", "source_directory"}));
  // The count of files is an Int32, unlike n_rows of the CSV payload, which is read as int64.
  EXPECT_EQ(payload.at("n_files").as_array().dtype(), DType(DTypeKind::Int32));
  EXPECT_EQ(payload.at("n_files").as_array().at<std::int32_t>(0), 2);
  EXPECT_EQ(payload.at("file_names").as_array().value_at(1).as_text(), "run_2");
  EXPECT_EQ(payload.at("source_paths").as_array().value_at(1).as_text(),
            (dir / "b" / "run.mat").string());
  EXPECT_EQ(payload.at("run_2").as_map().at("mat_format").as_text(), "classic");
  // An empty list is refused with an error instead of giving a payload with a count of zero.
  EXPECT_TRAVINE_ERROR(_combined_mat_payload({}), ErrorKind::InvalidValue,
                       "No .mat files to combine (empty list).");
}

// ---- output paths, overwrite, compression --------------------------------------------------

TEST(MatWriters, OutputPaths) {
  TempDir dir;
  const CsvDataFile csv = csv_file(dir / "t.csv", "x\n1\n");
  const RawSignalFile raw = int16_signal(dir / "s.sig", {1, 2, 3}, 8000);
  const MatFile m = mat_record(dir / "m.mat", {{"x", 1.0}});

  // With no path given, the output lies beside the source and takes its stem.
  EXPECT_EQ(write_csv_to_mat(csv), dir / "t.mat");
  EXPECT_EQ(write_csv_to_mat(csv, dir / "out"), dir / "out" / "t.mat");
  // A path ending in .mat, in either case, names the file itself and keeps its spelling; other
  // paths name a folder, even one with a dot such as sig.out. Missing parent folders are created.
  EXPECT_EQ(write_csv_to_mat(csv, dir / "deep" / "er" / "T.MAT"), dir / "deep" / "er" / "T.MAT");
  EXPECT_EQ(write_raw_signal_to_mat(raw), dir / "s.mat");
  EXPECT_EQ(write_raw_signal_to_mat(raw, dir / "sig.out"), dir / "sig.out" / "s.mat");
  EXPECT_EQ(write_combined_mat_file({m}, dir / "out"), dir / "out" / "combined.mat");
  EXPECT_EQ(write_combined_mat_file({m}, dir / "merged.MAT"), dir / "merged.MAT");
  // Called on its own, the resolver already creates the folder, which is checked at the end of the
  // test; it does not create the file.
  EXPECT_EQ(_resolve_mat_output_path(dir / "f", "x.mat"), dir / "f" / "x.mat");
  for (const char* written : {"t.mat", "out/t.mat", "deep/er/T.MAT", "s.mat", "sig.out/s.mat",
                              "out/combined.mat", "merged.MAT"}) {
    EXPECT_TRUE(fs::is_regular_file(dir / written)) << written;
  }
  EXPECT_TRUE(fs::is_directory(dir / "f"));
}

TEST(MatWriters, OverwriteOffRefusesAnExistingOutputAndKeepsIt) {
  TempDir dir;
  const CsvDataFile csv = csv_file(dir / "t.csv", "x\n1\n");
  const RawSignalFile raw = int16_signal(dir / "s.sig", {1}, 10);
  const MatFile m = mat_record(dir / "m.mat", {{"x", 1.0}});
  // Puts a file at each default output, so that all three writers meet an existing one. The text
  // is not a MAT file, so a change to it would show at once.
  for (const char* name : {"t.mat", "s.mat", "combined.mat"}) write_file(dir / name, "old");
  const std::string prefix = "Output already exists: ";
  EXPECT_TRAVINE_ERROR(write_csv_to_mat(csv, std::nullopt, false), ErrorKind::FileExists,
                       prefix + (dir / "t.mat").string());
  EXPECT_TRAVINE_ERROR(write_raw_signal_to_mat(raw, std::nullopt, std::nullopt, false),
                       ErrorKind::FileExists, prefix + (dir / "s.mat").string());
  // The combined writer gets a folder here, so the check must apply to the resolved file name and
  // not to the argument.
  EXPECT_TRAVINE_ERROR(write_combined_mat_file({m}, dir.path(), std::nullopt, false),
                       ErrorKind::FileExists, prefix + (dir / "combined.mat").string());
  for (const char* name : {"t.mat", "s.mat", "combined.mat"})
    EXPECT_EQ(read_file(dir / name), "old");
  // With overwrite on (the default) the old file is replaced.
  write_csv_to_mat(csv);
  // The integer column has a single row, which the reader returns as a single number, so as_int
  // works without an index.
  EXPECT_EQ(read_back(dir / "t.mat").variables.at("x").as_int(), 1);
}

TEST(MatWriters, CompressionIsOnByDefaultAndCanBeTurnedOff) {
  TempDir dir;
  std::vector<std::int16_t> samples(20000);
  // The values repeat every 50 samples, which compresses very well. The 20000 samples take 40000
  // bytes, so the factor of ten expected below leaves plenty of room.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 50);
  const RawSignalFile raw = int16_signal(dir / "s.sig", samples, 1000);
  const fs::path packed = write_raw_signal_to_mat(raw, dir / "packed.mat");
  const fs::path plain = write_raw_signal_to_mat(raw, dir / "plain.mat", std::nullopt, true, false);
  // The first element after the 128-byte header: 15 is a compressed variable, 14 a plain one.
  auto first_element_type = [](const fs::path& p) {
    // Reads the lowest byte of the four-byte type, which comes first in a little-endian file; both
    // expected types fit in it.
    return static_cast<int>(read_file(p).at(128));
  };
  EXPECT_EQ(first_element_type(packed), 15);
  EXPECT_EQ(first_element_type(plain), 14);
  EXPECT_LT(fs::file_size(packed) * 10, fs::file_size(plain));
  for (const fs::path& p : {packed, plain}) {
    // Compression may change only the size, so both files must read back to the same samples.
    EXPECT_EQ(elements<std::int16_t>(read_back(p).variables.at("s").as_array()), samples) << p;
  }
}

// ---- round trips through our reader --------------------------------------------------------

TEST(MatWriters, CsvRoundTrip) {
  TempDir dir;
  // The file has a comment line before the header, and its second row lacks both the real number
  // and the text, which shows how each kind of gap is stored.
  const CsvDataFile csv =
      csv_file(dir / "t.csv", "# made by hand\nn,x,name\n1,0.5,a\n2,,\n3,2.5,\xc3\xbc\n");
  const MatFile back = read_back(write_csv_to_mat(csv));
  EXPECT_EQ(
      back.variable_names(),
      (std::vector<std::string>{"n", "x", "name", "data", "variable_names", "mat_variable_names",
                                "has_header", "header", "comments", "delimiter", "n_rows",
                                "n_columns", "source_name", "source_path"}));
  EXPECT_EQ(elements<std::int64_t>(back.variables.at("n").as_array()),
            (std::vector<std::int64_t>{1, 2, 3}));
  // A gap in a real column comes back as NaN. NaN equals nothing, not even itself, so it needs
  // isnan instead of a comparison.
  EXPECT_TRUE(std::isnan(back.variables.at("x").as_array().at<double>(1)));
  // A missing text is an empty text; a text column makes "data" a cell matrix (read back as a
  // flat list in column order).
  EXPECT_EQ(texts_of_cell(back.variables.at("name")),
            (std::vector<std::string>{"a", "", "\xc3\xbc"}));
  const Sequence& data = back.variables.at("data").as_sequence();
  // Three rows by three columns give nine cells. In column order, index 1 is row 1 of "n", index 6
  // is row 0 of "name" (2 * 3 + 0), and index 7 is the missing text.
  ASSERT_EQ(data.size(), 9u);
  EXPECT_EQ(data[1].as_int(), 2);
  EXPECT_EQ(data[6].as_array().text_at(0), "a");
  EXPECT_EQ(data[7].as_array().size(), 0);
  EXPECT_EQ(texts_of_cell(back.variables.at("header")),
            (std::vector<std::string>{"n", "x", "name"}));
  // The comment is stored without its leading "# ".
  EXPECT_EQ(back.variables.at("comments").as_array().text_at(0), "made by hand");
  EXPECT_TRUE(back.variables.at("has_header").as_bool());
  EXPECT_EQ(back.variables.at("delimiter").as_array().text_at(0), ",");
  EXPECT_EQ(back.variables.at("n_columns").as_int(), 3);
  EXPECT_EQ(back.variables.at("source_path").as_array().text_at(0), (dir / "t.csv").string());
}

TEST(MatWriters, CsvWithoutHeaderAndNumericData) {
  TempDir dir;
  const CsvDataFile csv = csv_file(dir / "n.csv", "1,2.5\n3,4.5\n");
  // The rest of the test has no meaning if the first row was taken for a header, so it stops here.
  ASSERT_FALSE(csv.has_header);
  const MatFile back = read_back(write_csv_to_mat(csv));
  EXPECT_FALSE(back.variables.at("has_header").as_bool());
  EXPECT_TRUE(back.variables.at("header").as_sequence().empty());
  const Array data = back.variables.at("data").as_array();
  // The columns are of different types, integer and real, and meet in Float64.
  EXPECT_EQ(data.dtype(), DType(DTypeKind::Float64));
  EXPECT_EQ(data.shape(), (Shape{2, 2}));
  // A Level 5 file stores matrices column by column, so getting the values back row by row shows
  // that writer and reader agree on the order.
  EXPECT_EQ(elements<double>(data), (std::vector<double>{1, 2.5, 3, 4.5}));
}

TEST(MatWriters, RawSignalRoundTrip) {
  TempDir dir;
  // Both ends of the int16 range are included, so a change of type or sign on the way would show.
  const RawSignalFile raw = int16_signal(dir / "mic.sig", {-32768, 0, 7, 32767}, 8000);
  const MatFile back =
      read_back(write_raw_signal_to_mat(raw, std::nullopt, std::string("mic 1/left")));
  EXPECT_EQ(back.variable_names(),
            (std::vector<std::string>{"mic_1_left", "fs", "dt", "T", "n_samples", "dtype",
                                      "source_name", "source_path"}));
  const Array signal = back.variables.at("mic_1_left").as_array();
  EXPECT_EQ(signal.dtype(), DType(DTypeKind::Int16));
  EXPECT_EQ(elements<std::int16_t>(signal), (std::vector<std::int16_t>{-32768, 0, 7, 32767}));
  EXPECT_EQ(back.variables.at("fs").as_real(), 8000.0);
  // Compared exactly, since a double stored as a double loses nothing.
  EXPECT_EQ(back.variables.at("dt").as_real(), 1.0 / 8000);
  EXPECT_EQ(back.variables.at("T").as_real(), raw.T());
  EXPECT_EQ(back.variables.at("n_samples").as_int(), 4);
  EXPECT_EQ(back.variables.at("dtype").as_array().text_at(0), "int16");
}

// Every kind of value a combined file can carry, each in its own class.
ValueMap varied_values() {
  // Insertion order matters: the round trip compares the field names in this order, so a new value
  // belongs in the list and among the checks there.
  ValueMap v;
  v.insert_or_assign("i8", Array::from_vector(std::vector<std::int8_t>{-128, 127}));
  v.insert_or_assign("u16", Array::from_vector(std::vector<std::uint16_t>{0, 65535}));
  // The second value is 2^53 + 1, the first positive integer a double cannot represent; a detour
  // through double would turn it into 9007199254740992.
  v.insert_or_assign("i64",
                     Array::from_vector(std::vector<std::int64_t>{INT64_MIN, 9007199254740993}));
  v.insert_or_assign("u64", Array::from_vector(std::vector<std::uint64_t>{UINT64_MAX, 1}));
  v.insert_or_assign("f32", Array::from_vector(std::vector<float>{0.1f, -2.5f}));
  // Level 5 has no half-precision type, so these are expected back as float. Both values are exact
  // in either type.
  v.insert_or_assign("f16", Array::from_vector(std::vector<Float16>{Float16::from_float(1.5f),
                                                                    Float16::from_float(-2)}));
  v.insert_or_assign("z64",
                     Array::from_vector(std::vector<std::complex<float>>{{1, -1}, {0.5f, 2}}));
  // 1e300 is far beyond the range of float, so a fall to single precision would show.
  v.insert_or_assign("z128",
                     Array::from_vector(std::vector<std::complex<double>>{{1e300, -1}, {0, 0.25}}));
  v.insert_or_assign("flags", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  v.insert_or_assign("on", true);
  // The shape is not square, so a mix-up of rows and columns changes the shape or the order of the
  // values.
  v.insert_or_assign(
      "m",
      Array::from_vector(std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, Shape{3, 4}));
  v.insert_or_assign("when", Array::from_vector(std::vector<Datetime64>{{1700000000123456789},
                                                                        {Datetime64::NAT}}));
  // The last character lies outside the Basic Multilingual Plane and takes two UTF-16 units, so
  // text must not be treated as one unit per character.
  v.insert_or_assign("title", "Grüße 😀");
  v.insert_or_assign("empty_text", "");
  // Numeric and empty, as opposed to the empty text above; both must survive as fields instead of
  // being dropped.
  v.insert_or_assign("nothing", Array(DType(DTypeKind::Float64), Shape{0}));
  v.insert_or_assign("mixed",
                     Sequence{Value(1.5), Value("two"), Value(), ValueMap{{"k", Value(3)}}});
  v.insert_or_assign("names", Array::from_texts({"alpha", "b"}));
  v.insert_or_assign("s", ValueMap{{"a", Array::from_vector(std::vector<double>{1, 2})},
                                   {"b", Value("text")},
                                   {"inner", ValueMap{{"deep", Value(2.0)}}}});
  return v;
}

TEST(MatWriters, CombinedRoundTripKeepsNamesClassesShapesAndValues) {
  TempDir dir;
  // The whole comparison runs once for each setting, and the trace tells which one failed.
  for (const bool compress : {true, false}) {
    SCOPED_TRACE(compress);
    // Both sources are called run.mat, so the clash of names is tested along with the values.
    const fs::path out = write_combined_mat_file(
        {mat_record(dir / "one" / "run.mat", varied_values()),
         mat_record(dir / "two" / "run.mat", {{"x", 1.0}})},
        dir / (compress ? "packed.mat" : "plain.mat"), dir.path(), true, compress);
    const MatFile back = read_back(out);
    EXPECT_EQ(back.variable_names(),
              (std::vector<std::string>{"run", "run_2", "n_files", "file_names", "source_paths",
                                        "source_directory"}));
    EXPECT_EQ(back.variables.at("n_files").as_int(), 2);
    EXPECT_EQ(texts_of_cell(back.variables.at("file_names")),
              (std::vector<std::string>{"run", "run_2"}));
    EXPECT_EQ(back.variables.at("source_directory").as_array().text_at(0), dir.path().string());

    const ValueMap& run = back.variables.at("run").as_map();
    // Built from varied_values itself, followed by the three fields added to each file's struct,
    // so the order of the fields is checked too.
    std::vector<std::string> expected_fields = varied_values().keys();
    for (const char* fixed : {"source_name", "source_path", "mat_format"})
      expected_fields.push_back(fixed);
    EXPECT_EQ(run.keys(), expected_fields);
    EXPECT_EQ(elements<std::int8_t>(run.at("i8").as_array()),
              (std::vector<std::int8_t>{-128, 127}));
    EXPECT_EQ(elements<std::uint16_t>(run.at("u16").as_array()),
              (std::vector<std::uint16_t>{0, 65535}));
    EXPECT_EQ(elements<std::int64_t>(run.at("i64").as_array()),
              (std::vector<std::int64_t>{INT64_MIN, 9007199254740993}));
    EXPECT_EQ(elements<std::uint64_t>(run.at("u64").as_array()),
              (std::vector<std::uint64_t>{UINT64_MAX, 1}));
    EXPECT_EQ(elements<float>(run.at("f32").as_array()), (std::vector<float>{0.1f, -2.5f}));
    // The half-precision values are read as float, the type they were widened to.
    EXPECT_EQ(elements<float>(run.at("f16").as_array()), (std::vector<float>{1.5f, -2.0f}));
    EXPECT_EQ(elements<std::complex<float>>(run.at("z64").as_array()),
              (std::vector<std::complex<float>>{{1, -1}, {0.5f, 2}}));
    EXPECT_EQ(elements<std::complex<double>>(run.at("z128").as_array()),
              (std::vector<std::complex<double>>{{1e300, -1}, {0, 0.25}}));
    EXPECT_EQ(elements<bool>(run.at("flags").as_array()), (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(run.at("on").as_bool());
    const Array m = run.at("m").as_array();
    EXPECT_EQ(m.shape(), (Shape{3, 4}));
    EXPECT_EQ(elements<double>(m), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    // Time stamps are int64 nanoseconds; a missing one is the smallest int64.
    EXPECT_EQ(elements<std::int64_t>(run.at("when").as_array()),
              (std::vector<std::int64_t>{1700000000123456789, INT64_MIN}));
    EXPECT_EQ(run.at("title").as_array().text_at(0), "Grüße 😀");
    EXPECT_EQ(run.at("empty_text").as_array().size(), 0);
    EXPECT_EQ(run.at("nothing").as_array().size(), 0);
    const Sequence& mixed = run.at("mixed").as_sequence();
    // Guards the indexing below; the sequence holds a number, a text, a gap and a struct.
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_EQ(mixed[0].as_real(), 1.5);
    EXPECT_EQ(mixed[1].as_array().text_at(0), "two");
    EXPECT_EQ(mixed[2].as_array().size(), 0);
    EXPECT_EQ(mixed[3].as_map().at("k").as_int(), 3);
    EXPECT_EQ(texts_of_cell(run.at("names")), (std::vector<std::string>{"alpha", "b"}));
    const ValueMap& s = run.at("s").as_map();
    EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "b", "inner"}));
    EXPECT_EQ(elements<double>(s.at("a").as_array()), (std::vector<double>{1, 2}));
    EXPECT_EQ(s.at("b").as_array().text_at(0), "text");
    EXPECT_EQ(s.at("inner").as_map().at("deep").as_real(), 2.0);
    EXPECT_EQ(run.at("source_path").as_array().text_at(0), (dir / "one" / "run.mat").string());
    EXPECT_EQ(back.variables.at("run_2").as_map().at("x").as_real(), 1.0);
  }
}

// ---- whole or nothing ----------------------------------------------------------------------

// A signal far larger than the file-size limit the failing writers run under.
RawSignalFile large_signal(const TempDir& dir) {
  // 1 << 20 samples of two bytes make 2 MiB, 32 times the limit of 64 KiB used in the tests below.
  std::vector<std::int16_t> samples(1 << 20);
  // The cast keeps the low 16 bits: i = 5 gives 39595, stored as -25941.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i * 7919);
  return int16_signal(dir / "big.sig", samples, 1000);
}

// Lowers the file-size limit for its lifetime; writes past it fail with EFBIG (SIGXFSZ ignored).
TEST(MatWriters, AFailingWriteKeepsTheOldOutputAndLeavesNoTemporaryFile) {
  TempDir dir;
  // Made before the limit is in force, because writing this source file would itself exceed it.
  const RawSignalFile raw = large_signal(dir);
  fs::create_directory(dir / "out");
  write_file(dir / "out" / "big.mat", "old");
  try {
    // The limit ends with the try block. When the writer throws, unwinding destroys it before the
    // handler runs, so the checks work under the normal limit.
    const FileSizeLimit limit(64 * 1024);
    // Compression is off, so the output cannot shrink below the limit.
    write_raw_signal_to_mat(raw, dir / "out", std::nullopt, true, false);
    // Reached only if nothing was thrown; without this line such a run would pass the try block
    // silently.
    ADD_FAILURE() << "the write past the file-size limit did not fail";
  } catch (const TravineError& e) {
    EXPECT_EQ(e.kind(), ErrorKind::OutputFailed) << e.what();
    EXPECT_EQ(e.message(),
              "Cannot write " + path_form(dir / "out" / "big.mat") + ": File too large");
  }
  // Compared with == inside EXPECT_TRUE, so a failure does not print the contents, which could be
  // megabytes.
  EXPECT_TRUE(read_file(dir / "out" / "big.mat") == "old");
  // One entry means that only the old output is left, so a temporary file in this folder must have
  // been removed on the way out.
  EXPECT_EQ(entries_in(dir / "out"), 1u);
}

TEST(MatWriters, AWriterKilledHalfwayKeepsTheOldOutput) {
  TempDir dir;
  const RawSignalFile raw = large_signal(dir);
  write_file(dir / "big.mat", "old");
  // The writer needs a process of its own, because the signal ends the whole process that receives
  // it.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The kernel kills the writer (SIGXFSZ) at its first write past 64 KiB.
    rlimit lowered{64 * 1024, 64 * 1024};
    // Set in the child only, so the parent can go on writing files. SIGXFSZ keeps its default
    // action here, which ends the process.
    setrlimit(RLIMIT_FSIZE, &lowered);
    write_raw_signal_to_mat(raw, std::nullopt, std::nullopt, true, false);
    // Reached only if the write got through. _exit leaves without running destructors or the rest
    // of the test program in the child, and the parent then sees a normal exit and fails the test.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // WTERMSIG has a meaning only for a process ended by a signal, so this check must come first and
  // stop the test.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGXFSZ);
  // Nothing is said about leftover files: a process killed by a signal has no chance to remove
  // them. What counts is that the old output was not touched before the new one was complete.
  EXPECT_TRUE(read_file(dir / "big.mat") == "old");
}

}  // namespace
}  // namespace Travine
