/*
 * Compares an insertion-ordered map from text keys to values with plain vectors of the keys
 * expected. The parameterized tests fill a map with as many entries as their parameter says, then
 * check lookups, iteration order and erasing against those vectors. One further test covers keys
 * with unusual bytes and the error for a key that is not there.
 */
#include "travine/core/ordered_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace Travine {
namespace {

std::string key(int i) { return "k" + std::to_string(i); }

std::vector<std::string> keys_of(const OrderedMap<int>& map) {
  std::vector<std::string> out;
  for (const auto& [k, v] : map) out.push_back(k);
  return out;
}

// Sizes on both sides of the few entries a map keeps without an index, and well beyond.
class OrderedMapSizes : public ::testing::TestWithParam<int> {};

TEST_P(OrderedMapSizes, FindsEveryKeyInInsertionOrderAndNoOther) {
  const int n = GetParam();
  OrderedMap<int> map;
  // Inserts from the highest number down: n = 3 gives k2, k1, k0. A map that sorted its keys would
  // fail the order checks below.
  for (int i = n; i-- > 0;) map.insert_or_assign(key(i), i);
  ASSERT_EQ(map.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    ASSERT_NE(map.find(key(i)), nullptr) << key(i);
    EXPECT_EQ(*map.find(key(i)), i);
    // "k1x" extends a stored key by one character, so a match on the prefix alone would show.
    EXPECT_FALSE(map.contains(key(i) + "x"));
  }
  EXPECT_EQ(map.find("absent"), nullptr);
  std::vector<std::string> expected;
  for (int i = n; i-- > 0;) expected.push_back(key(i));
  EXPECT_EQ(keys_of(map), expected);
  EXPECT_EQ(map.keys(), expected);
}

TEST_P(OrderedMapSizes, AssigningKeepsThePlaceAndErasingClosesTheGap) {
  const int n = GetParam();
  OrderedMap<int> map;
  // Reserves room for only half the entries, so the inserts must also work past the reservation.
  map.reserve(static_cast<std::size_t>(n) / 2);
  for (int i = 0; i < n; ++i) map.insert_or_assign(key(i), i);
  for (int i = 0; i < n; i += 3) map.insert_or_assign(key(i), -i);
  std::vector<std::string> expected;
  for (int i = 0; i < n; ++i) expected.push_back(key(i));
  EXPECT_EQ(keys_of(map), expected);
  // Erase every other entry from the front, so that the map passes back below the size that
  // keeps an index.
  for (int i = 0; i < n; i += 2) EXPECT_TRUE(map.erase(key(i)));
  // False at every size: with n = 0 the key was never there, otherwise the loop above has erased
  // it.
  EXPECT_FALSE(map.erase(key(0)));
  expected.clear();
  for (int i = 1; i < n; i += 2) expected.push_back(key(i));
  EXPECT_EQ(keys_of(map), expected);
  for (int i = 0; i < n; ++i) {
    const int* v = map.find(key(i));
    if (i % 2 == 0) {
      EXPECT_EQ(v, nullptr) << key(i);
    } else {
      ASSERT_NE(v, nullptr) << key(i);
      // Key 3 was overwritten with -3 and key 1 kept its 1, so a lookup that slipped to a
      // neighbour after erasing would show.
      EXPECT_EQ(*v, i % 3 == 0 ? -i : i);
    }
  }
  // Entries added after erasing are found and come last.
  map.insert_or_assign("late", 7);
  EXPECT_EQ(map.at("late"), 7);
  EXPECT_EQ(keys_of(map).back(), "late");
  const OrderedMap<int> copy = map;
  EXPECT_EQ(copy, map);
  EXPECT_EQ(copy.at("late"), 7);
  map.clear();
  EXPECT_TRUE(map.empty());
  EXPECT_EQ(map.find("late"), nullptr);
  map.insert_or_assign(key(1), 1);
  EXPECT_EQ(map.at(key(1)), 1);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OrderedMapSizes, ::testing::Values(0, 1, 8, 9, 17, 1000, 5000));

TEST(OrderedMap, KeysAreTextsOfAnyBytes) {
  OrderedMap<int> map;
  // The explicit length 3 keeps the zero byte, where a plain literal would end. The second and
  // third texts differ only after it.
  const std::vector<std::string> keys = {
      "", std::string("a\0b", 3), std::string("a\0c", 3), "a", "\xff\xfe", std::string(300, 'x')};
  // The round's digit makes 18 distinct keys of the 6 texts; the empty text becomes "0", "1" and
  // "2".
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      map.insert_or_assign(keys[i] + std::to_string(round), static_cast<int>(i));
  }
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(map.at(keys[i] + std::to_string(round)), static_cast<int>(i));
  }
  EXPECT_TRAVINE_ERROR(map.at("missing"), ErrorKind::MissingKey, "'missing'");
}

}  // namespace
}  // namespace Travine
