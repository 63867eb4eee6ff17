// The generic HDF5 reader: visiting, selection, lookup, registration and the printed summary.

#include <gtest/gtest.h>

#include <sstream>

#include "hdf5_test_files.h"
#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

using kestrion_test::hdf5_fixture;

// Checks how a small file with two datasets of the same leaf name is walked, selected, looked up,
// registered and printed. A read returns the contents and by default also puts the values into the
// global DATA_VECTORS registry; lookup and summary then take either those contents or a path. The
// leaf x, found under both g1 and g2, drives the ambiguity cases. The registry outlives a single
// test, so the fixture clears it before and after each one.
class Hdf5QuantitiesTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  const std::filesystem::path structure = hdf5_fixture("structure.h5");
  // The list as error messages print it, in visiting order, so that the failure tests can compare
  // whole messages.
  const std::string all_paths = "['a_top', 'g1/deeper/z', 'g1/x', 'g1/y', 'g2/x']";
};

TEST_F(Hdf5QuantitiesTest, VisitsDepthFirstInNameOrderAndRecordsAttributes) {
  const Hdf5Contents c = read_hdf5_quantities(structure);
  EXPECT_EQ(c.groups, (std::vector<std::string>{"g1", "g1/deeper", "g2"}));
  EXPECT_EQ(c.dataset_names(),
            (std::vector<std::string>{"a_top", "g1/deeper/z", "g1/x", "g1/y", "g2/x"}));
  // The root's attributes sit under the empty key, so the map has 1 root + 3 groups + 5 datasets =
  // 9 keys, while n_groups leaves the root out and stays 3.
  EXPECT_EQ(c.attributes.keys(),
            (std::vector<std::string>{"", "a_top", "g1", "g1/deeper", "g1/deeper/z", "g1/x", "g1/y",
                                      "g2", "g2/x"}));
  EXPECT_EQ(c.meta.keys(),
            (std::vector<std::string>{"n_groups", "n_datasets", "n_loaded", "root_attributes"}));
  EXPECT_EQ(c.meta.at("n_groups"), Value(3));
  EXPECT_EQ(c.meta.at("n_datasets"), Value(5));
  EXPECT_EQ(c.meta.at("n_loaded"), Value(5));
  EXPECT_EQ(c.attributes.at("g2/x").at("note"), Value("second x"));
}

// The third argument, false, keeps the read out of the registry; lookup works on the returned
// contents alone.
TEST_F(Hdf5QuantitiesTest, GetByPathLeadingSlashOrUniqueLeaf) {
  const Hdf5Contents c = read_hdf5_quantities(structure, std::nullopt, false);
  EXPECT_EQ(c.get("g1/x").as_array().dtype().name(), "float64");
  EXPECT_EQ(c.get("/g1/x").as_array().dtype().name(), "float64");
  // Repeated leading slashes are dropped as well as a single one.
  EXPECT_EQ(c.get("//g2/x").as_array().dtype().name(), "int32");
  EXPECT_EQ(c.get("y").as_array().dtype().name(), "uint16");
  // An ambiguous leaf fails with the same message as an unknown name, so the caller has to give a
  // full path.
  EXPECT_TRAVINE_ERROR(c.get("x"), ErrorKind::MissingKey,
                       "Quantity 'x' not found. Available paths: " + all_paths);
  EXPECT_TRAVINE_ERROR(get_hdf5_quantity("nothing", c), ErrorKind::MissingKey,
                       "Quantity 'nothing' not found. Available paths: " + all_paths);
  // Leaves that occur twice are left out, here x; the others map to their full path in visiting
  // order.
  const OrderedMap<std::string> leaves = c.leaf_names();
  EXPECT_EQ(leaves.keys(), (std::vector<std::string>{"a_top", "z", "y"}));
  EXPECT_EQ(leaves.at("z"), "g1/deeper/z");
}

// The result follows the order of the request, not of the file: g2/x comes before g1/deeper/z.
// "/g2/x" and "g2/x" name one dataset, so three requests load two.
TEST_F(Hdf5QuantitiesTest, SelectionByPathOrUniqueLeafAndItsFailures) {
  const Hdf5Contents c =
      read_hdf5_quantities(structure, std::vector<std::string>{"/g2/x", "z", "g2/x"}, false);
  EXPECT_EQ(c.dataset_names(), (std::vector<std::string>{"g2/x", "g1/deeper/z"}));
  EXPECT_EQ(c.meta.at("n_loaded"), Value(2));
  // The dataset count still describes the whole file when only a part of it is selected.
  EXPECT_EQ(c.meta.at("n_datasets"), Value(5));
  EXPECT_TRAVINE_ERROR(
      read_hdf5_quantities(structure, std::vector<std::string>{"x"}), ErrorKind::MissingKey,
      "Requested quantities not found or ambiguous: ['x']. Available paths: " + all_paths);
  // Names that resolve, such as y, are left out of the message, and the failing ones appear as the
  // caller spelled them. A group is no quantity, so g1 fails too.
  EXPECT_TRAVINE_ERROR(
      read_hdf5_quantities(structure, std::vector<std::string>{"/nope", "y", "g1"}),
      ErrorKind::MissingKey,
      "Requested quantities not found or ambiguous: ['/nope', 'g1']. Available paths: " +
          all_paths);
  // The two failing reads left registration at its default, so this shows that a refused selection
  // registers nothing.
  EXPECT_TRUE(DATA_VECTORS.empty());
  const Value z = get_hdf5_quantity("/g1/deeper/z", structure);
  EXPECT_EQ(element_form(z.as_array(), 0), "1.5");
}

TEST_F(Hdf5QuantitiesTest, RegistersByUniqueLeafElseByPathAndNothingWithoutValues) {
  read_hdf5_quantities(structure);
  const VectorMap& v = DATA_VECTORS.at("structure");
  // Both x datasets keep their full path as key, since the short name would make one replace the
  // other.
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"a_top", "z", "g1/x", "y", "g2/x"}));
  EXPECT_EQ(get_data_vector("y", "structure").at<std::uint16_t>(1), 20);
  // A scalar dataset is registered as an array without dimensions.
  EXPECT_EQ(get_data_vector("z", "structure").ndim(), 0);

  // Emptied first, so that the next check can tell that the read without values adds nothing
  // although registration is on.
  clear_data_vectors();
  const Hdf5Contents lazy = read_hdf5_quantities(structure, std::nullopt, true, "k", false);
  EXPECT_TRUE(DATA_VECTORS.empty());
  for (const auto& [name, value] : lazy.quantities) EXPECT_TRUE(value.is_absent()) << name;
  // Uniqueness is judged among the loaded datasets: with g1/x alone selected, its key is x, not
  // g1/x.
  read_hdf5_quantities(structure, std::vector<std::string>{"g1/x"}, true, "mine");
  EXPECT_EQ(DATA_VECTORS.keys(), std::vector<std::string>{"mine"});
  EXPECT_EQ(DATA_VECTORS.at("mine").keys(), std::vector<std::string>{"x"});
}

// The whole text is compared, so spacing and line order count. Scalars print type and value,
// arrays shape and dtype, and an attrs line follows a dataset that has attributes.
TEST_F(Hdf5QuantitiesTest, SummaryWithAttributes) {
  std::ostringstream out;
  print_hdf5_quantities(structure, std::nullopt, true, out);
  EXPECT_EQ(out.str(), "HDF5 file : " + path_form(structure) +
                           "\n"
                           "  groups     : 3\n"
                           "  quantities : 5\n"
                           "  root attrs : ['fixed', 'flag', 'gains', 'labels', 'ratio', 'shape', "
                           "'title', 'version']\n"
                           "  quantities :\n"
                           "    - a_top: shape=(2,), dtype=object\n"
                           "    - g1/deeper/z: type=float32, value=1.5\n"
                           "    - g1/x: shape=(3,), dtype=float64\n"
                           "    - g1/y: shape=(2,), dtype=uint16\n"
                           "    - g2/x: shape=(2,), dtype=int32\n"
                           "        attrs: {'note': 'second x', 'shape': array([2])}\n");
}

TEST_F(Hdf5QuantitiesTest, SummaryLimitsAndFilesWithoutRootAttributes) {
  std::ostringstream limited;
  // With a limit of 2, the first two of five quantities are printed and the rest become "(3
  // more)".
  print_hdf5_quantities(read_hdf5_quantities(structure, std::nullopt, false), 2, false, limited);
  EXPECT_NE(limited.str().find("    - g1/deeper/z: type=float32, value=1.5\n    ... (3 more)\n"),
            std::string::npos)
      << limited.str();

  const auto plain = hdf5_fixture("no_root_attrs.h5");
  std::ostringstream out;
  print_hdf5_quantities(plain, std::nullopt, true, out);
  // Attributes are asked for here too, yet the root attrs line is dropped when there are none.
  EXPECT_EQ(out.str(), "HDF5 file : " + path_form(plain) +
                           "\n"
                           "  groups     : 0\n"
                           "  quantities : 1\n"
                           "  quantities :\n"
                           "    - signal: shape=(2,), dtype=float64\n");

  std::ostringstream lazy;
  print_hdf5_quantities(read_hdf5_quantities(plain, std::nullopt, false, std::nullopt, false),
                        std::nullopt, false, lazy);
  // A quantity whose value was not read prints as none rather than failing.
  EXPECT_NE(lazy.str().find("    - signal: type=none, value=None\n"), std::string::npos)
      << lazy.str();
}

// Entries come in visiting order, so index 1 is g1/deeper/z, a scalar with an empty shape, and
// index 4 is g2/x.
TEST_F(Hdf5QuantitiesTest, ListsPathsOrInformationWithoutReadingValues) {
  EXPECT_EQ(list_hdf5_quantities(structure),
            (std::vector<std::string>{"a_top", "g1/deeper/z", "g1/x", "g1/y", "g2/x"}));
  const auto info = list_hdf5_quantities_info(structure);
  ASSERT_EQ(info.size(), 5u);
  EXPECT_EQ(info[0].dtype, "object");
  EXPECT_EQ(info[1].shape, Shape{});
  EXPECT_EQ(info[1].dtype, "float32");
  EXPECT_EQ(info[4].path, "g2/x");
  EXPECT_EQ(info[4].shape, Shape{2});
  EXPECT_EQ(info[4].attrs.keys(), (std::vector<std::string>{"note", "shape"}));
}

}  // namespace
}  // namespace Travine
