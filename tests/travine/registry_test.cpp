/*
 * Checks how named vectors are registered in the process-wide DATA_VECTORS, looked up with or
 * without a store key, replaced and cleared. Those tests share that global state, so their fixture
 * empties it around each one, and the order of registrations inside a test decides which lookup
 * rule applies. The remaining tests cover path resolution, the default store key and the console
 * pause, which need no registry.
 */
#include "travine/registry/data_vectors.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "travine/files/console.h"
#include "travine/files/paths.h"
#include "travine/table/parquet_data_file.h"

namespace Travine {
namespace {

class RegistryTest : public ::testing::Test {
 protected:
  // DATA_VECTORS outlives a test, so an entry left behind would turn the empty-registry check into
  // a different error.
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }

  static VectorMap vectors(std::initializer_list<const char*> names) {
    VectorMap m;
    for (const char* n : names) m.insert_or_assign(n, Array::scalar(1.0));
    return m;
  }
};

TEST_F(RegistryTest, LookupRulesAndMessages) {
  using K = ErrorKind;
  EXPECT_TRAVINE_ERROR(get_data_vector("signal"), K::StateError,
                       "No Parquet data in memory. Call read_parquet_file(...) first.");
  // With a single entry, a lookup needs no store key.
  register_data_vectors("first", vectors({"a", "b"}));
  EXPECT_EQ(get_data_vector("b").at<double>(0), 1.0);
  EXPECT_TRAVINE_ERROR(get_data_vector("c"), K::MissingKey,
                       "Variable 'c' not found. Available: ['a', 'b']");
  // A second entry makes a lookup without a key ambiguous, even for 'a', which only "first" holds.
  register_data_vectors("second", vectors({"x"}));
  EXPECT_TRAVINE_ERROR(
      get_data_vector("a"), K::StateError,
      "Multiple loads in DATA_VECTORS; pass a store key. Keys: ['first', 'second']");
  EXPECT_EQ(get_data_vector("x", "second").ndim(), 0);
  EXPECT_TRAVINE_ERROR(get_data_vector("x", "third"), K::MissingKey,
                       "Store key 'third' not found. Keys: ['first', 'second']");
  // A store key confines the search to its entry: 'a' is still registered under "first" but is not
  // found here.
  EXPECT_TRAVINE_ERROR(get_data_vector("a", "second"), K::MissingKey,
                       "Variable 'a' not found. Available: ['x']");
}

TEST_F(RegistryTest, ReplacingKeepsThePlaceAndClearingIgnoresUnknownKeys) {
  register_data_vectors("a", vectors({"1"}));
  register_data_vectors("b", vectors({"2"}));
  // Registering "a" again replaces its whole map, so "1" is gone, while the key stays ahead of
  // "b".
  register_data_vectors("a", vectors({"3"}));
  EXPECT_EQ(DATA_VECTORS.keys(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(DATA_VECTORS.at("a").keys(), std::vector<std::string>{"3"});
  clear_data_vectors("nope");
  EXPECT_EQ(DATA_VECTORS.size(), 2u);
  clear_data_vectors("a");
  EXPECT_EQ(DATA_VECTORS.keys(), std::vector<std::string>{"b"});
  clear_data_vectors();
  EXPECT_TRUE(DATA_VECTORS.empty());
}

TEST_F(RegistryTest, RecordSourceUsesTheRecord) {
  ParquetDataFile table;
  table.variables.insert_or_assign("v", Array::scalar(2.0));
  table.variable_names = {"v"};
  EXPECT_EQ(get_data_vector("v", table).at<double>(0), 2.0);
  EXPECT_TRAVINE_ERROR(get_data_vector("w", table), ErrorKind::MissingKey,
                       "Variable 'w' not found. Available: ['v']");
}

TEST(AsPath, NormalisesOrReportsNothingThere) {
  kestrion_test::TempDir dir;
  kestrion_test::write_file(dir / "f.sig", "");
  EXPECT_EQ(_as_path(dir.path() / "." / "f.sig"), dir.path() / "f.sig");
  // The link exists but its target is never created, so resolving it must fail.
  std::filesystem::create_symlink(dir / "gone", dir / "dangling");
  EXPECT_TRAVINE_ERROR(_as_path(dir / "dangling"), ErrorKind::FileNotFound,
                       "Path not found: " + (dir / "dangling").string());
  // Only the last extension is dropped, and an explicit key wins over the stem.
  EXPECT_EQ(_store_key("/a/b/rec.tar.sig", std::nullopt), "rec.tar");
  EXPECT_EQ(_store_key("/a/b/rec.sig", std::string("k")), "k");
}

TEST(Pause, PromptsAndConsumesOneLine) {
  std::istringstream in("first\nsecond\n");
  std::ostringstream out;
  pause(out, in);
  EXPECT_EQ(out.str(), "Press the <ENTER> key to continue...");
  std::string rest;
  std::getline(in, rest);
  EXPECT_EQ(rest, "second");
}

}  // namespace
}  // namespace Travine
