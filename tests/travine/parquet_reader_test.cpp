// read_parquet_file and the table writer: round trips of every storable column type, the index
// rules of the dataframe metadata convention, and the failures of the reading operations.

#include "travine/parquet/parquet_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/test_support.h"
#include "travine/core/value.h"
#include "travine/parquet/codec/parquet_metadata.h"
#include "travine/parquet/codec/parquet_table.h"
#include "travine/parquet/parquet_writer.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

using kestrion_test::TempDir;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Builds a time column from nanoseconds since 1970; Datetime64::NAT passes through as a missing
// time.
Array datetimes(std::vector<std::int64_t> ns) {
  std::vector<Datetime64> v;
  for (auto x : ns) v.push_back(Datetime64{x});
  return Array::from_vector(std::move(v));
}

// The type name recorded in the file's meta, which can differ from the type of the array in
// memory: a float32 column is recorded as "float32" but held as float64. Throws or fails if the
// name is absent, so ask only for columns that were read.
std::string dtype_of(const ParquetDataFile& f, const std::string& name) {
  return f.meta.at("dtypes").as_map().at(name).as_text();
}

// Writes a file with the given columns and dataframe metadata (as JSON text; empty: none).
void write_with_metadata(const std::filesystem::path& path, const OrderedMap<Array>& columns,
                         const std::string& pandas) {
  // Goes through the codec's own writer instead of _write_parquet_table, so that the test itself
  // chooses what the "pandas" entry says about the index and the column types.
  parquet::ParquetWriteSettings settings;
  settings.codec = parquet::Codec::Snappy;
  if (!pandas.empty()) settings.key_value_metadata.emplace_back("pandas", pandas);
  parquet::write_parquet_table(columns, path, settings);
}

// Dataframe metadata for data columns `names` plus one stored index field.
std::string index_metadata(const std::vector<std::string>& names, const std::string& field,
                           const std::optional<std::string>& index_name) {
  nlohmann::json cols = nlohmann::json::array();
  for (const auto& n : names)
    cols.push_back({{"name", n}, {"field_name", n}, {"pandas_type", "float64"}});
  // The index entry comes after the data columns and links the stored field to its display name. A
  // JSON null stands for an index without a name, which the reader treats differently from a named
  // one.
  cols.push_back({{"name", index_name ? nlohmann::json(*index_name) : nlohmann::json(nullptr)},
                  {"field_name", field},
                  {"pandas_type", "datetime"}});
  return nlohmann::json{{"index_columns", {field}}, {"columns", cols}}.dump();
}

// Gives each test its own folder and an empty registry. Reading a file registers its columns in
// DATA_VECTORS, which outlives a single test, so it is cleared on both sides: before, against what
// ran earlier, and after, so that nothing is left for later tests.
class ParquetFiles : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
};

// The file metadata of a Parquet file, decoded from its footer.
parquet::FileMetaData footer_of(const std::filesystem::path& path) {
  // Binary mode matters: a translated line ending would shift the offsets counted from the end of
  // the file.
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::uint32_t length = 0;
  // A Parquet file ends with the footer, its length in 4 little-endian bytes and the 4-byte mark
  // PAR1. In a file of 1000 bytes with a footer of 200, the length is at 992 and the footer starts
  // at 792. The copy assumes a little-endian machine and a complete file, since no size is checked
  // here.
  std::memcpy(&length, bytes.data() + bytes.size() - 8, 4);
  const auto* footer =
      reinterpret_cast<const std::uint8_t*>(bytes.data() + bytes.size() - 8 - length);
  return parquet::decode_file_metadata(std::span(footer, length));
}

// One table holds all the column types, with the limits of the integer types and with NaN,
// infinity and missing cells, and is written once per compression name. Each file is first checked
// for the codec it records, then read back and compared by value and by type.
TEST_F(ParquetFiles, RoundTripOfEveryStorableType) {
  OrderedMap<Array> t;
  t.insert_or_assign("i8", Array::from_vector(std::vector<std::int8_t>{-128, 0, 127}));
  t.insert_or_assign("u16", Array::from_vector(std::vector<std::uint16_t>{0, 1, 65535}));
  t.insert_or_assign("i32", Array::from_vector(std::vector<std::int32_t>{INT32_MIN, 0, INT32_MAX}));
  t.insert_or_assign("u64", Array::from_vector(std::vector<std::uint64_t>{0, 1, UINT64_MAX}));
  t.insert_or_assign("i64",
                     Array::from_vector(std::vector<std::int64_t>{INT64_MIN, -1, INT64_MAX}));
  t.insert_or_assign("f32", Array::from_vector(std::vector<float>{0.5f, NAN, -1e30f}));
  t.insert_or_assign("f64", Array::from_vector(std::vector<double>{
                                1.5, NaN, -std::numeric_limits<double>::infinity()}));
  t.insert_or_assign("flag", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  t.insert_or_assign("when", datetimes({0, Datetime64::NAT, 1700000000123456789}));
  t.insert_or_assign("text", Array::from_values({Value("a"), Value(NaN), Value("ü ✓")}));
  t.insert_or_assign("fixed", Array::from_texts({"x", "yy", ""}));
  const struct {
    const char* name;
    parquet::Codec stored;  // the codec the file's metadata records
  } codecs[] = {{"snappy", parquet::Codec::Snappy}, {"gzip", parquet::Codec::Gzip},
                {"zstd", parquet::Codec::Zstd},     {"lz4", parquet::Codec::Lz4Raw},
                {"brotli", parquet::Codec::Brotli}, {"none", parquet::Codec::Uncompressed}};
  for (const auto& [codec, stored] : codecs) {
    SCOPED_TRACE(codec);
    const auto path = dir / (std::string(codec) + ".parquet");
    _write_parquet_table(t, path, std::string(codec));
    // The codec is checked in the metadata of every column chunk, because the values alone prove
    // nothing: a file stored uncompressed by mistake would read back just as well.
    for (const auto& group : footer_of(path).row_groups) {
      for (const auto& chunk : group.columns) EXPECT_EQ(chunk.meta_data->codec, stored);
    }
    const ParquetDataFile f = read_parquet_file(path);
    // Compares the order as well as the names: columns come back in the order they were inserted.
    EXPECT_EQ(f.variable_names, t.keys());
    EXPECT_EQ(f.get("i8").dtype().name(), "int8");
    EXPECT_EQ(f.get("i8").at<std::int8_t>(0), -128);
    EXPECT_EQ(f.get("u16").at<std::uint16_t>(2), 65535);
    EXPECT_EQ(f.get("i32").at<std::int32_t>(0), INT32_MIN);
    EXPECT_EQ(f.get("u64").at<std::uint64_t>(2), UINT64_MAX);
    EXPECT_EQ(f.get("i64").at<std::int64_t>(0), INT64_MIN);
    EXPECT_EQ(dtype_of(f, "f32"), "float32");
    EXPECT_EQ(f.get("f32").dtype().name(), "float64");  // widened, NaN kept
    EXPECT_TRUE(std::isnan(f.get("f32").at<double>(1)));
    EXPECT_EQ(f.get("f64").at<double>(2), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(f.get("flag").dtype().name(), "bool");
    EXPECT_EQ(f.get("flag").at<bool>(1), false);
    EXPECT_EQ(f.get("when").at<Datetime64>(2).ns, 1700000000123456789);
    EXPECT_EQ(f.get("when").at<Datetime64>(1).ns, Datetime64::NAT);
    EXPECT_EQ(dtype_of(f, "when"), "datetime64[ns]");
    const Array text = f.get("text");
    EXPECT_EQ(text.dtype().name(), "object");
    EXPECT_EQ(text.at<Value>(0), Value("a"));
    EXPECT_TRUE(text.at<Value>(1).is_absent());  // NaN among texts is written as null
    EXPECT_EQ(text.at<Value>(2), Value("ü ✓"));
    EXPECT_EQ(f.get("fixed").at<Value>(1), Value("yy"));
    EXPECT_EQ(f.meta.at("n_rows"), Value(3));
    EXPECT_EQ(f.meta.at("n_columns"), Value(11));
  }
}

// 70,000 rows in groups of 30,000 make three groups, the last with 10,000 rows, and the small page
// size splits the columns further. The cells checked lie at the far end, so a group or page that
// is lost or joined in the wrong order moves them.
TEST_F(ParquetFiles, ManyRowGroupsAndPagesReadBackWhole) {
  const std::size_t n = 70000;
  std::vector<double> x(n);
  std::vector<Value> labels(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = static_cast<double>(i) * 0.5;
    // Every seventh label is missing and the rest repeat after 100. Row 69993 is 7 * 9999, so it
    // is missing; row 69999 leaves 6 when divided by 7 and 99 when divided by 100, so it holds
    // "L99".
    labels[i] = i % 7 == 0 ? Value() : Value("L" + std::to_string(i % 100));
  }
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::move(x)));
  t.insert_or_assign("label", Array::from_values(std::move(labels)));
  parquet::ParquetWriteSettings s;
  s.codec = parquet::Codec::Zstd;
  s.row_group_size = 30000;
  s.page_size = 4096;
  const auto path = dir / "big.parquet";
  parquet::write_parquet_table(t, path, s);
  const ParquetDataFile f = read_parquet_file(path);
  ASSERT_EQ(f.n_samples(), 70000);
  EXPECT_EQ(f.get("x").at<double>(69999), 69999 * 0.5);
  EXPECT_TRUE(f.get("label").at<Value>(69993).is_absent());
  EXPECT_EQ(f.get("label").at<Value>(69999), Value("L99"));
}

// An integer array has no way to mark a missing cell, so the column turns into float64 with NaN in
// that place. Booleans have no such wider number type here: they become an object column whose
// missing cell stays absent and whose other cells remain booleans.
TEST_F(ParquetFiles, IntegerColumnWithANullBecomesFloat64WithOneNan) {
  OrderedMap<Array> t;
  t.insert_or_assign("n", Array::from_values({Value(1), Value(), Value(3)}));
  t.insert_or_assign("b", Array::from_values({Value(true), Value(), Value(false)}));
  const auto path = dir / "nulls.parquet";
  _write_parquet_table(t, path);
  const ParquetDataFile f = read_parquet_file(path);
  EXPECT_EQ(dtype_of(f, "n"), "float64");
  EXPECT_EQ(f.get("n").dtype().name(), "float64");
  EXPECT_TRUE(std::isnan(f.get("n").at<double>(1)));
  EXPECT_EQ(dtype_of(f, "b"), "object");
  EXPECT_TRUE(f.get("b").at<Value>(1).is_absent());
  EXPECT_EQ(f.get("b").at<Value>(2), Value(false));
  std::ostringstream out;
  print_file_summary(f, true, std::nullopt, out);
  // The summary sees the converted column, so the integers 1 and 3 print as 1.0 and 3.0 and the
  // null counts as one NaN.
  EXPECT_NE(out.str().find("    - n: shape=(3,), dtype=float64, min=1.0, max=3.0, nan=1\n"),
            std::string::npos)
      << out.str();
}

// The index rules, one file per case: columns, stored index field and its display name.
struct IndexCase {
  // Becomes the name of the generated test, so it must be unique and made of letters, digits and
  // underscores.
  const char* label;
  std::vector<std::string> columns;
  std::optional<std::string> index_name;
  // True stores times in the index field, false stores the integers 10 and 11. The reader's choice
  // depends on it, as an unnamed index of times is restored while an unnamed counter is dropped.
  bool time_index;
  // The variable names after reading, in order; a restored index comes first.
  std::vector<std::string> expected;
};

class ParquetIndexRules : public ParquetFiles, public ::testing::WithParamInterface<IndexCase> {};

TEST_P(ParquetIndexRules, RestoresOrDropsTheStoredIndex) {
  const IndexCase& c = GetParam();
  OrderedMap<Array> t;
  for (const auto& name : c.columns) {
    // A data column named "timestamp" gets 1 and 2 nanoseconds, while a time index holds 1 and 2
    // seconds, so the two can be told apart by value.
    t.insert_or_assign(name, name == "timestamp" ? datetimes({1, 2})
                                                 : Array::from_vector(std::vector<double>{1, 2}));
  }
  const std::string field = "__index_level_0__";
  t.insert_or_assign(field, c.time_index ? datetimes({1000000000, 2000000000})
                                         : Array::from_vector(std::vector<std::int64_t>{10, 11}));
  const auto path = dir / "indexed.parquet";
  write_with_metadata(path, t, index_metadata(c.columns, field, c.index_name));
  const ParquetDataFile f = read_parquet_file(path);
  EXPECT_EQ(f.variable_names, c.expected);
  // Listing the names has to apply the same index rules as reading the file, or a caller could ask
  // for a listed name that the reader does not know.
  EXPECT_EQ(list_parquet_variables(path), c.expected);
  // Looks at the values only where a time index was restored in front of the data columns. In the
  // case "timestamp_column_exists" the first name is the data column's own, so the check is passed
  // over.
  if (c.expected.front() != c.columns.front() && c.time_index) {
    EXPECT_EQ(f.variables.front().second.dtype().name(), "datetime64[ns]");
    EXPECT_EQ(f.variables.front().second.at<Datetime64>(1).ns, 2000000000);
  }
}

// An index keeps its own name if that is free. A time index that is unnamed, or whose name a
// column has taken, falls back to "timestamp": with a column "time", an index "time" gives
// {"timestamp", "time"}. It is dropped if "timestamp" is taken as well, and a counter is dropped
// if it is unnamed or its name is taken.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParquetIndexRules,
    ::testing::Values(
        IndexCase{"unnamed_time",
                  {"P-TPT", "T-TPT"},
                  std::nullopt,
                  true,
                  {"timestamp", "P-TPT", "T-TPT"}},
        IndexCase{"named_time", {"P-TPT", "T-TPT"}, "time", true, {"time", "P-TPT", "T-TPT"}},
        IndexCase{
            "timestamp_column_exists", {"timestamp", "x"}, std::nullopt, true, {"timestamp", "x"}},
        IndexCase{"named_counter", {"x"}, "row", false, {"row", "x"}},
        IndexCase{"unnamed_counter", {"x"}, std::nullopt, false, {"x"}},
        IndexCase{"name_taken_not_time", {"x"}, "x", false, {"x"}},
        IndexCase{"name_taken_time", {"time"}, "time", true, {"timestamp", "time"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(ParquetFiles, WriterIndexFlagStoresARowCounterThatReadsBackDropped) {
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{1, 2, 3}));
  const auto path = dir / "counter.parquet";
  _write_parquet_table(t, path, std::string("snappy"), true);
  // The raw table still shows the counter as a second stored column. Only read_parquet_file
  // applies the index rules, and it drops the counter for having no name.
  const auto table = _read_parquet_table(path);
  ASSERT_EQ(table.columns.size(), 2u);
  EXPECT_EQ(table.columns[1].name, "__index_level_0__");
  const auto meta = nlohmann::json::parse(*table.metadata("pandas"));
  EXPECT_EQ(meta["index_columns"], nlohmann::json::array({"__index_level_0__"}));
  EXPECT_EQ(read_parquet_file(path).variable_names, std::vector<std::string>{"x"});
}

TEST_F(ParquetFiles, RangeIndexAndMultiLevelIndex) {
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{1, 2, 3}));
  t.insert_or_assign("a", Array::from_vector(std::vector<std::int64_t>{1, 2, 3}));
  t.insert_or_assign("b", Array::from_vector(std::vector<std::int64_t>{4, 5, 6}));
  const auto range = dir / "range.parquet";
  // A range index is stored only as numbers in the metadata, with no column of its own. Start 5,
  // step 2 and an excluded stop of 11 give 5, 7 and 9, one for each of the three rows, so k[2] is
  // 9.
  write_with_metadata(
      range, t,
      R"({"index_columns": [{"kind": "range", "name": "k", "start": 5, "stop": 11, "step": 2}],
                          "columns": []})");
  const ParquetDataFile r = read_parquet_file(range);
  EXPECT_EQ(r.variable_names, (std::vector<std::string>{"k", "x", "a", "b"}));
  EXPECT_EQ(r.get("k").at<std::int64_t>(2), 9);
  const auto multi = dir / "multi.parquet";
  // With two index fields neither is restored: a and b both disappear from the variables, and x
  // alone remains.
  write_with_metadata(multi, t, R"({"index_columns": ["a", "b"], "columns": []})");
  EXPECT_EQ(read_parquet_file(multi).variable_names, std::vector<std::string>{"x"});
}

// The zone and the category exist only in the metadata; the columns themselves are written as
// plain times and texts. The reader reports them in the recorded type names, and the category
// cells still read as their texts.
TEST_F(ParquetFiles, ZoneAwareAndCategoricalColumnsFromTheMetadata) {
  OrderedMap<Array> t;
  t.insert_or_assign("t", datetimes({0, 1}));
  t.insert_or_assign("c", Array::from_values({Value("lo"), Value("hi")}));
  const auto path = dir / "typed.parquet";
  write_with_metadata(path, t, R"({"index_columns": [], "columns": [
      {"name": "t", "field_name": "t", "pandas_type": "datetimetz", "metadata": {"timezone": "Europe/Berlin"}},
      {"name": "c", "field_name": "c", "pandas_type": "categorical"}]})");
  const ParquetDataFile f = read_parquet_file(path);
  EXPECT_EQ(dtype_of(f, "t"), "datetime64[ns, Europe/Berlin]");
  EXPECT_EQ(dtype_of(f, "c"), "category");
  EXPECT_EQ(f.get("c").at<Value>(1), Value("hi"));
}

TEST_F(ParquetFiles, ColumnsSelectionRegistryAndFailures) {
  OrderedMap<Array> t;
  t.insert_or_assign("P-TPT", Array::from_vector(std::vector<double>{1, 2}));
  t.insert_or_assign("T-TPT", Array::from_vector(std::vector<double>{3, 4}));
  t.insert_or_assign("__index_level_0__", datetimes({1, 2}));
  const auto path = dir / "run1.parquet";
  write_with_metadata(path, t,
                      index_metadata({"P-TPT", "T-TPT"}, "__index_level_0__", std::nullopt));

  // A selection uses the names after the index rules, so "timestamp" works although the file
  // stores __index_level_0__. The result follows the order of the request, not of the file, and
  // n_columns counts the selected columns.
  const ParquetDataFile f = read_parquet_file(path, std::vector<std::string>{"T-TPT", "timestamp"});
  EXPECT_EQ(f.variable_names, (std::vector<std::string>{"T-TPT", "timestamp"}));
  EXPECT_EQ(f.meta.at("n_columns"), Value(2));
  // Reading also registers the columns under the file name without its extension, here "run1", and
  // the registry shares their storage.
  EXPECT_TRUE(get_data_vector("timestamp", "run1").shares_storage_with(f.get("timestamp")));

  // The message lists just the names that are missing, in the order requested, and offers the
  // names a caller may use, with the index already renamed.
  EXPECT_TRAVINE_ERROR(
      read_parquet_file(path, std::vector<std::string>{"zz", "T-TPT", "y"}), ErrorKind::MissingKey,
      "Requested columns not in file: ['zz', 'y']. Available: ['timestamp', 'P-TPT', 'T-TPT']");
  EXPECT_TRAVINE_ERROR(read_parquet_file(dir / "nope.parquet"), ErrorKind::FileNotFound,
                       "Path not found: " + (dir / "nope.parquet").string());
  EXPECT_TRAVINE_ERROR(read_parquet_file(dir.path()), ErrorKind::IsADirectory,
                       "Expected a Parquet file, got a directory: " + dir.path().string());
  kestrion_test::write_file(dir / "text.parquet", "hello, this is not parquet");
  // The successful read above has filled the registry, so it must be emptied for the last check to
  // say anything about the failed read.
  clear_data_vectors();
  EXPECT_TRAVINE_ERROR(read_parquet_file(dir / "text.parquet"), ErrorKind::InvalidValue,
                       "Not a Parquet file: " + (dir / "text.parquet").string() +
                           " (no PAR1 marks at its start and end)");
  EXPECT_TRUE(DATA_VECTORS.empty());  // a failed read registers nothing
}

TEST_F(ParquetFiles, LoadingAFolder) {
  std::filesystem::create_directories(dir / "sub");
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{1}));
  // All four files hold valid Parquet data, note.txt included, so whatever is left out below is
  // left out by its name or folder and not by its content.
  for (const char* name : {"b.parquet", "a.parquet", "sub/c.parquet", "note.txt"})
    _write_parquet_table(t, dir / name);
  const auto flat = load_parquet_files(dir.path());
  ASSERT_EQ(flat.size(), 2u);
  // The files come back sorted by name although b was written first. By default the subfolder is
  // not searched.
  EXPECT_EQ(flat[0].path.filename(), "a.parquet");
  EXPECT_EQ(_iter_parquet_paths(dir.path(), "*.parquet", true).size(), 3u);
  // The keys are still just a and b: listing sub/c.parquet in the line above reads and registers
  // nothing.
  EXPECT_EQ(DATA_VECTORS.keys(), (std::vector<std::string>{"a", "b"}));
  // A path to a single file is returned as it is, even though its name does not match *.parquet.
  EXPECT_EQ(_iter_parquet_paths(dir / "note.txt").size(), 1u);
  EXPECT_TRAVINE_ERROR(load_parquet_files(dir / "sub", "*.pq"), ErrorKind::FileNotFound,
                       "No Parquet files matching '*.pq' under " + (dir / "sub").string());
}

TEST_F(ParquetFiles, WriterRejectsWhatItCannotStore) {
  const auto path = dir / "bad.parquet";
  OrderedMap<Array> mixed;
  // Cells are counted from 0, so the number 2 that follows the text "a" is reported as cell 1.
  mixed.insert_or_assign("m", Array::from_values({Value("a"), Value(2)}));
  EXPECT_TRAVINE_ERROR(
      _write_parquet_table(mixed, path), ErrorKind::TypeError,
      "Cannot store column 'm' in Parquet: it mixes texts with other kinds of values (cell 1: 2)");
  OrderedMap<Array> complex;
  complex.insert_or_assign("z", Array::from_vector(std::vector<std::complex<double>>{{1, 2}}));
  EXPECT_TRAVINE_ERROR(_write_parquet_table(complex, path), ErrorKind::TypeError,
                       "Cannot store column 'z' in Parquet: it holds complex128 values");
  // A table that can be stored, so the next two failures come from the compression and engine
  // names alone.
  OrderedMap<Array> ok;
  ok.insert_or_assign("x", Array::from_vector(std::vector<double>{1}));
  EXPECT_TRAVINE_ERROR(
      _write_parquet_table(ok, path, std::string("lzo")), ErrorKind::InvalidValue,
      "Unsupported Parquet compression 'lzo'. Use one of ['snappy', 'gzip', 'zstd', 'lz4', "
      "'brotli', 'none']");
  EXPECT_TRAVINE_ERROR(_write_parquet_table(ok, path, std::nullopt, false, "other"),
                       ErrorKind::InvalidValue,
                       "Unsupported Parquet engine 'other'. Available: ['auto', 'travine']");
  _write_parquet_table(ok, path, std::nullopt);  // absent compression: uncompressed
  EXPECT_EQ(read_parquet_file(path, std::nullopt, std::nullopt, false).get("x").at<double>(0), 1.0);
}

// No rows still means a complete file: both columns keep their names and order, even the text
// column, which has no cell to show what kind of values it holds.
TEST_F(ParquetFiles, EmptyTableAndEmptyTextColumn) {
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{}));
  t.insert_or_assign("s", Array::from_values({}));
  const auto path = dir / "empty.parquet";
  _write_parquet_table(t, path);
  const ParquetDataFile f = read_parquet_file(path);
  EXPECT_EQ(f.n_samples(), 0);
  EXPECT_EQ(f.variable_names, (std::vector<std::string>{"x", "s"}));
}

}  // namespace
}  // namespace Travine
