// The merges' outputs read by independent readers: the HDF5 merge in both layouts with h5py,
// the MAT merge with scipy.io.loadmat, the Parquet merge with DuckDB; compared by names, shapes,
// element types and values.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "support/outside_parquet_readers.h"
#include "support/test_support.h"
#include "travine/convert/folder_merges.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_writers.h"
#include "travine/parquet/parquet_writer.h"
#include "travine/raw/raw_signal_file.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
// An absolute path, so a different python3 found earlier on PATH, such as one in a virtual
// environment, is not used.
const char* const PYTHON = "/usr/bin/python3";

// Why `/usr/bin/python3 -c 'import {modules}'` fails, or nothing when it works.
std::optional<std::string> python_missing(const std::string& modules, const char* package) {
  // Tells a missing interpreter from a missing package, so the reason for skipping names what has
  // to be installed.
  if (!fs::exists(PYTHON)) return std::string(PYTHON) + " is not installed";
  int status = 0;
  // The list goes into an import statement as it is, so several modules are separated by commas,
  // as in "h5py, numpy".
  kestrion_test::run_command(std::string(PYTHON) + " -c 'import " + modules + "'", status);
  if (status != 0) return std::string(package) + " is not installed for " + PYTHON;
  return std::nullopt;
}

// What a reader script under the system Python prints for `file`, as JSON.
json python_dump(const fs::path& script, const fs::path& file) {
  // A failing script is recorded with EXPECT, since ASSERT cannot be used in a function that
  // returns a value. The caller then gets a null JSON value and must cope with it.
  int status = 0;
  const std::string out = kestrion_test::run_command(
      std::string(PYTHON) + " '" + script.string() + "' '" + file.string() + "'", status);
  EXPECT_EQ(status, 0) << script << " " << file;
  return status == 0 ? json::parse(out) : json();
}

// h5py's view of a file: each object by its path.
std::map<std::string, json> h5py_objects(const fs::path& file) {
  std::map<std::string, json> objects;
  const json dump = python_dump(HDF5_INTEROP_SCRIPT, file);
  // After a failed dump the map stays empty, so the callers' checks for a path fail instead of
  // reading a wrong value.
  if (dump.is_object()) {
    for (const json& o : dump["objects"]) objects[o["path"]] = o;
  }
  return objects;
}

// Each test gets its own folder, and the stream takes what the merges print, which is not
// examined.
class MergeInterop : public ::testing::Test {
 protected:
  // Two table files: one.h5 {a: int64 [1, 2], b: [0.5, 1.5]} and two.h5 {b: [2.5], c: ['z']}.
  fs::path write_hdf5_sources() {
    // The two tables share only column "b", so a merge has to fill gaps in both directions: "a" is
    // missing from the second and "c" from the first.
    const fs::path src = dir / "h5";
    fs::create_directories(src);
    ParquetDataFile one, two;
    one.path = src / "one.h5";
    one.variables.insert_or_assign("a", Array::from_vector(std::vector<std::int64_t>{1, 2}));
    one.variables.insert_or_assign("b", Array::from_vector(std::vector<double>{0.5, 1.5}));
    two.path = src / "two.h5";
    two.variables.insert_or_assign("b", Array::from_vector(std::vector<double>{2.5}));
    two.variables.insert_or_assign("c", Array::from_values({Value(std::string("z"))}));
    for (ParquetDataFile* t : {&one, &two}) {
      // The list of names is kept apart from the values, so it is filled from the keys to make
      // both agree.
      t->variable_names = t->variables.keys();
      write_parquet_to_hdf5(*t, t->path);
    }
    return src;
  }
  kestrion_test::TempDir dir;
  std::ostringstream out;
};

TEST_F(MergeInterop, H5pyReadsTheTableAndNestedMerges) {
  if (auto why = python_missing("h5py, numpy", "python3-h5py")) GTEST_SKIP() << *why;
  const fs::path src = write_hdf5_sources();
  // Two rows and one row make three. The integer column "a" has no value for the last row, so it
  // becomes float64 with NaN there, while the gaps in the text column become empty texts.
  const fs::path table =
      merge_hdf5_directory_to_hdf5(src, dir / "table.h5", "*.h5", false, std::nullopt, true, true,
                                   false, "gzip", 4, "table", out);
  std::map<std::string, json> o = h5py_objects(table);
  struct Column {
    const char* path;
    const char* dtype;
    json values;
  };
  for (const Column& c : std::vector<Column>{
           {"variables/source_name", "str", {"one.h5", "one.h5", "two.h5"}},
           {"variables/a", "float64", {1.0, 2.0, "NaN"}},
           {"variables/b", "float64", {0.5, 1.5, 2.5}},
           {"variables/c", "str", {"", "", "z"}},
       }) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(o.contains(c.path));
    EXPECT_EQ(o[c.path]["dtype"], c.dtype);
    EXPECT_EQ(o[c.path]["shape"], json({3}));
    EXPECT_EQ(o[c.path]["values"], c.values);
  }
  // The two source columns come first, then the data columns in the order in which they first
  // appear across the files.
  EXPECT_EQ(o["variable_names"]["values"], json({"source_name", "source_path", "a", "b", "c"}));

  // Nested: each source's datasets below files/{stem}, a second "one" as one_2.
  fs::create_directories(src / "again");
  // Added only after the table merge, and in a subfolder, so it is reached only by the recursive
  // search switched on below.
  fs::copy_file(src / "one.h5", src / "again" / "one.h5");
  const fs::path nested =
      merge_hdf5_directory_to_hdf5(src, dir / "nested.h5", "*.h5", true, std::nullopt, true, true,
                                   false, "gzip", 4, "nested", out);
  o = h5py_objects(nested);
  for (const char* stem : {"one", "one_2"}) {
    SCOPED_TRACE(stem);
    const std::string group = std::string("files/") + stem + "/variables/";
    ASSERT_TRUE(o.contains(group + "a"));
    // Nothing is stacked in this layout, so no gaps need filling and "a" keeps its int64 type,
    // unlike in the table.
    EXPECT_EQ(o[group + "a"]["dtype"], "int64");
    EXPECT_EQ(o[group + "a"]["values"], json({1, 2}));
    EXPECT_EQ(o[group + "b"]["values"], json({0.5, 1.5}));
  }
  EXPECT_EQ(o["files/two/variables/c"]["values"], json({"z"}));
}

TEST_F(MergeInterop, ScipyReadsTheMatMerge) {
  if (auto why = python_missing("numpy, scipy.io", "python3-scipy")) GTEST_SKIP() << *why;
  // Two recordings named "run" in different folders, each with its signal and rate.
  for (const char* sub : {"a", "b"}) {
    fs::create_directories(dir / "mats" / sub);
    // The stem "run" serves twice: it names the variable inside each file and then the struct for
    // that file in the merge.
    const fs::path sig = dir / "mats" / sub / "run.sig";
    const std::int16_t samples[] = {1, -2, 3};
    kestrion_test::write_file(sig,
                              std::string(reinterpret_cast<const char*>(samples), sizeof samples));
    write_raw_signal_to_mat(read_raw_signal_file(sig, 100.0, "int16", false),
                            dir / "mats" / sub / "run.mat");
  }
  // The sources lie in subfolders, so the search has to be recursive, while the output lies
  // outside the folder searched.
  const fs::path merged = merge_mat_directory_to_mat(dir / "mats", dir / "all.mat", "*.mat", true,
                                                     true, true, false, out);
  const json files = python_dump(fs::path(MAT_INTEROP_SCRIPTS) / "loadmat_dump.py", merged);
  ASSERT_EQ(files.size(), 1u);
  const json& m = files[0];
  EXPECT_EQ(m["names"],
            json({"run", "run_2", "n_files", "file_names", "source_paths", "source_directory"}));
  for (const char* name : {"run", "run_2"}) {
    SCOPED_TRACE(name);
    const json& run = m["variables"][name];
    ASSERT_EQ(run["kind"], "struct");
    // The outer "run" is the file's struct and the inner one its signal. The second struct is
    // renamed to run_2, but the signal inside it keeps its name, so the loop can use the same path
    // for both.
    EXPECT_EQ(run["fields"]["run"]["class"], "int16");
    EXPECT_EQ(run["fields"]["run"]["values"], json({1, -2, 3}));
    EXPECT_EQ(run["fields"]["fs"]["values"], json({100.0}));
  }
  EXPECT_EQ(m["variables"]["n_files"]["values"], json({2}));
}

TEST_F(MergeInterop, DuckDbReadsTheParquetMerge) {
  if (auto why = kestrion_test::outside_parquet_readers_missing()) GTEST_SKIP() << *why;
  const fs::path src = dir / "pq";
  fs::create_directories(src);
  // Same contents as the HDF5 sources, so the two merges can be compared by their results.
  OrderedMap<Array> one, two;
  one.insert_or_assign("a", Array::from_vector(std::vector<std::int64_t>{1, 2}));
  one.insert_or_assign("b", Array::from_vector(std::vector<double>{0.5, 1.5}));
  two.insert_or_assign("b", Array::from_vector(std::vector<double>{2.5}));
  two.insert_or_assign("c", Array::from_values({Value(std::string("z"))}));
  _write_parquet_table(one, src / "one.parquet", std::string("snappy"));
  _write_parquet_table(two, src / "two.parquet", std::string("snappy"));
  // Written into the source folder twice: the second run must not take in the first one's output.
  fs::path merged;
  for (int run = 0; run < 2; ++run) {
    // The output goes to the folder being searched and also matches *.parquet, so only the merge
    // itself can keep it out of the second run.
    merged = merge_parquet_directory_to_parquet(src, src, "*.parquet", false, std::nullopt, true,
                                                true, false, "auto", std::string("snappy"), out);
  }
  EXPECT_EQ(merged, src / "all_files_pq_parquet.parquet");
  const json d = kestrion_test::dump_parquet_with("duckdb_dump.mjs", merged);
  // "a" is DOUBLE although its source holds int64, because the row from the second file has no
  // value for it.
  EXPECT_EQ(d["columns"], json::parse(R"([{"name": "source_name", "type": "VARCHAR"},
      {"name": "source_path", "type": "VARCHAR"}, {"name": "a", "type": "DOUBLE"},
      {"name": "b", "type": "DOUBLE"}, {"name": "c", "type": "VARCHAR"}])"));
  // Taking in the first output would add its three rows to the three from the sources and give
  // six.
  ASSERT_EQ(d["rows"].size(), 3u);
  EXPECT_EQ(d["rows"][0]["source_name"], "one.parquet");
  EXPECT_EQ(d["rows"][2]["source_name"], "two.parquet");
  EXPECT_EQ(d["rows"][1]["a"], 2.0);
  EXPECT_EQ(d["rows"][2]["a"],
            "NaN");  // a real column's missing cell is NaN; a text column's is null
  EXPECT_EQ(d["rows"][2]["b"], 2.5);
  // Here a gap in a text column is null, where the HDF5 table has an empty text.
  EXPECT_EQ(d["rows"][0]["c"], nullptr);
  EXPECT_EQ(d["rows"][2]["c"], "z");
}

}  // namespace
}  // namespace Travine
