// The HDF5 writers of the variables layout: output paths, root attributes and fixed datasets,
// encodings and compression, MAT values, and files read back through the library's own readers.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/csv/csv_data_file.h"
#include "travine/hdf5/h5_write.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/hdf5/hdf5_writers_internal.h"
#include "travine/record_builders.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using kestrion_test::mat_record;
using kestrion_test::table_record;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// Each test gets a new fixture, so `dir` is a separate temporary folder per test. The data vector
// registry outlives a fixture, which is why it is cleared on both sides: a test neither sees
// earlier entries nor leaves its own behind.
class Hdf5WritersTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
};

// The path is just recorded as the source; no Parquet file is created on disk. Tests that list the
// folder afterwards rely on this, since the output is then the sole possible entry.
ParquetDataFile small_table(const fs::path& path) {
  OrderedMap<Array> c;
  c.insert_or_assign("x", Array::from_vector(std::vector<double>{1.5, -2.0, 3.25}));
  return table_record(path, std::move(c));
}

// Like the table record, this exists in memory only. Four samples at 8000 Hz give the derived
// values that the raw signal test expects: dt = 1/8000 = 0.000125 and T = 4/8000 = 0.0005.
RawSignalFile raw_record(const fs::path& path) {
  RawSignalFile r;
  r.path = path;
  r.signal = Array::from_vector(std::vector<std::int16_t>{1, -2, 300, 4});
  r.fs = 8000.0;
  r.dtype_name = "int16";
  return r;
}

// Unlike the other record helpers, this one puts a real file at `path` and parses it, so
// delimiter, header and column types come from the reader. The source file therefore stays in the
// test folder beside the outputs.
CsvDataFile csv_from(const fs::path& path, const std::string& text) {
  write_file(path, text);
  return read_csv_file(path, std::nullopt, std::nullopt, std::nullopt, "utf-8", std::nullopt,
                       false);
}

// Binary mode keeps the bytes exact on every platform, so two results can be compared to prove
// that a file was left untouched.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Directory iteration has no defined order, so the names are sorted to make them comparable with a
// fixed list. Subfolders appear by name but are not descended into.
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// How a dataset is stored: its filters (with the deflate level) and chunk shape.
struct StoredLayout {
  int n_filters = 0;
  // Stays -1 when no deflate filter is found, which keeps "no compression" distinct from deflate
  // at level 0.
  int deflate_level = -1;
  std::vector<hsize_t> chunk;  // empty when not chunked
};

// Asks the HDF5 C API directly, so the storage checks do not depend on the library's own readers.
// The file and dataset must already exist, and `dataset` is the stored path such as
// "variables/a_b", not the original variable name.
StoredLayout stored_layout(const fs::path& file, const std::string& dataset) {
  StoredLayout out;
  const hid_t f = H5Fopen(file.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t ds = H5Dopen2(f, dataset.c_str(), H5P_DEFAULT);
  const hid_t plist = H5Dget_create_plist(ds);
  out.n_filters = H5Pget_nfilters(plist);
  for (int i = 0; i < out.n_filters; ++i) {
    unsigned flags = 0, values[4] = {0};
    // This is both input and output: it goes in as the room in `values` and comes back as the
    // number of parameters the filter has. It has to be reset for each filter for that reason.
    std::size_t n_values = 4;
    if (H5Pget_filter2(plist, static_cast<unsigned>(i), &flags, &n_values, values, 0, nullptr,
                       nullptr) == H5Z_FILTER_DEFLATE) {
      // Deflate has a single parameter, its level, so it is found in the first slot.
      out.deflate_level = static_cast<int>(values[0]);
    }
  }
  // A chunk shape can be asked for only when the layout is chunked. The first call passes no
  // buffer and just returns the rank, which sizes the vector for the second call.
  if (H5Pget_layout(plist) == H5D_CHUNKED) {
    const int rank = H5Pget_chunk(plist, 0, nullptr);
    out.chunk.resize(static_cast<std::size_t>(rank));
    H5Pget_chunk(plist, rank, out.chunk.data());
  }
  // Every identifier has to be closed, not just the file: HDF5 keeps a file open while objects in
  // it are open, and several tests write the same path again right after looking at its layout.
  H5Pclose(plist);
  H5Dclose(ds);
  H5Fclose(f);
  return out;
}

// The path "" stands for the root group. A path without attributes makes `at` throw, which fails
// the test, and the reference is valid only as long as `c` lives.
const ValueMap& attrs_of(const Hdf5Contents& c, const std::string& path) {
  return c.attributes.at(path);
}

// Text comes back without quotes; anything else falls back to its printed form, so a value of the
// wrong type shows up readably in the failed comparison.
std::string text_of(const Value& v) { return v.is_text() ? v.as_text() : value_form(v); }

// ---- output paths ---------------------------------------------------------------------------

TEST_F(Hdf5WritersTest, OutputPathRulesOfEveryWriter) {
  const fs::path src = dir / "run.parquet";
  const ParquetDataFile table = small_table(src);
  const CsvDataFile csv = csv_from(dir / "sheet.csv", "a,b\n1,2\n");
  const RawSignalFile raw = raw_record(dir / "mic.sig");
  const MatFile mat = mat_record(dir / "m.mat", ValueMap{{"x", Value(1.0)}});
  // The write is held as a callable so that it runs inside the loop under its own trace label. The
  // lambdas capture the records above by reference, so those must outlive the cases.
  struct Case {
    const char* what;
    std::function<fs::path()> write;
    fs::path expected;
  };
  // Two rules are at work. The table and MAT writers take the given path as a file: "data.hdf5"
  // and "t.H5" are kept, while "data.txt" and "out" end up with ".h5". The CSV and raw signal
  // writers take a path without an HDF5 suffix as a folder, even "d.txt", and name the file after
  // the source. Without a path, the output goes next to the source.
  const std::vector<Case> cases = {
      {"table to out", [&] { return write_parquet_to_hdf5(table, dir / "out"); }, dir / "out.h5"},
      {"table keeps .hdf5", [&] { return write_parquet_to_hdf5(table, dir / "data.hdf5"); },
       dir / "data.hdf5"},
      {"table .txt becomes .h5", [&] { return write_parquet_to_hdf5(table, dir / "data.txt"); },
       dir / "data.h5"},
      {"table default", [&] { return write_parquet_to_hdf5(table); }, dir / "run.h5"},
      {"table into new folders", [&] { return write_parquet_to_hdf5(table, dir / "a/b/t.H5"); },
       dir / "a/b/t.H5"},
      {"csv to folder", [&] { return write_csv_to_hdf5(csv, dir / "out"); }, dir / "out/sheet.h5"},
      {"csv to file", [&] { return write_csv_to_hdf5(csv, dir / "new/c.HDF5"); },
       dir / "new/c.HDF5"},
      {"csv .txt is a folder", [&] { return write_csv_to_hdf5(csv, dir / "d.txt"); },
       dir / "d.txt/sheet.h5"},
      {"csv default", [&] { return write_csv_to_hdf5(csv); }, dir / "sheet.h5"},
      {"raw to folder", [&] { return write_raw_signal_to_hdf5(raw, dir / "rawout"); },
       dir / "rawout/mic.h5"},
      {"raw default", [&] { return write_raw_signal_to_hdf5(raw); }, dir / "mic.h5"},
      {"mat .txt becomes .h5", [&] { return write_mat_to_hdf5(mat, dir / "m.txt"); }, dir / "m.h5"},
      {"mat default", [&] { return write_mat_to_hdf5(mat); }, dir / "m.h5"},
  };
  // The cases run in order in one folder, so the last one writes "m.h5" over the file from the
  // case before it. That works because overwriting is on by default.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.write(), c.expected);
    EXPECT_TRUE(fs::is_regular_file(c.expected));
  }
  // This helper works on the path alone: neither file exists. A name without an extension gains
  // ".h5" rather than losing anything.
  EXPECT_EQ(default_hdf5_path("a/b.csv"), fs::path("a/b.h5"));
  EXPECT_EQ(default_hdf5_path("a/noext"), fs::path("a/noext.h5"));
  // Nothing but the outputs was left behind: no temporary files.
  for (const auto& e : fs::recursive_directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST_F(Hdf5WritersTest, OverwriteOffKeepsTheExistingOutput) {
  const fs::path out = dir / "t.h5";
  // The content is deliberately not HDF5. The refusal must come from the file's existence alone,
  // and the later overwrite must replace the file rather than try to open it.
  write_file(out, "old bytes");
  EXPECT_TRAVINE_ERROR(
      write_parquet_to_hdf5(small_table(dir / "t.parquet"), out, std::string("gzip"), 4, false),
      ErrorKind::FileExists, "Output already exists: " + path_form(out));
  EXPECT_TRAVINE_ERROR(
      write_raw_signal_to_hdf5(raw_record(dir / "t.sig"), out, std::nullopt, false),
      ErrorKind::FileExists, "Output already exists: " + path_form(out));
  EXPECT_EQ(file_bytes(out), "old bytes");
  // With overwrite on (the default) the file is replaced.
  write_parquet_to_hdf5(small_table(dir / "t.parquet"), out);
  // Reading the variable names back shows that the output is now a real HDF5 file with the new
  // contents, not just that its bytes changed.
  EXPECT_EQ(read_hdf5_file(out, std::nullopt, std::nullopt, false).variable_names,
            std::vector<std::string>{"x"});
}

TEST_F(Hdf5WritersTest, RecordsWithoutVariablesAndBadCompressionWriteNothing) {
  const fs::path empty_src = dir / "empty.parquet";
  EXPECT_TRAVINE_ERROR(write_parquet_to_hdf5(table_record(empty_src, {})), ErrorKind::InvalidValue,
                       "No variables to write from " + path_form(empty_src));
  // The record is filled in by hand because all that matters is a path for the message and an
  // empty set of variables.
  CsvDataFile csv;
  csv.path = dir / "e.csv";
  EXPECT_TRAVINE_ERROR(write_csv_to_hdf5(csv), ErrorKind::InvalidValue,
                       "No variables to write from " + path_form(csv.path));
  EXPECT_TRAVINE_ERROR(write_mat_to_hdf5(mat_record(dir / "e.mat", {})), ErrorKind::InvalidValue,
                       "No variables to write from " + path_form(dir / "e.mat"));
  const ParquetDataFile t = small_table(dir / "t.parquet");
  EXPECT_TRAVINE_ERROR(write_parquet_to_hdf5(t, dir / "c.h5", std::string("lzf")),
                       ErrorKind::InvalidValue,
                       "Unsupported HDF5 compression 'lzf' (use 'gzip' or none)");
  EXPECT_TRAVINE_ERROR(write_parquet_to_hdf5(t, dir / "c.h5", std::string("gzip"), 12),
                       ErrorKind::InvalidValue,
                       "The gzip compression level must be 0 to 9, got 12");
  // All the refusals above must happen before anything is created on disk, including a temporary
  // file. The check has to stand here, before the loop below writes its first output.
  EXPECT_TRUE(folder_entries(dir.path()).empty());
  // "none" in any case is no compression, as in the conversions.
  for (const char* none : {"none", "NONE", " None "}) {
    write_parquet_to_hdf5(t, dir / "n.h5", std::string(none));
    EXPECT_EQ(stored_layout(dir / "n.h5", "variables/x").n_filters, 0) << none;
  }
}

// HDF5's own descriptions quote names from the file raw; they reach a message escaped, so an
// error stays one printable line.
TEST_F(Hdf5WritersTest, NamesInHdf5DescriptionsAreEscaped) {
  const fs::path path = write_parquet_to_hdf5(small_table(dir / "t.parquet"), dir / "t.h5");
  h5::ErrorSilencer quiet;
  const h5::File file = h5::open_file_read_only(path);
  try {
    h5::open_object(file.get(), "a\vb\xff");
    ADD_FAILURE() << "a missing object opened";
  } catch (const Hdf5Error& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("a\\x0bb\\udcff"), std::string::npos) << message;
    EXPECT_TRUE(std::all_of(message.begin(), message.end(), [](char c) {
      // Without the cast, bytes of 0x80 and above would be negative where `char` is signed and
      // would fail the comparison although they are not control characters. The limit of 0x20 also
      // rules out line breaks.
      return static_cast<unsigned char>(c) >= 0x20;
    })) << message;
  }
}

// ---- the table writer and its round trip -----------------------------------------------------

TEST_F(Hdf5WritersTest, TableRoundTripKeepsNamesOrderValuesAndEncodings) {
  // Each column covers a different stored form: NaN in a float, time stamps, narrow integers,
  // booleans, text and complex numbers. "a/b" and "a:b" are both present because they map to the
  // same safe name "a_b".
  OrderedMap<Array> c;
  c.insert_or_assign("P-TPT", Array::from_vector(std::vector<double>{1.5, NAN, -3.0}));
  // The three time stamps are one with full nanosecond precision, a missing one, and -1, one
  // nanosecond before the epoch. The last shows that a negative count is not mistaken for a
  // missing value.
  c.insert_or_assign("timestamp", Array::from_vector(std::vector<Datetime64>{
                                      {1'700'000'000'123'456'789}, {Datetime64::NAT}, {-1}}));
  c.insert_or_assign("a/b", Array::from_vector(std::vector<std::int64_t>{1, 2, 3}));
  c.insert_or_assign("a:b", Array::from_vector(std::vector<std::int8_t>{-4, 5, 6}));
  c.insert_or_assign("flag", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  // A missing value and a NaN among texts are both stored as empty text, so the round trip does
  // not restore them; the checks below expect "" for both.
  c.insert_or_assign("text", Array::from_values({Value("ü"), Value(), Value(NAN)}));
  c.insert_or_assign("f32", Array::from_vector(std::vector<float>{0.25f, 1.0f, -2.0f}));
  c.insert_or_assign(
      "z", Array::from_vector(std::vector<std::complex<double>>{{1, 2}, {0, -1}, {3, 0}}));
  const fs::path src = dir / "table.parquet";
  std::ostringstream report;
  const fs::path out = write_parquet_to_hdf5(table_record(src, c), std::nullopt,
                                             std::string("gzip"), 4, true, &report);
  // Names are given out in column order: "a/b" comes first and takes "a_b", so "a:b" has to move
  // on to "a_b_2". Only the renamed column that clashed is reported, not the plain replacement of
  // "/" by "_".
  EXPECT_EQ(report.str(),
            "note: variable 'a:b' is stored as 'a_b_2' because the name 'a_b' is taken\n");

  const ParquetDataFile back = read_hdf5_file(out);
  EXPECT_EQ(back.variable_names, c.keys());
  EXPECT_EQ(back.meta.at("source_format"), Value("parquet"));
  EXPECT_EQ(back.meta.at("description"), Value("Data vectors converted from Apache Parquet"));
  EXPECT_EQ(back.meta.at("n_samples"), Value(3));
  EXPECT_EQ(back.meta.at("n_variables"), Value(8));
  EXPECT_EQ(back.meta.at("source_name"), Value("table.parquet"));
  EXPECT_EQ(back.meta.at("source_path"), Value(path_form(src)));
  // These are the types as seen by the caller, not as stored: the time stamps are held as int64 in
  // the file and still come back as datetime64[ns].
  EXPECT_EQ(map_form(back.meta.at("dtypes").as_map()),
            "{'P-TPT': 'float64', 'timestamp': 'datetime64[ns]', 'a/b': 'int64', 'a:b': 'int8', "
            "'flag': 'bool', "
            "'text': 'object', 'f32': 'float32', 'z': 'complex128'}");
  const Array x = back.get("P-TPT");
  EXPECT_EQ(x.at<double>(0), 1.5);
  EXPECT_TRUE(std::isnan(x.at<double>(1)));
  const Array ts = back.get("timestamp");
  EXPECT_EQ(ts.at<Datetime64>(0).ns, 1'700'000'000'123'456'789);
  EXPECT_EQ(ts.at<Datetime64>(1).ns, Datetime64::NAT);
  EXPECT_EQ(ts.at<Datetime64>(2).ns, -1);
  EXPECT_EQ(back.get("a:b").at<std::int8_t>(0), -4);
  EXPECT_EQ(back.get("flag").at<bool>(1), false);
  const Array text = back.get("text");
  EXPECT_EQ(text.value_at(0), Value("ü"));
  EXPECT_EQ(text.value_at(1), Value(""));
  EXPECT_EQ(text.value_at(2), Value(""));
  EXPECT_EQ(back.get("z").at<std::complex<double>>(0), std::complex<double>(1, 2));

  // Stored form: safe dataset names, the time stamps as int64 with the smallest value for NaT.
  const Hdf5Contents raw = read_hdf5_quantities(out, std::nullopt, false);
  EXPECT_EQ(
      list_form(raw.dataset_names()),
      "['variable_names', 'variables/P-TPT', 'variables/a_b', 'variables/a_b_2', 'variables/f32', "
      "'variables/flag', 'variables/text', 'variables/timestamp', 'variables/z']");
  // The original name travels as an attribute, which is what lets the reader turn "a_b_2" back
  // into "a:b".
  EXPECT_EQ(map_form(attrs_of(raw, "variables/a_b_2")),
            "{'dtype_original': 'int8', 'original_name': 'a:b', 'shape': array([3])}");
  EXPECT_EQ(map_form(attrs_of(raw, "variables/timestamp")),
            "{'dtype_original': 'datetime64[ns]', 'kind': 'datetime64[ns]', 'original_name': "
            "'timestamp', "
            "'shape': array([3]), 'units': 'ns since 1970-01-01'}");
  EXPECT_EQ(text_of(attrs_of(raw, "variables/text").at("kind")), "string");
  for (const auto& info : list_hdf5_quantities_info(out)) {
    if (info.path == "variables/timestamp") {
      EXPECT_EQ(info.dtype, "int64");
    }
  }
  // The library's reader would turn the integers back into time stamps, so the raw numbers are
  // read through the C API to see what is really in the file.
  const hid_t f = H5Fopen(out.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  const hid_t ds = H5Dopen2(f, "variables/timestamp", H5P_DEFAULT);
  std::int64_t stored[3] = {0, 0, 0};
  H5Dread(ds, H5T_NATIVE_INT64, H5S_ALL, H5S_ALL, H5P_DEFAULT, stored);
  H5Dclose(ds);
  H5Fclose(f);
  EXPECT_EQ(stored[1], INT64_MIN);
}

TEST_F(Hdf5WritersTest, RepeatedSafeNamesNeverMeetAnEarlierSuffix) {
  // "a_b_2" comes first, so the repeat of "a_b" must go on to "a_b_3" instead of clashing.
  OrderedMap<Array> c;
  c.insert_or_assign("a_b_2", Array::from_vector(std::vector<double>{1}));
  c.insert_or_assign("a/b", Array::from_vector(std::vector<double>{2}));
  c.insert_or_assign("a:b", Array::from_vector(std::vector<double>{3}));
  const fs::path out = write_parquet_to_hdf5(table_record(dir / "t.parquet", c));
  const ParquetDataFile back = read_hdf5_file(out, std::nullopt, std::nullopt, false);
  EXPECT_EQ(back.variable_names, c.keys());
  EXPECT_EQ(back.get("a:b").at<double>(0), 3.0);
  EXPECT_EQ(list_form(list_hdf5_quantities(out)),
            "['variable_names', 'variables/a_b', 'variables/a_b_2', 'variables/a_b_3']");
}

TEST_F(Hdf5WritersTest, RootAttributesOfTheTableWriter) {
  const fs::path out = write_parquet_to_hdf5(small_table(dir / "t.parquet"), dir / "t.h5");
  const Hdf5Contents c = read_hdf5_quantities(out, std::nullopt, false);
  EXPECT_EQ(map_form(attrs_of(c, "")),
            "{'description': 'Data vectors converted from Apache Parquet', 'n_samples': 3, "
            "'n_variables': 1, "
            "'source_format': 'parquet', 'source_name': 't.parquet', 'source_path': '" +
                path_form(dir / "t.parquet") + "'}");
  // A table produces a single group, and the root itself is not listed as one.
  EXPECT_EQ(c.groups, std::vector<std::string>{"variables"});
}

// ---- compression ------------------------------------------------------------------------------

TEST_F(Hdf5WritersTest, CompressionAppliesToVariablesWithADimensionOnly) {
  OrderedMap<Array> c;
  // The three columns are the awkward cases for chunking: one larger than a chunk (300,000 × 8
  // bytes = 2.4 MB), one with a dimension of length zero, and one of text.
  c.insert_or_assign("long", Array::from_vector(std::vector<double>(300'000, 0.5)));
  c.insert_or_assign("empty", Array(DTypeKind::Float64, Shape{0}));
  c.insert_or_assign("words", Array::from_values({Value("a"), Value("b")}));
  const ParquetDataFile t = table_record(dir / "t.parquet", c);

  // The upper case spelling must be accepted too. Level 7 differs from the 4 used by the other
  // tests, so a writer that ignored the argument would be noticed.
  const fs::path gz = write_parquet_to_hdf5(t, dir / "gz.h5", std::string("GZIP"), 7);
  for (const char* name : {"variables/long", "variables/empty", "variables/words"}) {
    SCOPED_TRACE(name);
    const StoredLayout l = stored_layout(gz, name);
    EXPECT_EQ(l.n_filters, 1);
    EXPECT_EQ(l.deflate_level, 7);
    EXPECT_FALSE(l.chunk.empty());
  }
  EXPECT_EQ(stored_layout(gz, "variables/long").chunk,
            std::vector<hsize_t>{131072});  // 1 MiB of float64
  // The list of names is bookkeeping rather than a variable and stays uncompressed even though it
  // has a dimension.
  EXPECT_EQ(stored_layout(gz, "variable_names").n_filters, 0);
  const ParquetDataFile back = read_hdf5_file(gz, std::nullopt, std::nullopt, false);
  EXPECT_EQ(back.get("empty").size(), 0);
  EXPECT_EQ(back.get("long").at<double>(299'999), 0.5);
  EXPECT_LT(fs::file_size(gz), 100'000u);  // 2.4 MB of one repeated value, deflated

  // An absent compression and an empty text both mean none. In that case the datasets must not be
  // chunked either, not merely lack a filter.
  for (const std::optional<std::string>& none :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    const fs::path plain = write_parquet_to_hdf5(t, dir / "plain.h5", none);
    for (const char* name :
         {"variables/long", "variables/empty", "variables/words", "variable_names"}) {
      SCOPED_TRACE(name);
      EXPECT_EQ(stored_layout(plain, name).n_filters, 0);
      EXPECT_TRUE(stored_layout(plain, name).chunk.empty());
    }
  }
}

TEST(Hdf5ChunkShape, WholeRowsOfAboutOneMebibyte) {
  struct Case {
    Shape shape;
    std::size_t element_size;
    std::vector<hsize_t> chunk;
  };
  // The first shape has rows of 8 × 8 = 64 bytes, so 1 MiB holds 16384 of them. Small arrays
  // become one chunk of their full shape. A length of zero is raised to 1, since HDF5 does not
  // accept a chunk dimension of zero. With 300,000 columns a single row takes 2.4 MB, so the chunk
  // is one row cut to 131072 elements.
  const std::vector<Case> cases = {
      {{1'000'000, 8}, 8, {16384, 8}},
      {{10}, 8, {10}},
      {{0}, 8, {1}},
      {{0, 3}, 8, {1, 3}},
      {{4, 300'000}, 8, {1, 131072}},
      {{2, 3, 4}, 16, {2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(shape_form(c.shape));
    EXPECT_EQ(h5::chunk_shape(c.shape, c.element_size), c.chunk);
  }
}

// ---- CSV ---------------------------------------------------------------------------------------

TEST_F(Hdf5WritersTest, CsvWriterAddsHeaderCommentsAndANumericDataMatrix) {
  // The sample mixes integer and real columns, uses ";" as its delimiter, starts with two comment
  // lines and names a column "data", the same name as the matrix the writer puts at the root.
  const CsvDataFile csv =
      csv_from(dir / "mixed.csv", "# rig 4\n# run 2\nn;data;v\n1;2;0.5\n3;4;1.5\n");
  std::ostringstream report;
  const fs::path out =
      write_csv_to_hdf5(csv, dir / "mixed.h5", std::string("gzip"), 4, true, &report);
  EXPECT_EQ(report.str(),
            "");  // a column named "data" lives in "variables", apart from the root "data"
  const Hdf5Contents c = read_hdf5_quantities(out, std::nullopt, false);
  EXPECT_EQ(list_form(c.dataset_names()),
            "['comments', 'data', 'header', 'variable_names', 'variables/data', 'variables/n', "
            "'variables/v']");
  EXPECT_EQ(map_form(attrs_of(c, "")),
            "{'delimiter': ';', 'description': 'Data vectors converted from a CSV table', "
            "'has_header': True, "
            "'n_samples': 2, 'n_variables': 3, 'source_format': 'csv', 'source_name': 'mixed.csv', "
            "'source_path': '" +
                path_form(dir / "mixed.csv") + "'}");
  EXPECT_EQ(value_form(c.get("header")), "array(['n', 'data', 'v'], dtype=object)");
  EXPECT_EQ(value_form(c.get("comments")), "array(['rig 4', 'run 2'], dtype=object)");
  const Array data = c.get("data").as_array();
  EXPECT_EQ(data.dtype().name(), "float64");
  EXPECT_EQ(data.shape(), (Shape{2, 3}));
  // The matrix is stored row by row with one row per sample, so the flat index is row × 3 +
  // column: index 2 is "v" in the first row and index 5 is "v" in the second. The integer columns
  // are widened to float64 because "v" is real.
  EXPECT_EQ(data.at<double>(0), 1.0);
  EXPECT_EQ(data.at<double>(1), 2.0);
  EXPECT_EQ(data.at<double>(2), 0.5);
  EXPECT_EQ(data.at<double>(5), 1.5);
  EXPECT_EQ(stored_layout(out, "data").deflate_level, 4);

  const ParquetDataFile back = read_hdf5_file(out, std::nullopt, std::nullopt, false);
  EXPECT_EQ(back.variable_names, (std::vector<std::string>{"n", "data", "v"}));
  // This must be the column from "variables", with its own int64 type and the value 4 in the
  // second row. Index 1 of the root matrix would be 2.0 instead.
  EXPECT_EQ(back.get("data").at<std::int64_t>(1), 4);
  EXPECT_EQ(back.meta.at("source_format"), Value("csv"));
}

TEST_F(Hdf5WritersTest, CsvDataMatrixOnlyForNumericColumns) {
  struct Case {
    const char* what;
    const char* text;
    const char* dtype;  // of "data", or "" for none
  };
  // A single text column is enough to drop the matrix, and so are columns that are all boolean. A
  // boolean next to a numeric column does take part, as the test after this one shows.
  const std::vector<Case> cases = {
      {"integer and real", "a,b\n1,0.5\n2,1.5\n", "float64"},
      {"integers", "a,b\n1,5\n2,6\n", "int64"},
      {"a text column", "a,b\n1,x\n2,y\n", ""},
      {"booleans only", "a,b\ntrue,false\nfalse,true\n", ""},
  };
  // Each pass writes over the same source and output, so a "data" dataset left from an earlier
  // case would be caught by the cases that expect none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path out = write_csv_to_hdf5(csv_from(dir / "t.csv", c.text), dir / "t.h5");
    const std::vector<std::string> names = list_hdf5_quantities(out);
    const bool has_data = std::find(names.begin(), names.end(), "data") != names.end();
    EXPECT_EQ(has_data, *c.dtype != '\0');
    if (has_data) {
      const Array data = get_hdf5_quantity("data", out).as_array();
      EXPECT_EQ(data.dtype().name(), c.dtype);
      EXPECT_EQ(data.shape(), (Shape{2, 2}));
    }
  }
}

// The matrix takes the element type that stacking the columns gives, as the MAT writers' does:
// the narrowest type that holds every column's values.
TEST_F(Hdf5WritersTest, CsvDataMatrixHasTheColumnsCommonType) {
  struct Case {
    const char* what;
    std::vector<Array> columns;
    const char* dtype;
  };
  // Each pair forces a particular choice. float32 holds every int16 exactly, so float64 is not
  // needed. 200 does not fit int8 and -1 does not fit uint8, so those two meet in int16. Booleans
  // fit into any integer type and leave uint16 as it is, with 65535 at its upper end.
  const std::vector<Case> cases = {
      {"int16 and float32",
       {Array::from_vector(std::vector<std::int16_t>{1, -2}),
        Array::from_vector(std::vector<float>{0.5f, 1.5f})},
       "float32"},
      {"int8 and int32",
       {Array::from_vector(std::vector<std::int8_t>{1, -2}),
        Array::from_vector(std::vector<std::int32_t>{70000, 3})},
       "int32"},
      {"uint8 and int8",
       {Array::from_vector(std::vector<std::uint8_t>{200, 3}),
        Array::from_vector(std::vector<std::int8_t>{-1, 4})},
       "int16"},
      {"booleans and uint16",
       {Array::from_bool_bytes({1, 0}, Shape{2}),
        Array::from_vector(std::vector<std::uint16_t>{65535, 3})},
       "uint16"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The record is built directly because the parsed CSV texts in these tests give int64 and
    // float64 numbers, not the narrow types needed here.
    CsvDataFile item;
    item.path = dir / "typed.csv";
    item.variables.insert_or_assign("p", c.columns[0]);
    item.variables.insert_or_assign("q", c.columns[1]);
    item.variable_names = {"p", "q"};
    const fs::path out = write_csv_to_hdf5(item, dir / "typed.h5");
    const Array data = get_hdf5_quantity("data", out).as_array();
    EXPECT_EQ(data.dtype().name(), c.dtype);
    EXPECT_EQ(data.shape(), (Shape{2, 2}));
    // With two columns, flat indexes 2 and 3 are the second row, one value from each column. This
    // shows that the columns were put side by side and not one after the other.
    EXPECT_EQ(data.real_at(2), c.columns[0].real_at(1));
    EXPECT_EQ(data.real_at(3), c.columns[1].real_at(1));
  }
}

TEST_F(Hdf5WritersTest, CsvWithoutHeaderGetsAnEmptyHeaderDataset) {
  const fs::path out = write_csv_to_hdf5(csv_from(dir / "nohead.csv", "1,2\n3,4\n"), dir / "n.h5");
  const Hdf5Contents c = read_hdf5_quantities(out, std::nullopt, false);
  // Both datasets are still written when there is nothing to put in them, with a length of zero.
  // The `has_header` attribute is what states that the source had no header.
  EXPECT_EQ(c.get("header").as_array().shape(), Shape{0});
  EXPECT_EQ(c.get("comments").as_array().shape(), Shape{0});
  EXPECT_EQ(attrs_of(c, "").at("has_header"), Value(false));
}

// ---- raw signals -------------------------------------------------------------------------------

TEST_F(Hdf5WritersTest, RawSignalKeepsItsUnsafeNameAndScalarDatasets) {
  // A "/" separates groups in an HDF5 path, so it cannot stay in a dataset name and becomes "_".
  // The space is harmless and is kept.
  const fs::path out = write_raw_signal_to_hdf5(raw_record(dir / "take.sig"), dir / "r.h5",
                                                std::string("mic 1/left"));
  const Hdf5Contents c = read_hdf5_quantities(out, std::nullopt, false);
  EXPECT_EQ(list_form(c.dataset_names()),
            "['T', 'dt', 'dtype', 'fs', 'n_samples', 'variable_names', 'variables/mic 1_left']");
  EXPECT_EQ(map_form(attrs_of(c, "variables/mic 1_left")),
            "{'dtype_original': 'int16', 'original_name': 'mic 1/left', 'shape': array([4])}");
  // The signal's figures are stored twice, as root attributes here and as scalar datasets in the
  // listing above, so both places have to be kept in step when one changes.
  EXPECT_EQ(map_form(attrs_of(c, "")),
            "{'T': 0.0005, 'description': 'Raw binary signal converted to HDF5', 'dt': 0.000125, "
            "'dtype': 'int16', "
            "'fs': 8000.0, 'n_samples': 4, 'n_variables': 1, 'source_format': 'raw_signal', "
            "'source_name': "
            "'take.sig', 'source_path': '" +
                path_form(dir / "take.sig") + "'}");
  std::ostringstream printed;
  print_hdf5_quantities(c, std::nullopt, false, printed);
  EXPECT_NE(printed.str().find("    - fs: type=float64, value=8000.0\n"), std::string::npos)
      << printed.str();
  EXPECT_NE(printed.str().find("    - n_samples: type=int64, value=4\n"), std::string::npos)
      << printed.str();
  EXPECT_NE(printed.str().find("    - dtype: type=text, value='int16'\n"), std::string::npos)
      << printed.str();
  // A dataset without dimensions cannot be chunked, and HDF5 filters work on chunks, so the scalar
  // must come out plain.
  EXPECT_EQ(stored_layout(out, "fs").n_filters, 0);

  const ParquetDataFile back = read_hdf5_file(out, std::nullopt, std::nullopt, false);
  EXPECT_EQ(back.variable_names, std::vector<std::string>{"mic 1/left"});
  const Array signal = back.get("mic 1/left");
  EXPECT_EQ(signal.dtype().name(), "int16");
  EXPECT_EQ(signal.at<std::int16_t>(2), 300);
  EXPECT_EQ(back.meta.at("source_format"), Value("raw_signal"));
}

// ---- MAT values --------------------------------------------------------------------------------

TEST_F(Hdf5WritersTest, MatStructsTextsScalarsAndCells) {
  ValueMap s;
  s.insert_or_assign("a",
                     Value(Array::from_vector(std::vector<double>{1, 2, 3, 4, 5, 6}, Shape{2, 3})));
  s.insert_or_assign("b", Value("hello"));
  ValueMap vars;
  vars.insert_or_assign("s", Value(std::move(s)));
  vars.insert_or_assign("one", Value(2.5));
  vars.insert_or_assign("flag", Value(true));
  vars.insert_or_assign("raw", Value(Bytes{"by\xfftes"}));
  // The three sequences take three paths: numbers with a boolean become a float64 array in which
  // true is 1.0, texts stay texts, and a mixture of number, text and missing value is turned into
  // texts, with "" for the missing one.
  vars.insert_or_assign("nums", Value(Sequence{Value(1), Value(2.5), Value(true)}));
  vars.insert_or_assign("words", Value(Sequence{Value("ab"), Value("c")}));
  vars.insert_or_assign("mixed", Value(Sequence{Value(1), Value("x"), Value()}));
  vars.insert_or_assign("when",
                        Value(Array::from_vector(std::vector<Datetime64>{{5}, {Datetime64::NAT}})));
  const fs::path src = dir / "rec.mat";
  const fs::path out = write_mat_to_hdf5(mat_record(src, vars));

  const Hdf5Contents c = read_hdf5_quantities(out, std::nullopt, false);
  // A struct becomes a group of its own with its fields as datasets inside, which is why
  // "variables/s" is a group here and not a dataset.
  EXPECT_EQ(c.groups, (std::vector<std::string>{"variables", "variables/s"}));
  EXPECT_EQ(
      map_form(attrs_of(c, "")),
      "{'description': 'Variables converted from a MATLAB .mat file', 'mat_format': 'classic', "
      "'n_variables': 8, 'source_format': 'mat', 'source_name': 'rec.mat', 'source_path': '" +
          path_form(src) + "'}");
  EXPECT_EQ(map_form(attrs_of(c, "variables/s")), "{'kind': 'struct', 'original_name': 's'}");
  EXPECT_EQ(map_form(attrs_of(c, "variables/s/a")),
            "{'dtype_original': 'float64', 'original_name': 'a', 'shape': array([2, 3])}");
  const Array a = c.get("variables/s/a").as_array();
  EXPECT_EQ(a.shape(), (Shape{2, 3}));
  EXPECT_EQ(a.at<double>(3), 4.0);  // row-major
  // A "kind" "string" dataset reads back as an array of texts of its stored shape: here ().
  EXPECT_EQ(c.get("variables/s/b").as_array().ndim(), 0);
  EXPECT_EQ(c.get("variables/s/b").as_array().value_at(0), Value("hello"));
  EXPECT_EQ(map_form(attrs_of(c, "variables/s/b")), "{'kind': 'string', 'original_name': 'b'}");
  // Seven of the eight variables are datasets, the struct adds its two fields, and
  // "variable_names" makes ten.
  EXPECT_EQ(list_hdf5_quantities_info(out).size(), 10u);

  // A 1x1 double arrives as a plain scalar: a zero-dimensional dataset, never chunked.
  const Value one = c.get("variables/one");
  ASSERT_TRUE(one.is_array());
  EXPECT_EQ(one.as_array().ndim(), 0);
  EXPECT_EQ(one.as_array().at<double>(0), 2.5);
  EXPECT_EQ(stored_layout(out, "variables/one").n_filters, 0);
  EXPECT_TRUE(stored_layout(out, "variables/one").chunk.empty());
  EXPECT_EQ(c.get("variables/flag").as_array().dtype().name(), "bool");
  EXPECT_EQ(c.get("variables/raw").as_array().value_at(0),
            Value("by\xef\xbf\xbdtes"));  // decoded as UTF-8

  const Array nums = c.get("variables/nums").as_array();
  EXPECT_EQ(nums.dtype().name(), "float64");
  EXPECT_EQ(nums.at<double>(2), 1.0);
  EXPECT_EQ(value_form(c.get("variables/words")), "array(['ab', 'c'], dtype=object)");
  // The recorded type reflects the longest text, "ab", with two characters. The mixed sequence
  // below has no such attribute, because it had no single element type to begin with.
  EXPECT_EQ(text_of(attrs_of(c, "variables/words").at("dtype_original")), "<U2");
  EXPECT_EQ(map_form(attrs_of(c, "variables/mixed")),
            "{'kind': 'string', 'original_name': 'mixed'}");
  EXPECT_EQ(stored_layout(out, "variables/mixed").deflate_level, 4);
  const Array mixed = c.get("variables/mixed").as_array();
  EXPECT_EQ(mixed.value_at(0), Value("1"));
  EXPECT_EQ(mixed.value_at(1), Value("x"));
  EXPECT_EQ(mixed.value_at(2), Value(""));
  const Array when = c.get("variables/when").as_array();
  EXPECT_EQ(when.dtype().name(), "datetime64[ns]");
  EXPECT_EQ(when.at<Datetime64>(1).ns, Datetime64::NAT);

  // The table reader sees the top-level variables by their original names.
  EXPECT_EQ(list_hdf5_variables(out), vars.keys());
}

// Objects record no times, so that the same contents written at another moment are the same
// bytes (folder runs on several workers are compared with runs on one).
TEST_F(Hdf5WritersTest, NoObjectRecordsTheTimeItWasWritten) {
  ValueMap s;
  s.insert_or_assign("a", Value(Array::from_vector(std::vector<double>(70000, 1.0))));
  ValueMap vars;
  vars.insert_or_assign("s", Value(std::move(s)));
  vars.insert_or_assign("one", Value(2.5));
  const fs::path out = write_mat_to_hdf5(mat_record(dir / "rec.mat", vars));
  const hid_t f = H5Fopen(out.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  ASSERT_GE(f, 0);
  std::vector<std::string> timed;
  // A lambda that captures nothing can be passed as the C callback, so the result list has to
  // travel through `data`. Returning 0 lets the visit go on, and collecting names instead of
  // stopping at the first makes a failure list every object concerned.
  const auto visit = [](hid_t, const char* name, const H5O_info_t* info, void* data) -> herr_t {
    if (info->atime != 0 || info->mtime != 0 || info->ctime != 0 || info->btime != 0)
      static_cast<std::vector<std::string>*>(data)->emplace_back(name);
    return 0;
  };
  // The visit covers the starting group itself as well as everything below it, so the root is
  // checked too. H5O_INFO_TIME limits the query to the time fields, so the callback must not use
  // other parts of `info`.
  ASSERT_GE(H5Ovisit2(f, H5_INDEX_NAME, H5_ITER_NATIVE, visit, &timed, H5O_INFO_TIME), 0);
  H5Fclose(f);
  EXPECT_EQ(timed, std::vector<std::string>{});
}

TEST_F(Hdf5WritersTest, WriteMatValueIntoAGroupOfAnotherFile) {
  const fs::path path = dir / "g.h5";
  {
    const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    // The target is any open HDF5 location, and the caller keeps ownership and closes it. The dot
    // in "x.y" stays in the stored name, whereas the blanks around " plain " are trimmed.
    _write_mat_value_to_h5(f, "x.y", Value(Array::from_vector(std::vector<float>{1, 2})),
                           H5Compression{"gzip", 9});
    _write_mat_value_to_h5(f, " plain ", Value(Array::from_vector(std::vector<float>{3})));
    // The file has to be closed before the checks below open it again by path.
    H5Fclose(f);
  }
  EXPECT_EQ(stored_layout(path, "x.y").deflate_level, 9);
  EXPECT_EQ(stored_layout(path, "plain").n_filters, 0);
  EXPECT_EQ(get_hdf5_quantity("x.y", path).as_array().dtype().name(), "float32");
}

// ---- failures halfway --------------------------------------------------------------------------

TEST_F(Hdf5WritersTest, AWriterFailingHalfwayLeavesTheOldOutputAndNoTemporaryFile) {
  const fs::path out = dir / "m.h5";
  // A valid earlier output is put in place first, so that its survival can be checked byte for
  // byte.
  write_parquet_to_hdf5(small_table(dir / "first.parquet"), out);
  const std::string before = file_bytes(out);

  ValueMap s;
  s.insert_or_assign("a/b", Value(1.0));
  // Inside a struct a repeated safe name gets no numbered suffix, unlike the columns of a table,
  // so the second field runs into the first and HDF5 reports an error.
  s.insert_or_assign("a:b", Value(2.0));  // the same safe name "a_b" inside one struct
  ValueMap vars;
  // The large array gives the writer real data to store besides the struct that fails.
  vars.insert_or_assign("big", Value(Array::from_vector(std::vector<double>(100'000, 1.0))));
  vars.insert_or_assign("s", Value(std::move(s)));
  try {
    write_mat_to_hdf5(mat_record(dir / "m.mat", vars), out);
    ADD_FAILURE() << "expected the duplicate safe name to fail";
  } catch (const Hdf5Error& e) {
    EXPECT_NE(std::string(e.what()).find("name already exists"), std::string::npos) << e.what();
  }
  EXPECT_EQ(file_bytes(out), before);
  // Neither source exists on disk, so "m.h5" must be the sole entry. Any temporary file left by
  // the failed write would show up here whatever its name.
  EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"m.h5"});
}

}  // namespace
}  // namespace Travine
