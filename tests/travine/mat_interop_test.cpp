// Files written by the MAT writers, read back by independent readers: scipy.io.loadmat (run by
// Debian's /usr/bin/python3) and matio through its C API.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

#include "support/test_support.h"
#include "travine/mat/mat_handle.h"
#include "travine/mat/mat_writers.h"

namespace Travine {
namespace {

// Ordered, so struct fields keep the order scipy reports them in.
using json = nlohmann::ordered_json;
using kestrion_test::TempDir;
using kestrion_test::write_file;
namespace fs = std::filesystem;

// The build supplies MAT_INTEROP_SCRIPTS as a macro; loadmat() expects to find loadmat_dump.py in
// that directory.
const fs::path SCRIPTS = MAT_INTEROP_SCRIPTS;
const char* PYTHON = "/usr/bin/python3";

// Why scipy cannot be used here, or nothing when it can.
std::optional<std::string> scipy_missing() {
  // Tested first, so that a missing interpreter is reported as such; otherwise the import below
  // would fail too and the message would blame scipy.
  if (!fs::exists(PYTHON)) return std::string(PYTHON) + " is not installed";
  int status = 0;
  // Only the exit status matters here: Python exits non-zero when either import fails.
  kestrion_test::run_command(std::string(PYTHON) + " -c 'import numpy, scipy.io'", status);
  if (status != 0)
    return "python3-scipy is not installed (apt-get install python3-scipy python3-numpy)";
  return std::nullopt;
}

// What loadmat reads from each file, in one run of the interpreter (importing scipy is slow).
json loadmat(const std::vector<fs::path>& files) {
  // The script and each file are passed in single quotes so that a path with spaces stays one
  // argument. The results come back in the order of the arguments, and the caller indexes them by
  // that position.
  std::string cmd = std::string(PYTHON) + " '" + (SCRIPTS / "loadmat_dump.py").string() + "'";
  for (const fs::path& file : files) cmd += " '" + file.string() + "'";
  int status = 0;
  const std::string out = kestrion_test::run_command(cmd, status);
  // ASSERT_* needs a function returning void, so a failure is recorded here and an empty array
  // returned; the caller's check on the number of files then ends the test before anything is
  // indexed.
  EXPECT_EQ(status, 0) << "loadmat failed";
  return status == 0 ? json::parse(out) : json::array();
}

// A CSV with a 1000 × 2 numeric table, and the same numbers as a raw int16 signal.
struct Sources {
  CsvDataFile csv;
  RawSignalFile raw;
};

// The time column is printed without a decimal point and is read back as int64, while level has a
// fraction and makes the combined data matrix float64. Levels run from -100 to 149.75 in steps of
// 0.25, which six printed decimals and a double both hold exactly, so the tests can compare with
// plain equality.
Sources write_sources(const TempDir& dir) {
  std::string text = "time,level\n";
  std::string samples;
  for (int i = 0; i < 1000; ++i) {
    text += std::to_string(i) + "," + std::to_string(i * 0.25 - 100) + "\n";
    // Stays within int16: from -18000 at i = 0 to 999 * 37 - 18000 = 18963 at the end.
    const auto s = static_cast<std::int16_t>(i * 37 - 18000);
    samples.append(reinterpret_cast<const char*>(&s), 2);
  }
  // Both files have to be on disk before the readers below are given their paths.
  write_file(dir / "table.csv", text);
  write_file(dir / "mic.sig", samples);
  return {read_csv_file(dir / "table.csv", std::nullopt, std::nullopt, std::nullopt, "utf-8",
                        std::nullopt, false),
          read_raw_signal_file(dir / "mic.sig", 8000, "int16", false)};
}

// Built in memory only: nothing is written at the path, but its stem names the struct in the
// combined file, so "run.mat" becomes the variable "run". The values are picked to expose lossy or
// reordered storage.
MatFile varied_record(const fs::path& path) {
  MatFile file;
  file.path = path;
  file.format = "classic";
  // UINT64_MAX has no exact double (it would round to 2^64), so a detour through floating point
  // would show up.
  file.variables.insert_or_assign("u64",
                                  Array::from_vector(std::vector<std::uint64_t>{UINT64_MAX, 3}));
  file.variables.insert_or_assign("f32", Array::from_vector(std::vector<float>{0.5f, -1.25f}));
  file.variables.insert_or_assign(
      "z", Array::from_vector(std::vector<std::complex<double>>{{1, -2}, {NAN, 0.5}}));
  file.variables.insert_or_assign("flags", Array::from_bool_bytes({1, 0}, Shape{2}));
  // Unequal dimensions and distinct values make a transposed or wrongly ordered matrix visible.
  file.variables.insert_or_assign(
      "m", Array::from_vector(std::vector<std::int32_t>{1, 2, 3, 4, 5, 6}, Shape{2, 3}));
  // scipy reads UTF-16 chars only within the BMP; our own round trip covers the rest.
  file.variables.insert_or_assign("title", "Grüße");
  // A cell with mixed element types; the empty Value is expected back as a char array.
  file.variables.insert_or_assign("mixed", Sequence{Value(2.5), Value("two"), Value()});
  return file;
}

TEST(MatInterop, ScipyLoadmatSeesTheSameNamesShapesClassesAndValues) {
  if (auto why = scipy_missing()) GTEST_SKIP() << *why << "; skipping the scipy.io.loadmat check";
  TempDir dir;
  const Sources src = write_sources(dir);
  // The order fixes the indexes used below: 0 and 1 are the same CSV with and without compression,
  // 2 is the raw signal, 3 is the combined file.
  const json files = loadmat(
      {write_csv_to_mat(src.csv, dir / "packed"),
       write_csv_to_mat(src.csv, dir / "plain", true, false), write_raw_signal_to_mat(src.raw),
       write_combined_mat_file({varied_record(dir / "run.mat")}, dir / "all.mat")});
  // Must stop the test on a mismatch, because operator[] on a const json array does no bounds
  // checking.
  ASSERT_EQ(files.size(), 4u);
  for (const int k : {0, 1}) {
    SCOPED_TRACE(k == 0 ? "compressed" : "uncompressed");
    const json& csv = files[k];
    EXPECT_EQ(csv["names"], json({"time", "level", "data", "variable_names", "mat_variable_names",
                                  "has_header", "header", "comments", "delimiter", "n_rows",
                                  "n_columns", "source_name", "source_path"}));
    const json& v = csv["variables"];
    EXPECT_EQ(v["time"]["class"], "int64");
    // One-dimensional data is stored as an n × 1 column, never as a row.
    EXPECT_EQ(v["time"]["shape"], json({1000, 1}));
    // Row-major values, stored column-major, come back as the same 1000 × 2 matrix.
    EXPECT_EQ(v["data"]["class"], "float64");
    ASSERT_EQ(v["data"]["shape"], json({1000, 2}));
    // The dump lists values row by row, so row i of the two columns sits at 2i and 2i + 1: row 499
    // gives elements 998 and 999, holding 499 and 24.75.
    for (int i : {0, 1, 499, 999}) {
      EXPECT_EQ(v["data"]["values"][2 * i].get<double>(), i);
      EXPECT_EQ(v["data"]["values"][2 * i + 1].get<double>(), i * 0.25 - 100);
    }
    // scipy gives MATLAB logicals as uint8 (matio below checks the logical flag itself).
    EXPECT_EQ(v["has_header"]["class"], "uint8");
    EXPECT_EQ(v["has_header"]["values"], json({1}));
    EXPECT_EQ(v["variable_names"]["kind"], "cell");
    EXPECT_EQ(v["variable_names"]["shape"], json({2, 1}));
    EXPECT_EQ(v["variable_names"]["items"][1]["texts"], json({"level"}));
    // The CSV has no comment lines; an empty list still keeps its column form, with zero rows.
    EXPECT_EQ(v["comments"]["shape"], json({0, 1}));
    EXPECT_EQ(v["delimiter"]["texts"], json({","}));
    EXPECT_EQ(v["n_rows"]["class"], "int64");
    EXPECT_EQ(v["n_rows"]["shape"], json({1, 1}));
    EXPECT_EQ(v["n_rows"]["values"], json({1000}));
  }

  const json& raw = files[2];
  EXPECT_EQ(raw["names"],
            json({"mic", "fs", "dt", "T", "n_samples", "dtype", "source_name", "source_path"}));
  EXPECT_EQ(raw["variables"]["mic"]["class"], "int16");
  EXPECT_EQ(raw["variables"]["mic"]["shape"], json({1000, 1}));
  EXPECT_EQ(raw["variables"]["mic"]["values"][999], 999 * 37 - 18000);
  for (const char* name : {"fs", "dt", "T"})
    EXPECT_EQ(raw["variables"][name]["class"], "float64") << name;
  EXPECT_EQ(raw["variables"]["dt"]["values"][0].get<double>(), 1.0 / 8000);

  const json& combined = files[3];
  EXPECT_EQ(combined["names"], json({"run", "n_files", "file_names", "source_paths"}));
  EXPECT_EQ(combined["variables"]["n_files"]["class"], "int32");
  const json& run = combined["variables"]["run"];
  ASSERT_EQ(run["kind"], "struct");
  // Collected into a vector so that the order is compared as well: the record's seven variables in
  // insertion order, then the three fields the combining writer adds.
  std::vector<std::string> fields;
  for (const auto& [key, _] : run["fields"].items()) fields.push_back(key);
  EXPECT_EQ(fields, (std::vector<std::string>{"u64", "f32", "z", "flags", "m", "title", "mixed",
                                              "source_name", "source_path", "mat_format"}));
  const json& f = run["fields"];
  EXPECT_EQ(f["u64"]["class"], "uint64");
  // Read as an unsigned integer, since going through double would lose the last digits.
  EXPECT_EQ(f["u64"]["values"][0].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_EQ(f["f32"]["class"], "float32");
  EXPECT_EQ(f["z"]["class"], "complex128");
  // Complex values are dumped as [real, imaginary] pairs, and NaN as the string "nan" because JSON
  // has no such number.
  EXPECT_EQ(f["z"]["values"], json::parse(R"([[1.0, -2.0], ["nan", 0.5]])"));
  EXPECT_EQ(f["flags"]["class"], "uint8");
  EXPECT_EQ(f["flags"]["values"], json({1, 0}));
  EXPECT_EQ(f["flags"]["shape"], json({2, 1}));
  EXPECT_EQ(f["m"]["class"], "int32");
  EXPECT_EQ(f["m"]["shape"], json({2, 3}));
  // Row by row again, unlike the raw column-major buffer that matio exposes in the next test.
  EXPECT_EQ(f["m"]["values"], json({1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(f["title"]["texts"], json({"Grüße"}));
  EXPECT_EQ(f["mixed"]["shape"], json({3, 1}));
  EXPECT_EQ(f["mixed"]["items"][0]["values"], json({2.5}));
  EXPECT_EQ(f["mixed"]["items"][1]["texts"], json({"two"}));
  EXPECT_EQ(f["mixed"]["items"][2]["kind"], "char");
  EXPECT_EQ(f["mat_format"]["texts"], json({"classic"}));
}

// ---- matio ---------------------------------------------------------------------------------

// Every variable of a MAT-file as matio reads it, in file order.
std::vector<matio::Var> read_with_matio(const fs::path& file) {
  // Mat_VarReadNext returns null after the last variable, which ends the loop. Each Var is moved
  // into the vector and owns its data, so the results stay usable once the file handle is closed
  // on return.
  std::vector<matio::Var> vars;
  const matio::File mat(Mat_Open(file.c_str(), MAT_ACC_RDONLY));
  EXPECT_TRUE(mat) << "matio cannot open " << file;
  if (!mat) return vars;
  while (matio::Var var{Mat_VarReadNext(mat.get())}) vars.push_back(std::move(var));
  return vars;
}

std::vector<std::size_t> dims_of(const matvar_t* v) {
  return std::vector<std::size_t>(v->dims, v->dims + v->rank);
}

// The UTF-16 code units of a char variable.
std::u16string char_units(const matvar_t* v) {
  EXPECT_EQ(v->data_type, MAT_T_UTF16);
  // The length comes from the byte count, two bytes per code unit, and not from a terminator:
  // "level" is 10 bytes, hence 5 units.
  return std::u16string(static_cast<const char16_t*>(v->data), v->nbytes / 2);
}

// Needs no Python, so it runs even where the scipy test is skipped. It looks at what scipy hides:
// the logical flag, the stored element order and the char encoding.
TEST(MatInterop, MatioReadsTheSameVariables) {
  TempDir dir;
  const Sources src = write_sources(dir);
  const auto csv = read_with_matio(write_csv_to_mat(src.csv));
  std::vector<std::string> names;
  for (const auto& v : csv) names.emplace_back(v->name);
  EXPECT_EQ(names, (std::vector<std::string>{"time", "level", "data", "variable_names",
                                             "mat_variable_names", "has_header", "header",
                                             "comments", "delimiter", "n_rows", "n_columns",
                                             "source_name", "source_path"}));
  const matvar_t* data = csv[2].get();
  EXPECT_EQ(data->class_type, MAT_C_DOUBLE);
  ASSERT_EQ(dims_of(data), (std::vector<std::size_t>{1000, 2}));
  // matio hands out the buffer as stored, column by column, so element (row, column) is at row +
  // 1000 * column.
  const auto* values = static_cast<const double*>(data->data);
  EXPECT_EQ(values[999], 999);          // row 999, column 0
  EXPECT_EQ(values[1000 + 10], -97.5);  // row 10, column 1
  // A MATLAB logical is a uint8 array with a separate flag, so both are checked.
  EXPECT_EQ(csv[5]->class_type, MAT_C_UINT8);
  EXPECT_TRUE(csv[5]->isLogical);
  EXPECT_EQ(csv[3]->class_type, MAT_C_CELL);
  EXPECT_EQ(dims_of(csv[3].get()), (std::vector<std::size_t>{2, 1}));
  // Cells are indexed linearly from 0, so 1 is the second column name. The returned pointer still
  // belongs to the cell array in csv.
  EXPECT_EQ(char_units(Mat_VarGetCell(csv[3].get(), 1)), u"level");

  const auto raw =
      read_with_matio(write_raw_signal_to_mat(src.raw, std::nullopt, std::nullopt, true, false));
  ASSERT_EQ(raw.size(), 8u);
  EXPECT_EQ(raw[0]->class_type, MAT_C_INT16);
  EXPECT_EQ(dims_of(raw[0].get()), (std::vector<std::size_t>{1000, 1}));
  EXPECT_EQ(static_cast<const std::int16_t*>(raw[0]->data)[3], 3 * 37 - 18000);
  EXPECT_EQ(*static_cast<const double*>(raw[1]->data), 8000.0);
  EXPECT_EQ(char_units(raw[5].get()), u"int16");

  const auto combined =
      read_with_matio(write_combined_mat_file({varied_record(dir / "run.mat")}, dir / "all.mat"));
  ASSERT_EQ(combined.size(), 4u);
  matvar_t* run = combined[0].get();
  ASSERT_EQ(run->class_type, MAT_C_STRUCT);
  EXPECT_EQ(Mat_VarGetNumberOfFields(run), 10u);
  // The last argument picks the element of the struct array; there is just one, at 0.
  const matvar_t* m = Mat_VarGetStructFieldByName(run, "m", 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->class_type, MAT_C_INT32);
  ASSERT_EQ(dims_of(m), (std::vector<std::size_t>{2, 3}));
  const auto* ints = static_cast<const std::int32_t*>(m->data);
  // The rows {1, 2, 3} and {4, 5, 6} read down the columns: 1, 4, then 2, 5, then 3, 6.
  EXPECT_EQ((std::vector<std::int32_t>(ints, ints + 6)),
            (std::vector<std::int32_t>{1, 4, 2, 5, 3, 6}));
  const matvar_t* z = Mat_VarGetStructFieldByName(run, "z", 0);
  ASSERT_NE(z, nullptr);
  EXPECT_TRUE(z->isComplex);
  // matio keeps the real and imaginary parts in two separate arrays; the first element is 1 - 2i.
  EXPECT_EQ(static_cast<const double*>(static_cast<const mat_complex_split_t*>(z->data)->Im)[0],
            -2.0);
  const matvar_t* title = Mat_VarGetStructFieldByName(run, "title", 0);
  ASSERT_NE(title, nullptr);
  // The width counts UTF-16 units, not bytes: the text has 5 units but takes 7 bytes in UTF-8.
  EXPECT_EQ(dims_of(title), (std::vector<std::size_t>{1, 5}));
  EXPECT_EQ(char_units(title), u"Grüße");
  EXPECT_EQ(combined[1]->class_type, MAT_C_INT32);
}

}  // namespace
}  // namespace Travine
