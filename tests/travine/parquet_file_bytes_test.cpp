// The bytes of written Parquet files: the same table gives the same bytes in memory, in a file
// written by the codec and in an output written whole by the library, whatever the shape (many
// pages, many row groups, dictionaries, nulls, columns encoded side by side, compression on or
// off). The digests pin the bytes of each case, so a change in how they are assembled that moves
// one byte shows here.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "support/test_support.h"
#include "travine/core/value.h"
#include "travine/parquet/codec/parquet_table.h"
#include "travine/parquet/parquet_writer.h"

namespace Travine {
namespace {

using kestrion_test::read_file;
using kestrion_test::TempDir;

std::uint64_t fnv1a(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<std::uint8_t>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// Columns of every kind the writer stores, `rows` long, the same for the same seed: reals,
// integers (some narrower than the stored type), booleans, time stamps with missing ones and
// texts with missing cells from a small set of words (a dictionary).
OrderedMap<Array> mixed_table(std::size_t rows, unsigned seed) {
  std::mt19937_64 random(seed);
  std::vector<double> reals(rows);
  std::vector<std::int64_t> wide(rows);
  std::vector<std::int16_t> narrow(rows);
  std::vector<std::uint8_t> flags(rows);
  std::vector<Datetime64> times(rows);
  std::vector<Value> words(rows);
  static const char* const WORDS[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
  for (std::size_t i = 0; i < rows; ++i) {
    const std::uint64_t r = random();
    reals[i] = static_cast<double>(static_cast<std::int64_t>(r >> 11)) / 1024.0 - 4e12;
    wide[i] = static_cast<std::int64_t>(r);
    narrow[i] = static_cast<std::int16_t>(r >> 48);
    flags[i] = static_cast<std::uint8_t>(r & 1);
    times[i] = Datetime64{(r % 7 == 0) ? Datetime64::NAT : static_cast<std::int64_t>(i) * 1000};
    if (r % 5 != 0) words[i] = Value(std::string(WORDS[r % 5]));
  }
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::move(reals)));
  t.insert_or_assign("n", Array::from_vector(std::move(wide)));
  t.insert_or_assign("small", Array::from_vector(std::move(narrow)));
  t.insert_or_assign(
      "flag", Array::from_bool_bytes(std::move(flags), Shape{static_cast<std::int64_t>(rows)}));
  t.insert_or_assign("when", Array::from_vector(std::move(times)));
  t.insert_or_assign("word", Array::from_values(words));
  return t;
}

// Reals only, large enough (4.8 MB of values) for the columns to be encoded two at a time.
OrderedMap<Array> wide_real_table() {
  OrderedMap<Array> t;
  for (unsigned c = 0; c < 3; ++c)
    t.insert_or_assign("c" + std::to_string(c),
                       Array::from_vector(kestrion_test::random_samples(200'000, c + 1)));
  return t;
}

struct BytesCase {
  const char* name;
  OrderedMap<Array> (*table)();
  parquet::Codec codec;
  std::int64_t row_group_size;
  std::int64_t page_size;
  std::uint64_t digest;
};

const BytesCase CASES[] = {
    {"many small pages, snappy", [] { return mixed_table(20'000, 1); }, parquet::Codec::Snappy,
     std::int64_t{1} << 20, 4096, 15223433922439974693ull},
    {"many row groups, uncompressed", [] { return mixed_table(5'000, 2); },
     parquet::Codec::Uncompressed, 700, std::int64_t{1} << 20, 12502690162773914982ull},
    {"one row, zstd", [] { return mixed_table(1, 3); }, parquet::Codec::Zstd, std::int64_t{1} << 20,
     std::int64_t{1} << 20, 14600222332189919109ull},
    {"no rows, snappy", [] { return mixed_table(0, 4); }, parquet::Codec::Snappy,
     std::int64_t{1} << 20, std::int64_t{1} << 20, 7931339551783942816ull},
    {"side by side, snappy", wide_real_table, parquet::Codec::Snappy, std::int64_t{1} << 20,
     std::int64_t{1} << 20, 5007432515667315739ull},
    {"side by side in row groups, uncompressed", wide_real_table, parquet::Codec::Uncompressed,
     150'000, 300'000, 1401178284009198254ull},
    {"side by side, gzip", wide_real_table, parquet::Codec::Gzip, std::int64_t{1} << 20,
     std::int64_t{1} << 20, 1679689721927747737ull},
};

TEST(ParquetFileBytes, TheSameTableGivesTheSameBytesInMemoryAndInFiles) {
  TempDir dir;
  for (const BytesCase& c : CASES) {
    SCOPED_TRACE(c.name);
    const OrderedMap<Array> table = c.table();
    parquet::ParquetWriteSettings settings;
    settings.codec = c.codec;
    settings.row_group_size = c.row_group_size;
    settings.page_size = c.page_size;
    settings.key_value_metadata.emplace_back("origin", "test");
    const std::vector<std::uint8_t> image = parquet::write_parquet_bytes(table, settings);
    const std::string bytes(image.begin(), image.end());
    EXPECT_EQ(fnv1a(bytes), c.digest) << std::hex << fnv1a(bytes);

    const auto file = dir / "codec.parquet";
    parquet::write_parquet_table(table, file, settings);
    EXPECT_TRUE(read_file(file) == bytes);

    // Read back: every column as written.
    const parquet::ParquetTableData back =
        parquet::read_parquet_bytes(std::span(image.data(), image.size()), "mem");
    ASSERT_EQ(back.columns.size(), table.size());
    EXPECT_EQ(back.num_rows, table.front().second.size());
    if (table.contains("x") && back.num_rows > 0) {
      const Array& x = table.at("x");
      const Array& read = back.columns[0].column.values;
      ASSERT_EQ(read.size(), x.size());
      for (std::int64_t i = 0; i < x.size(); i += 997)
        EXPECT_EQ(read.at<double>(i), x.at<double>(i)) << "row " << i;
    }
  }
}

// A column repeating one value, given as that value viewed on every row, is written as the same
// column spelled out: the same pages, statistics and checksums, full pages and the ragged last.
TEST(ParquetFileBytes, AColumnRepeatingOneValueIsWrittenAsTheColumnSpelledOut) {
  constexpr std::int64_t ROWS = 140'001;
  const std::vector<std::pair<const char*, Array>> values = {
      {"float64", Array::scalar(-0.0)},
      {"float32", Array::scalar(2.5f)},
      {"int64", Array::scalar(std::int64_t{-7})},
      {"uint32", Array::scalar(std::uint32_t{4'000'000'000u})},
      {"bool", Array::from_bool_bytes({1}, Shape{})},
      {"nan", Array::scalar(std::nan(""))},
  };
  for (const auto& [name, value] : values) {
    for (const parquet::Codec codec : {parquet::Codec::Snappy, parquet::Codec::Uncompressed}) {
      SCOPED_TRACE(std::string(name) + (codec == parquet::Codec::Snappy ? " snappy" : " plain"));
      parquet::ParquetWriteSettings settings;
      settings.codec = codec;
      settings.page_size = 10'000;
      settings.row_group_size = 66'000;  // the first two groups are encoded two at a time
      const Array viewed = _repeated_column_view(value, ROWS);
      ASSERT_EQ(viewed.strides(), (std::vector<std::int64_t>{0}));
      OrderedMap<Array> repeated, spelled;
      repeated.insert_or_assign("v", viewed);
      spelled.insert_or_assign("v", viewed.contiguous());
      // A second column keeps the two-at-a-time encoding in play.
      const Array other = Array::from_vector(kestrion_test::random_samples(ROWS, 9));
      repeated.insert_or_assign("w", other);
      spelled.insert_or_assign("w", other);
      EXPECT_TRUE(parquet::write_parquet_bytes(repeated, settings) ==
                  parquet::write_parquet_bytes(spelled, settings));
    }
  }
}

// The library's own output (written whole, then linked into place) holds the codec's bytes.
TEST(ParquetFileBytes, AnOutputWrittenWholeHoldsTheCodecsBytes) {
  TempDir dir;
  const OrderedMap<Array> table = mixed_table(30'000, 5);
  _write_parquet_table(table, dir / "plain.parquet", std::string("snappy"), true, "auto");
  _write_parquet_output(table, dir / "whole.parquet", std::string("snappy"), true, "auto");
  const std::string plain = read_file(dir / "plain.parquet");
  EXPECT_GT(plain.size(), 100'000u);
  EXPECT_TRUE(read_file(dir / "whole.parquet") == plain);
  // Written again over itself: replaced by the same bytes.
  _write_parquet_output(table, dir / "whole.parquet", std::string("snappy"), true, "auto");
  EXPECT_TRUE(read_file(dir / "whole.parquet") == plain);
}

}  // namespace
}  // namespace Travine
