// The table reader of the variables layout, on h5py-written fixtures and on files written here
// through the C API.

#include <gtest/gtest.h>

#include <sstream>

#include "hdf5_test_files.h"
#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/hdf5/hdf5_paths.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

using kestrion_test::H5TestFile;
using kestrion_test::hdf5_fixture;
using kestrion_test::TempDir;

// The names in the order the table was written, in the text that list_form prints. The same text
// ends the missing-column message, so a change to its quoting or spacing affects both checks.
const char* const TABLE_NAMES = "['zeta', 'a/b', 'a:b', 'flag', 'text', 'timestamp']";

class Hdf5TableTest : public ::testing::Test {
 protected:
  // DATA_VECTORS is shared by the whole process and read_hdf5_file adds to it by default. Clearing
  // it on both sides of a test keeps the emptiness and key checks below independent of test order.
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
};

TEST_F(Hdf5TableTest, ReadsVariablesInTableOrderWithTheirEncodings) {
  const ParquetDataFile t = read_hdf5_file(hdf5_fixture("table.h5"));
  EXPECT_EQ(list_form(t.variable_names), TABLE_NAMES);
  EXPECT_EQ(t.variables.keys(), t.variable_names);
  // The two names differ in one character, so a value from each shows that neither was mistaken
  // for the other.
  EXPECT_EQ(t.get("a/b").at<std::int64_t>(2), 3);
  EXPECT_EQ(t.get("a:b").at<std::int64_t>(0), 4);
  EXPECT_EQ(t.get("flag").dtype().name(), "bool");
  const Array text = t.get("text");
  EXPECT_EQ(text.dtype().name(), "object");
  EXPECT_EQ(text.value_at(0), Value("x"));
  EXPECT_EQ(text.value_at(1), Value(""));  // a missing cell was written as the empty text
  const Array ts = t.get("timestamp");
  EXPECT_EQ(ts.dtype().name(), "datetime64[ns]");
  // The stored integers count nanoseconds since 1970, so this cell is 1.5 seconds after the epoch,
  // and the missing one keeps the NAT marker.
  EXPECT_EQ(ts.at<Datetime64>(1).ns, 1'500'000'000);
  EXPECT_EQ(ts.at<Datetime64>(2).ns, Datetime64::NAT);

  // Compared as a list, so the order of the entries is checked along with their names.
  EXPECT_EQ(t.meta.keys(), (std::vector<std::string>{"n_rows", "n_columns", "dtypes",
                                                     "source_format", "description", "source_path",
                                                     "source_name", "n_samples", "n_variables"}));
  EXPECT_EQ(t.meta.at("n_rows"), Value(3));
  EXPECT_EQ(t.meta.at("n_columns"), Value(6));
  EXPECT_EQ(map_form(t.meta.at("dtypes").as_map()),
            "{'zeta': 'float64', 'a/b': 'int64', 'a:b': 'int64', 'flag': 'bool', 'text': 'object', "
            "'timestamp': 'datetime64[ns]'}");
  EXPECT_EQ(t.meta.at("source_format"), Value("parquet"));
  EXPECT_EQ(t.meta.at("description"), Value("Data vectors converted from Apache Parquet"));
  EXPECT_EQ(t.meta.at("n_samples"), Value(3));

  // With no name given, the registry entry is called after the file name without its extension.
  ASSERT_TRUE(DATA_VECTORS.contains("table"));
  EXPECT_EQ(DATA_VECTORS.at("table").keys(), t.variable_names);
  // The registered vector and the returned one use the same storage, so registering a large file
  // does not double its memory.
  EXPECT_TRUE(DATA_VECTORS.at("table").at("zeta").shares_storage_with(t.get("zeta")));
}

TEST_F(Hdf5TableTest, WithoutVariableNamesTheMembersComeInNameOrder) {
  const auto path = hdf5_fixture("table_no_names.hdf5");
  // Plain character order: '/' sorts before ':', so "a/b" precedes "a:b", and "zeta", first in the
  // table, comes last.
  const std::vector<std::string> expected = {"a/b", "a:b", "flag", "text", "timestamp", "zeta"};
  EXPECT_EQ(list_hdf5_variables(path), expected);
  // The final false turns registration off, which the empty registry on the next line confirms.
  EXPECT_EQ(read_hdf5_file(path, std::nullopt, std::nullopt, false).variable_names, expected);
  EXPECT_TRUE(DATA_VECTORS.empty());
}

TEST_F(Hdf5TableTest, ColumnsInRequestOrderAndMissingColumns) {
  const auto path = hdf5_fixture("table.h5");
  // The third argument replaces the file-based registry key, so the entry appears under "sel" and
  // not "table".
  const ParquetDataFile t = read_hdf5_file(path, std::vector<std::string>{"text", "a/b"}, "sel");
  EXPECT_EQ(t.variable_names, (std::vector<std::string>{"text", "a/b"}));
  EXPECT_EQ(t.meta.at("n_columns"), Value(2));
  EXPECT_EQ(DATA_VECTORS.keys(), std::vector<std::string>{"sel"});
  // The message lists just the absent names, in request order, and leaves out "zeta", which
  // exists. "a_b" is the dataset name the table writer gives "a/b", and it is not accepted in
  // place of the original name.
  EXPECT_TRAVINE_ERROR(
      read_hdf5_file(path, std::vector<std::string>{"nope", "zeta", "a_b"}), ErrorKind::MissingKey,
      std::string("Requested columns not in HDF5 file: ['nope', 'a_b']. Available: ") +
          TABLE_NAMES);
}

TEST_F(Hdf5TableTest, FilesOutsideTheLayout) {
  const std::string message =
      "Unrecognized HDF5 layout: missing /variables group (expected a file written by "
      "write_parquet_to_hdf5 / "
      "parquet_to_hdf5).";
  EXPECT_TRAVINE_ERROR(read_hdf5_file(hdf5_fixture("other_layout.h5")), ErrorKind::InvalidValue,
                       message);
  EXPECT_TRAVINE_ERROR(list_hdf5_variables(hdf5_fixture("other_layout.h5")),
                       ErrorKind::InvalidValue, message);

  // "variable_names" alone is enough to list the variables, not to read them.
  const auto names_only = dir / "names_only.h5";
  {
    // The inner braces matter: the destructor closes the file, and the reads below need it
    // complete on disk.
    H5TestFile f(names_only);
    f.texts("variable_names", {"a", "b"});
  }
  EXPECT_EQ(list_hdf5_variables(names_only), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRAVINE_ERROR(read_hdf5_file(names_only), ErrorKind::InvalidValue, message);
}

TEST_F(Hdf5TableTest, HandWrittenLayoutEdgeCases) {
  const auto path = dir / "hand.h5";
  {
    H5TestFile f(path);
    // The group has to exist first, because the datasets are created with default link properties,
    // which do not make missing parent groups.
    f.group("variables");
    f.int64s("variables/first", {1, 2});
    f.text_attr("variables/first", "original_name", "same");
    f.int64s("variables/second", {3, 4});
    f.text_attr("variables/second", "original_name", "same");
    // With no original_name attribute, the variable goes by its member name.
    f.int64s("variables/plain", {5});
    f.int64s("variables/stamps", {7, 8});
    // The units text alone, with no kind attribute, is enough for these integers to be read as
    // datetime64[ns].
    f.text_attr("variables/stamps", "units", "ns since 1970-01-01");
    f.group("variables/s");
    f.text_attr("variables/s", "kind", "struct");
    // "ghost" has no member under /variables, so a read of all the listed names must fail.
    f.texts("variable_names", {"plain", "same", "stamps", "ghost"});
  }
  // The later member with a repeated original name wins, in the first one's place.
  EXPECT_TRAVINE_ERROR(
      read_hdf5_file(path), ErrorKind::MissingKey,
      "Variable 'ghost' is listed in variable_names but has no dataset under /variables");
  // The failed read registered nothing, not even the variables listed before "ghost".
  EXPECT_TRUE(DATA_VECTORS.empty());
  // Naming the columns leaves "ghost" out, so the same file now reads. "plain" has one value and
  // the others two, so unequal lengths are accepted.
  const ParquetDataFile t =
      read_hdf5_file(path, std::vector<std::string>{"same", "stamps", "plain"});
  // The value 3 comes from variables/second; variables/first would have given 1.
  EXPECT_EQ(t.get("same").at<std::int64_t>(0), 3);
  EXPECT_EQ(t.get("stamps").dtype().name(), "datetime64[ns]");
  // This file carries no root attributes, so the format falls back to "hdf5" and meta has four
  // entries, against nine for table.h5.
  EXPECT_EQ(t.meta.at("source_format"), Value("hdf5"));
  EXPECT_EQ(t.meta.keys().size(), 4u);
  // A struct member is a group, and it raises an error only when it is asked for; the read above
  // passed over it.
  EXPECT_TRAVINE_ERROR(read_hdf5_file(path, std::vector<std::string>{"s"}), ErrorKind::TypeError,
                       "Cannot read '/variables/s' as a vector: it is not a dataset");
}

TEST_F(Hdf5TableTest, FolderLoadsFindH5AndHdf5Files) {
  const auto folder = dir / "in";
  std::filesystem::create_directories(folder / "sub");
  // Each copy, notes.txt included, holds real HDF5 content, so the selection below can depend only
  // on names.
  for (const char* name : {"b.h5", "a.hdf5", "sub/c.h5", "notes.txt"}) {
    std::filesystem::copy_file(hdf5_fixture("table.h5"), folder / name);
  }
  // Gives paths relative to the folder of the first one. An empty list is fine, since front() is
  // reached only inside the loop.
  const auto names = [](const std::vector<std::filesystem::path>& paths) {
    std::vector<std::string> out;
    for (const auto& p : paths)
      out.push_back(p.lexically_relative(paths.front().parent_path()).string());
    return out;
  };
  EXPECT_EQ(names(_iter_hdf5_paths(folder)), (std::vector<std::string>{"a.hdf5", "b.h5"}));
  // "*.h5" also takes in .hdf5 files: the three are a.hdf5, b.h5 and sub/c.h5. The reverse does
  // not hold, as "*.hdf5" on the next line finds a.hdf5 alone.
  EXPECT_EQ(_iter_hdf5_paths(folder, "*.h5", true).size(), 3u);
  EXPECT_EQ(names(_iter_hdf5_paths(folder, "*.hdf5")), std::vector<std::string>{"a.hdf5"});
  EXPECT_EQ(names(_iter_hdf5_paths(folder, "b*")), std::vector<std::string>{"b.h5"});
  // A path to a single file comes back as the only result.
  EXPECT_EQ(_iter_hdf5_paths(folder / "b.h5"), std::vector<std::filesystem::path>{folder / "b.h5"});

  // Without recursion sub/c.h5 is left out, so two files load, each registered under its name
  // without the extension.
  const auto loaded = load_hdf5_files(folder, "*.h5", false, std::vector<std::string>{"zeta"});
  ASSERT_EQ(loaded.size(), 2u);
  EXPECT_EQ(DATA_VECTORS.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRAVINE_ERROR(load_hdf5_files(folder, "*.nc"), ErrorKind::FileNotFound,
                       "No HDF5 files matching '*.nc' under " + folder.string());
}

}  // namespace
}  // namespace Travine
