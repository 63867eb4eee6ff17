// Folder merges and conversions: stacked tables with widened columns, the source columns, layouts,
// raw extensions, skipped files, kept trees and round trips through the library's own readers.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/test_support.h"
#include "travine/convert/file_conversions.h"
#include "travine/convert/folder_conversions.h"
#include "travine/convert/folder_merges.h"
#include "travine/convert/hdf5_merges.h"
#include "travine/convert/stacked_table.h"
#include "travine/csv/csv_data_file.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_writers.h"
#include "travine/parquet/parquet_reader.h"
#include "travine/raw/raw_signal_file.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// The data vector registry outlives a single test, so it is emptied on both sides of each one;
// otherwise names registered by one conversion could reach the next test. The stream collects the
// printed report for the tests that check its wording.
class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
  std::ostringstream out;
};

void write_table_h5(const fs::path& path, OrderedMap<Array> columns) {
  ParquetDataFile t;
  t.path = path;
  // The names must be read before the columns are moved away on the next line; afterwards the map
  // could no longer supply them.
  t.variable_names = columns.keys();
  t.variables = std::move(columns);
  write_parquet_to_hdf5(t, path);
}

Array doubles(std::vector<double> v) { return Array::from_vector(std::move(v)); }
Array ints(std::vector<std::int64_t> v) { return Array::from_vector(std::move(v)); }
// Wraps each text in a general value, so the column has object type and can hold NaN for a missing
// cell beside its texts, which a fixed-width text column could not.
Array texts(std::vector<std::string> v) {
  std::vector<Value> values(v.begin(), v.end());
  return Array::from_values(std::move(values));
}

TEST_F(ConvertTest, StackedTablesWidenColumnsWithMissingCells) {
  OrderedMap<Array> first, second;
  first.insert_or_assign("a", ints({1, 2}));
  first.insert_or_assign("flag", Array::from_bool_bytes({1, 0}, Shape{2}));
  first.insert_or_assign("t", Array::from_vector(std::vector<Datetime64>{{5}, {6}}));
  second.insert_or_assign("c", texts({"x"}));
  second.insert_or_assign("a", ints({3}));
  // Rows 0 and 1 come from the first table and row 2 from the second. Columns keep the order in
  // which they first appear, so the second table's c goes last although it leads there.
  const OrderedMap<Array> s = _stack_tables({first, second});
  EXPECT_EQ(s.keys(), (std::vector<std::string>{"a", "flag", "t", "c"}));
  EXPECT_EQ(s.at("a").dtype().kind(), DTypeKind::Int64);  // no gaps: kept
  // A bool has no value to spare for a missing cell, so the gap in row 2 turns the column into
  // objects: true, false, NaN. The datetime column can keep its type because NaT marks the gap.
  EXPECT_EQ(s.at("flag").dtype().kind(), DTypeKind::Object);
  EXPECT_TRUE(s.at("flag").value_at(0).as_bool());
  EXPECT_TRUE(std::isnan(s.at("flag").value_at(2).as_real()));
  EXPECT_EQ(s.at("t").at<Datetime64>(2).ns, Datetime64::NAT);
  EXPECT_TRUE(std::isnan(s.at("c").value_at(0).as_real()));
  EXPECT_EQ(s.at("c").value_at(2).as_text(), "x");

  // Without its a column the second table leaves row 2 empty, and since int64 cannot hold NaN the
  // column must widen to float64.
  second.erase("a");
  const OrderedMap<Array> widened = _stack_tables({first, second});
  EXPECT_EQ(widened.at("a").dtype().kind(), DTypeKind::Float64);
  EXPECT_TRUE(std::isnan(widened.at("a").at<double>(2)));
}

TEST_F(ConvertTest, SourceColumnsGiveWayToExistingOnes) {
  OrderedMap<Array> t;
  t.insert_or_assign("source_name", texts({"mine"}));
  const auto with = _with_source_columns(t, dir / "s.h5");
  // The table's own source_name stays untouched and the added column takes the prefixed name
  // instead. Nothing clashes with source_path, so that one keeps its plain name. Added columns
  // come first.
  EXPECT_EQ(with.keys(),
            (std::vector<std::string>{"_merge_source_name", "source_path", "source_name"}));
  EXPECT_EQ(with.at("_merge_source_name").value_at(0).as_text(), "s.h5");
}

TEST_F(ConvertTest, Hdf5TableMergeGivesTheUnionAndSkipsItsOwnOutput) {
  const fs::path src = dir / "in";
  fs::create_directories(src);
  OrderedMap<Array> one, two;
  one.insert_or_assign("a", ints({1, 2}));
  one.insert_or_assign("b", doubles({0.5, 1.5}));
  two.insert_or_assign("b", doubles({2.5}));
  two.insert_or_assign("c", texts({"z"}));
  write_table_h5(src / "one.h5", one);
  write_table_h5(src / "two.h5", two);
  // Source and destination are the same folder, so on the second run the first run's output also
  // matches the pattern. It must be left out, or its rows would be merged in again and the count
  // would exceed 3.
  for (int run = 0; run < 2; ++run) {
    const fs::path written = merge_hdf5_directory_to_hdf5(
        src, src, "*.h5", false, std::nullopt, true, true, true, "gzip", 4, "table", out);
    EXPECT_EQ(written, src / "all_files_in_hdf5.h5");
    const ParquetDataFile back = read_hdf5_file(written, std::nullopt, std::nullopt, false);
    EXPECT_EQ(back.variable_names,
              (std::vector<std::string>{"source_name", "source_path", "a", "b", "c"}));
    ASSERT_EQ(back.n_samples(), 3);
    // Row 2 is the single row of two.h5, which has no a column, so its cell is missing while b
    // holds 2.5.
    EXPECT_TRUE(std::isnan(back.get("a").real_at(2)));
    EXPECT_EQ(back.get("b").real_at(2), 2.5);
    EXPECT_EQ(back.get("source_name").value_at(2).as_text(), "two.h5");
  }
  EXPECT_NE(out.str().find("Files to merge          : 2\n"), std::string::npos);
  // The stream gathers the reports of both runs, so this also covers the second one, where three
  // matching files lie in the folder.
  EXPECT_EQ(out.str().find("Files to merge          : 3"), std::string::npos);
}

TEST_F(ConvertTest, LayoutIsTrimmedAndCaseFreeAndNestedReadsBack) {
  OrderedMap<Array> one;
  one.insert_or_assign("a", doubles({1, 2}));
  fs::create_directories(dir / "x");
  fs::create_directories(dir / "y");
  write_table_h5(dir / "x" / "run.h5", one);
  write_table_h5(dir / "y" / "run.h5", one);
  // Both files have the stem run, so the groups in the nested layout would collide; the second one
  // is expected as run_2.
  const std::vector<fs::path> paths = {dir / "x" / "run.h5", dir / "y" / "run.h5"};
  const fs::path out_file = write_hdf5_files_to_hdf5(
      paths, dir / "n.h5", std::nullopt, std::nullopt, true, true, "gzip", 4, " Nested ");
  const Hdf5Contents contents = read_hdf5_quantities(out_file, std::nullopt, false);
  EXPECT_TRUE(contents.quantities.contains("files/run_2/variables/a"));
  const auto names = list_hdf5_quantities(out_file);
  EXPECT_NE(std::find(names.begin(), names.end(), "files/run/variables/a"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "files/run_2/variables/a"), names.end());
  EXPECT_TRAVINE_ERROR(write_hdf5_files_to_hdf5(paths, dir / "t.h5", std::nullopt, std::nullopt,
                                                true, true, "gzip", 4, "tree"),
                       ErrorKind::InvalidValue, "layout must be 'table' or 'nested', got 'tree'");
  // A rejected layout must not leave an output file behind.
  EXPECT_FALSE(fs::exists(dir / "t.h5"));
}

TEST_F(ConvertTest, MatTableMergeAlignsSingleWaveforms) {
  const fs::path src = dir / "mats";
  fs::create_directories(src);
  CsvDataFile dummy;
  MatFile a, b;
  a.path = src / "a.mat";
  a.format = "classic";
  a.variables.insert_or_assign("x", Value(doubles({1, 2, 3})));
  a.variables.insert_or_assign("fs", Value(100.0));
  // Copying a carries over the format; the path and the variables are then replaced, so the two
  // files differ in waveform name, length and fs. Neither .mat file is written to disk, as the
  // merge takes the objects themselves.
  b = a;
  b.path = src / "b.mat";
  b.variables = ValueMap{};
  b.variables.insert_or_assign("y", Value(doubles({4, 5})));
  b.variables.insert_or_assign("fs", Value(200.0));
  const fs::path written = write_mat_files_to_hdf5({a, b}, dir / "m.h5");
  const ParquetDataFile back = read_hdf5_file(written, std::nullopt, std::nullopt, false);
  EXPECT_EQ(back.variable_names, (std::vector<std::string>{"source_name", "source_path",
                                                           "signal_variable", "signal", "fs"}));
  // Each file has one waveform under its own name, so both are stacked in the signal column and
  // the name moves to signal_variable. The first fills rows 0 to 2 and the second rows 3 and 4,
  // which makes row 4 the value 5.
  EXPECT_EQ(back.get("signal_variable").value_at(0).as_text(), "x");
  EXPECT_EQ(back.get("signal_variable").value_at(3).as_text(), "y");
  EXPECT_EQ(back.get("signal").real_at(4), 5.0);
}

TEST_F(ConvertTest, RawExtensionsAreNormalisedAndFoundInEitherCase) {
  // Case, surrounding blanks and a missing dot are evened out, so three spellings give one
  // extension.
  for (const char* ext : {"SIG", ".sig", " sig "}) EXPECT_EQ(_normalize_raw_extension(ext), ".sig");
  EXPECT_TRAVINE_ERROR(_normalize_raw_extension("  "), ErrorKind::InvalidValue,
                       "Raw-signal extension must be non-empty (e.g. 'sig').");
  // Four zero bytes make two int16 samples, enough for a valid recording.
  write_file(dir / "a.sig", std::string(4, '\0'));
  write_file(dir / "b.SIG", std::string(4, '\0'));
  write_file(dir / "c.txt", "x");
  const PathList found = _iter_raw_signal_paths(dir.path(), " SIG ");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].filename(), "b.SIG");
  FolderConversionOptions o;
  o.out = &out;
  o.extension = ".Sig";
  const PathList written =
      convert_raw_signal_directory_to_parquet(dir.path(), dir / "pq", 1000.0, o);
  EXPECT_EQ(written.size(), 2u);
  // The report shows the normalised extension, not the .Sig that was passed in; int16 is the type
  // used when the options name none.
  EXPECT_NE(out.str().find("Extension / dtype / fs      : .sig / int16 / 1000"), std::string::npos)
      << out.str();
}

TEST_F(ConvertTest, EmptyCsvIsSkippedOnlyWhenAsked) {
  const fs::path src = dir / "csv";
  fs::create_directories(src);
  write_file(src / "a.csv", "x,y\n1,2\n");
  // The bad file sits between two good ones, so the results show where a run stops: a.csv is
  // already converted and stays on disk, while c.csv is never reached.
  write_file(src / "b.csv", "");
  write_file(src / "c.csv", "x,y\n3,4\n");
  FolderConversionOptions o;
  o.out = &out;
  EXPECT_THROW(convert_csv_directory_to_parquet(src, dir / "stop", o), TravineError);
  EXPECT_TRUE(fs::exists(dir / "stop" / "a.parquet"));
  EXPECT_FALSE(fs::exists(dir / "stop" / "c.parquet"));
  o.skip_invalid = true;
  // Empties the report of the stopped run, so the checks below see the second run alone.
  out.str("");
  const PathList written = convert_csv_directory_to_parquet(src, dir / "go", o);
  EXPECT_EQ(written.size(), 2u);
  // The skipped file keeps its place in the numbering: 2 of 3, although two files are written in
  // the end.
  EXPECT_NE(out.str().find("  [2/3] SKIP b.csv ("), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Done. Wrote 2 Parquet file(s) to "), std::string::npos);
  EXPECT_NE(out.str().find("Skipped 1 invalid CSV file(s).\n"), std::string::npos);
}

TEST_F(ConvertTest, KeepTreePlacesOutputsAtTheirRelativePaths) {
  // Both folders hold an x.mat, so without the tree the two outputs would want the same name. The
  // x.sig files used to build them stay in the folders and must not be counted among the
  // conversions.
  for (const char* sub : {"a", "b"}) {
    fs::create_directories(dir / "mats" / sub);
    write_file(dir / "mats" / sub / "x.sig", std::string(4, '\0'));
    write_raw_signal_to_mat(
        read_raw_signal_file(dir / "mats" / sub / "x.sig", 10.0, "int16", false),
        dir / "mats" / sub / "x.mat");
  }
  FolderConversionOptions o;
  o.out = &out;
  o.recursive = true;
  o.keep_tree = true;
  const PathList written = convert_mat_directory_to_parquet(dir / "mats", dir / "pq", o);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_TRUE(fs::exists(dir / "pq" / "a" / "x.parquet"));
  EXPECT_TRUE(fs::exists(dir / "pq" / "b" / "x.parquet"));
  EXPECT_NE(out.str().find("a/x.mat -> a/x.parquet"), std::string::npos) << out.str();
}

TEST_F(ConvertTest, SingleFileDestinationsAndChecks) {
  write_file(dir / "in.csv", "t,v,name\n0,1.5,a\n1,,b\n");
  ConversionOptions o;
  o.out = &out;
  // A destination ending in .pq is taken as the file itself; one without an extension is taken as
  // a folder, and the output is named after the input's stem.
  EXPECT_EQ(convert_csv_file_to_parquet(dir / "in.csv", dir / "out.pq", o), dir / "out.pq");
  EXPECT_EQ(convert_csv_file_to_parquet(dir / "in.csv", dir / "out", o),
            dir / "out" / "in.parquet");
  // This conversion treats the destination as a folder even when it is named like an HDF5 file, so
  // the result lands inside x.h5.
  EXPECT_EQ(convert_parquet_file_to_hdf5(dir / "out.pq", dir / "x.h5", o), dir / "x.h5" / "out.h5");
  write_file(dir / "data.txt", "1\n");
  EXPECT_TRAVINE_ERROR(convert_mat_file_to_hdf5(dir / "data.txt", dir.path(), o),
                       ErrorKind::InvalidValue,
                       "Expected a .mat file, got: " + (dir / "data.txt").string());
  EXPECT_NE(out.str().find("  has_header: True\n  header    : ['t', 'v', 'name']\n"),
            std::string::npos)
      << out.str();
}

TEST_F(ConvertTest, RoundTripsKeepNamesValuesAndMissingCells) {
  // The empty v field in the second row is the missing cell that must survive each step as NaN.
  write_file(dir / "in.csv", "t,v,name\n0,1.5,a\n1,,b\n");
  ConversionOptions o;
  o.verbose = false;
  o.register_vectors = false;
  const fs::path pq = convert_csv_file_to_parquet(dir / "in.csv", dir / "r.parquet", o);
  const fs::path h5 = convert_parquet_file_to_hdf5(pq, dir / "h5", o);
  const fs::path back_pq = convert_hdf5_file_to_parquet(h5, dir / "back.parquet", o);
  // Reads the table back after each step from CSV to Parquet to HDF5 to Parquet, so a failure at
  // any stage shows up against the same expected values.
  for (const ParquetDataFile& t : {read_parquet_file(pq, std::nullopt, std::nullopt, false),
                                   read_hdf5_file(h5, std::nullopt, std::nullopt, false),
                                   read_parquet_file(back_pq, std::nullopt, std::nullopt, false)}) {
    EXPECT_EQ(t.variable_names, (std::vector<std::string>{"t", "v", "name"}));
    EXPECT_EQ(t.get("v").real_at(0), 1.5);
    EXPECT_TRUE(std::isnan(t.get("v").real_at(1)));
    EXPECT_EQ(t.get("name").value_at(1).as_text(), "b");
  }
  // The length is given because the second byte is zero and would end a plain C string. As
  // little-endian int16 the four bytes are 1 and -1.
  write_file(dir / "s.sig", std::string("\x01\x00\xff\xff", 4));
  for (const fs::path& p :
       {convert_raw_signal_file_to_mat(dir / "s.sig", dir / "s.mat", 10.0, o),
        convert_raw_signal_file_to_hdf5(dir / "s.sig", dir / "s.h5", 10.0, o)}) {
    // The signal is stored under the input's stem, s, in both formats. The MAT reader yields a
    // general value and the table reader an array, so the latter is wrapped to give both branches
    // one type.
    const Value signal = p.extension() == ".mat"
                             ? read_mat_file(p, false).get("s")
                             : Value(read_hdf5_file(p, std::nullopt, std::nullopt, false).get("s"));
    EXPECT_EQ(signal.as_array().real_at(1), -1.0) << p;
  }
}

}  // namespace
}  // namespace Travine
