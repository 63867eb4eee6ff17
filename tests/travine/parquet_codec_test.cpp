// The layers under the Parquet reader: run-length levels, compression codecs, and hostile files
// built page by page (lying sizes and offsets, bad indices, deep schemas, damaged bytes).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>

#include "support/test_support.h"
#include "travine/core/errors.h"
#include "travine/core/value.h"
#include "travine/parquet/codec/compression.h"
#include "travine/parquet/codec/encodings.h"
#include "travine/parquet/codec/parquet_metadata.h"
#include "travine/parquet/codec/parquet_table.h"

namespace Travine::parquet {
namespace {

TEST(ParquetRle, HybridRoundTripForEveryWidth) {
  std::mt19937 rng(7);
  for (int bw = 0; bw <= 32; ++bw) {
    SCOPED_TRACE(bw);
    std::vector<std::uint32_t> values;
    const std::uint64_t mask = bw == 32 ? 0xffffffffu : (std::uint64_t{1} << bw) - 1;
    // Runs, short literals and a ragged tail.
    for (int i = 0; i < 1000; ++i) {
      const std::uint32_t v = static_cast<std::uint32_t>(rng() & mask);
      const int repeat = i % 5 == 0 ? 20 : 1;
      for (int k = 0; k < repeat; ++k) values.push_back(v);
    }
    values.push_back(static_cast<std::uint32_t>(mask));
    std::vector<std::uint8_t> bytes;
    encode_rle_bitpacked(values, bw, bytes);
    RleBitPackedDecoder dec(bytes, bw);
    std::vector<std::uint32_t> back(values.size());
    dec.decode(back.data(), back.size());
    EXPECT_EQ(back, values);
    // Asking for more than the data holds is an error, not a read past the end.
    RleBitPackedDecoder again(bytes, bw);
    std::vector<std::uint32_t> more(values.size() + 9);
    if (bw > 0) {
      EXPECT_THROW(again.decode(more.data(), more.size()), CorruptDataError);
    }
  }
}

TEST(ParquetRle, ABitPackedRunClaimingMoreGroupsThanItsBytesIsAnError) {
  // Three groups of 8 two-bit values need 6 bytes; 2 are present.
  const std::vector<std::uint8_t> bytes = {(3 << 1) | 1, 0xff, 0xff};
  RleBitPackedDecoder dec(bytes, 2);
  std::vector<std::uint32_t> out(8);
  try {
    dec.decode(out.data(), out.size());
    FAIL() << "decoded values the run's bytes do not hold";
  } catch (const CorruptDataError& e) {
    EXPECT_EQ(e.detail(), "bit-packed run of 3 groups of 8 values needs 6 bytes, the data holds 2");
  }
}

TEST(ParquetCodecs, RoundTripAndExactSizes) {
  std::vector<std::uint8_t> data(5000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) % 13);
  for (Codec codec : {Codec::Uncompressed, Codec::Snappy, Codec::Gzip, Codec::Zstd, Codec::Lz4Raw,
                      Codec::Lz4, Codec::Brotli}) {
    SCOPED_TRACE(codec_name(codec));
    const Compressor* c = compressor_for(codec);
    ASSERT_NE(c, nullptr);
    const auto packed = c->compress(data);
    std::vector<std::uint8_t> out(data.size());
    c->decompress(packed, out);
    EXPECT_EQ(out, data);
    // A page stating fewer or more bytes than its data holds is rejected.
    std::vector<std::uint8_t> small(data.size() - 1), large(data.size() + 1);
    EXPECT_THROW(c->decompress(packed, small), CorruptDataError);
    EXPECT_THROW(c->decompress(packed, large), CorruptDataError);
    // Damaged data fails cleanly.
    auto broken = packed;
    broken.resize(broken.size() / 2);
    EXPECT_THROW(c->decompress(broken, out), CorruptDataError);
  }
  EXPECT_EQ(compressor_for(Codec::Lzo), nullptr);
}

TEST(ParquetCodecs, GzipMembersOneAfterAnother) {
  const Compressor* gz = compressor_for(Codec::Gzip);
  std::vector<std::uint8_t> a(100, 'a'), b(50, 'b');
  auto packed = gz->compress(a);
  const auto second = gz->compress(b);
  packed.insert(packed.end(), second.begin(), second.end());
  std::vector<std::uint8_t> out(150);
  gz->decompress(packed, out);
  EXPECT_EQ(out[99], 'a');
  EXPECT_EQ(out[100], 'b');
}

// Columns of a matrix are strided views; the writer copies them into contiguous storage that
// must outlive the planning of the column.
TEST(ParquetCodecs, StridedColumnsAreWrittenWithTheirOwnValues) {
  std::vector<double> reals(3000);
  std::vector<std::int64_t> ints(3000);
  for (std::size_t i = 0; i < reals.size(); ++i) {
    reals[i] = static_cast<double>(i) + 0.5;
    ints[i] = static_cast<std::int64_t>(i);
  }
  const Array rm = Array::from_vector(std::move(reals), Shape{1000, 3});
  const Array im = Array::from_vector(std::move(ints), Shape{1000, 3});
  OrderedMap<Array> table;
  table.insert_or_assign("r", rm.take(1, 2));
  table.insert_or_assign("i", im.take(1, 1));
  const auto bytes = write_parquet_bytes(table, ParquetWriteSettings{});
  const ParquetTableData back = read_parquet_bytes(bytes, "strided");
  ASSERT_EQ(back.columns.size(), 2u);
  for (std::int64_t k : {0, 1, 999}) {
    EXPECT_EQ(back.columns[0].column.values.real_at(k), static_cast<double>(3 * k + 2) + 0.5);
    EXPECT_EQ(back.columns[1].column.values.real_at(k), static_cast<double>(3 * k + 1));
  }
}

// Hand-built files: one INT32 or BYTE_ARRAY column, pages given as headers and bodies.
struct Page {
  PageHeader header;
  std::vector<std::uint8_t> body;
};

SchemaElement leaf(PhysicalType type, Repetition rep = Repetition::Required) {
  SchemaElement e;
  e.name = "v";
  e.type = type;
  e.repetition = rep;
  return e;
}

Page plain_int_page(std::vector<std::int32_t> values) {
  Page p;
  p.header.type = PageType::DataPage;
  p.header.data_page = DataPageHeader{static_cast<std::int32_t>(values.size()), Encoding::Plain};
  p.body.resize(values.size() * 4);
  if (!values.empty()) std::memcpy(p.body.data(), values.data(), p.body.size());
  return p;
}

// `footer_rows`, when given, is the footer's row count in place of the row group's.
std::vector<std::uint8_t> build_file(const std::vector<SchemaElement>& schema_leaves,
                                     std::vector<Page> pages, std::int64_t rows,
                                     Codec codec = Codec::Uncompressed,
                                     std::optional<std::int64_t> footer_rows = std::nullopt) {
  std::vector<std::uint8_t> out = {'P', 'A', 'R', '1'};
  ColumnMetaData md;
  md.type = *schema_leaves.back().type;
  md.path_in_schema = {schema_leaves.back().name};
  md.codec = codec;
  md.data_page_offset = 4;
  for (Page& p : pages) {
    if (p.header.compressed_page_size == 0)
      p.header.compressed_page_size = static_cast<std::int32_t>(p.body.size());
    if (p.header.uncompressed_page_size == 0)
      p.header.uncompressed_page_size = static_cast<std::int32_t>(p.body.size());
    if (p.header.data_page) md.num_values += p.header.data_page->num_values;
    const auto h = encode_page_header(p.header);
    out.insert(out.end(), h.begin(), h.end());
    out.insert(out.end(), p.body.begin(), p.body.end());
  }
  md.total_compressed_size = static_cast<std::int64_t>(out.size()) - 4;
  md.total_uncompressed_size = md.total_compressed_size;
  FileMetaData meta;
  SchemaElement root;
  root.name = "schema";
  root.num_children = 1;
  meta.schema.push_back(root);
  meta.schema.insert(meta.schema.end(), schema_leaves.begin(), schema_leaves.end());
  meta.num_rows = footer_rows.value_or(rows);
  RowGroup g;
  g.num_rows = rows;
  ColumnChunk c;
  c.meta_data = md;
  g.columns.push_back(c);
  meta.row_groups.push_back(g);
  const auto footer = encode_file_metadata(meta);
  out.insert(out.end(), footer.begin(), footer.end());
  const auto n = static_cast<std::uint32_t>(footer.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  out.insert(out.end(), {'P', 'A', 'R', '1'});
  return out;
}

const std::string CORRUPT = "Corrupt Parquet file mem.parquet: ";

TEST(ParquetHostileFiles, HandBuiltFileReads) {
  const auto bytes =
      build_file({leaf(PhysicalType::Int32)}, {plain_int_page({1, 2}), plain_int_page({3})}, 3);
  const ParquetTableData t = read_parquet_bytes(bytes, "mem.parquet");
  ASSERT_EQ(t.columns.size(), 1u);
  EXPECT_EQ(t.columns[0].column.values.at<std::int32_t>(2), 3);
}

TEST(ParquetHostileFiles, TruncatedAndLyingFooters) {
  const auto good = build_file({leaf(PhysicalType::Int32)}, {plain_int_page({1, 2, 3})}, 3);
  auto lying = good;
  const std::uint32_t huge = 0x7fffffff;
  std::memcpy(lying.data() + lying.size() - 8, &huge, 4);
  EXPECT_TRAVINE_ERROR(read_parquet_bytes(lying, "mem.parquet"), ErrorKind::InvalidValue,
                       CORRUPT + "footer: metadata length 2147483647 exceeds the file of " +
                           std::to_string(good.size()) + " bytes");
  EXPECT_TRAVINE_ERROR(read_parquet_bytes(std::span(good).first(10), "mem.parquet"),
                       ErrorKind::InvalidValue,
                       "Not a Parquet file: mem.parquet (no PAR1 marks at its start and end)");
}

TEST(ParquetHostileFiles, LyingRowAndValueCounts) {
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(build_file({leaf(PhysicalType::Int32)}, {plain_int_page({1, 2})}, 2,
                                    Codec::Uncompressed, 3),
                         "mem.parquet"),
      ErrorKind::InvalidValue,
      CORRUPT + "file metadata: the footer declares 3 rows, its row groups hold 2");
  // A footer count of 0, as some older writers leave it, defers to the row groups.
  EXPECT_EQ(read_parquet_bytes(build_file({leaf(PhysicalType::Int32)}, {plain_int_page({1, 2})}, 2,
                                          Codec::Uncompressed, 0),
                               "mem.parquet")
                .num_rows,
            2);
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(build_file({leaf(PhysicalType::Int32)}, {plain_int_page({1, 2})}, 5),
                         "mem.parquet"),
      ErrorKind::InvalidValue,
      CORRUPT + "column 'v', row group 0: column holds 2 rows, the row group 5");
  Page p = plain_int_page({1, 2});
  p.header.data_page->num_values = 1000;  // more values than the page's bytes hold
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(build_file({leaf(PhysicalType::Int32)}, {p}, 1000), "mem.parquet"),
      ErrorKind::InvalidValue,
      CORRUPT +
          "column 'v', row group 0, page 0 at byte 4: PLAIN values run past the end of the page");
}

TEST(ParquetHostileFiles, DictionaryIndexOutOfRange) {
  // The dictionary's size itself is the first index out of range.
  for (const std::uint32_t bad : {2u, 3u}) {
    Page dict;
    dict.header.type = PageType::DictionaryPage;
    dict.header.dictionary_page = DictionaryPageHeader{2, Encoding::Plain};
    dict.body = plain_int_page({10, 20}).body;
    Page data;
    data.header.type = PageType::DataPage;
    data.header.data_page = DataPageHeader{3, Encoding::RleDictionary};
    data.body = {2};  // bit width 2
    encode_rle_bitpacked(std::vector<std::uint32_t>{0, 1, bad}, 2, data.body);
    const auto bytes = build_file({leaf(PhysicalType::Int32)}, {dict, data}, 3);
    EXPECT_TRAVINE_ERROR(read_parquet_bytes(bytes, "mem.parquet"), ErrorKind::InvalidValue,
                         CORRUPT + "column 'v', row group 0, page 1 at byte 25: dictionary index " +
                             std::to_string(bad) + " out of range (the dictionary holds 2 values)");
  }
}

TEST(ParquetHostileFiles, PageDecompressingBeyondItsStatedSize) {
  Page p = plain_int_page({1, 2, 3, 4});
  p.body = compressor_for(Codec::Snappy)->compress(p.body);
  p.header.uncompressed_page_size = 12;  // the data holds 16 bytes
  const auto bytes = build_file({leaf(PhysicalType::Int32)}, {p}, 4, Codec::Snappy);
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(bytes, "mem.parquet"), ErrorKind::InvalidValue,
      CORRUPT + "column 'v', row group 0, page 0 at byte 4: decompressed to 16 bytes, expected 12");
}

TEST(ParquetHostileFiles, RunsDeclaringBillionsOfValues) {
  // A few bytes of definition levels that claim two billion nulls.
  Page p;
  p.header.type = PageType::DataPage;
  p.header.data_page = DataPageHeader{INT32_MAX, Encoding::Plain};
  std::vector<std::uint8_t> runs;
  encode_rle_bitpacked(std::vector<std::uint32_t>(20, 0), 1, runs);
  runs[0] = 0xfe, runs.insert(runs.begin() + 1, {0xff, 0xff, 0xff, 0x0f});  // run of 2^31-1 zeros
  const auto n = static_cast<std::uint32_t>(runs.size());
  for (int i = 0; i < 4; ++i) p.body.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  p.body.insert(p.body.end(), runs.begin(), runs.end());
  const auto bytes = build_file({leaf(PhysicalType::Int32, Repetition::Optional)}, {p}, INT32_MAX);
  try {
    read_parquet_bytes(bytes, "mem.parquet");
    FAIL() << "read two billion values";
  } catch (const InvalidValueError& e) {
    EXPECT_NE(std::string(e.what()).find("can plausibly hold"), std::string::npos) << e.what();
  }
}

TEST(ParquetHostileFiles, DeepAndInconsistentSchemas) {
  std::vector<SchemaElement> deep;
  for (int i = 0; i < 100; ++i) {
    SchemaElement g;
    g.name = "g" + std::to_string(i);
    g.repetition = Repetition::Optional;
    g.num_children = 1;
    deep.push_back(g);
  }
  deep.push_back(leaf(PhysicalType::Int32));
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(build_file(deep, {plain_int_page({1})}, 1), "mem.parquet"),
      ErrorKind::InvalidValue, CORRUPT + "schema: schema nested more than 64 levels deep");
  SchemaElement greedy;
  greedy.name = "g";
  greedy.repetition = Repetition::Required;
  greedy.num_children = 1000000;
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(build_file({greedy, leaf(PhysicalType::Int32)}, {plain_int_page({1})}, 1),
                         "mem.parquet"),
      ErrorKind::InvalidValue, CORRUPT + "schema: group g claims 1000000 children");
}

TEST(ParquetHostileFiles, OffsetsOutsideTheFile) {
  auto bytes = build_file({leaf(PhysicalType::Int32)}, {plain_int_page({1})}, 1);
  // Re-encode the footer with a data page offset far past the end.
  std::uint32_t len;
  std::memcpy(&len, bytes.data() + bytes.size() - 8, 4);
  FileMetaData meta = decode_file_metadata(std::span(bytes).subspan(bytes.size() - 8 - len, len));
  meta.row_groups[0].columns[0].meta_data->data_page_offset = 1 << 30;
  bytes.resize(bytes.size() - 8 - len);
  const auto footer = encode_file_metadata(meta);
  bytes.insert(bytes.end(), footer.begin(), footer.end());
  const auto n = static_cast<std::uint32_t>(footer.size());
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  bytes.insert(bytes.end(), {'P', 'A', 'R', '1'});
  EXPECT_TRAVINE_ERROR(
      read_parquet_bytes(bytes, "mem.parquet"), ErrorKind::InvalidValue,
      CORRUPT + "column 'v', row group 0: column data offset 1073741824 outside the file of " +
          std::to_string(bytes.size()) + " bytes");
}

// Footers written byte by byte: fields of an unexpected wire type are skipped whole (a list's
// booleans take a byte each), values out of range fail at their byte.
TEST(ParquetMetadata, FieldsOfAnotherWireTypeAreSkippedWhole) {
  // schema (field 2) as a list of two booleans, then num_rows (field 3) = 7, then the stop.
  const std::vector<std::uint8_t> bools = {0x29, 0x21, 0x01, 0x02, 0x16, 0x0e, 0x00};
  const FileMetaData m = decode_file_metadata(bools);
  EXPECT_TRUE(m.schema.empty());
  EXPECT_EQ(m.num_rows, 7);
  EXPECT_EQ(m.version, 1);
  // version (field 1) as a text, then num_rows = 7.
  const std::vector<std::uint8_t> text = {0x18, 0x02, 'v', '2', 0x26, 0x0e, 0x00};
  EXPECT_EQ(decode_file_metadata(text).version, 1);
  EXPECT_EQ(decode_file_metadata(text).num_rows, 7);
  // version as a 64-bit value beyond 32 bits: 2^40, zigzag encoded.
  const std::vector<std::uint8_t> wide = {0x16, 0x80, 0x80, 0x80, 0x80, 0x80, 0x40, 0x00};
  try {
    decode_file_metadata(wide);
    FAIL() << "read a 41-bit version";
  } catch (const CorruptDataError& e) {
    EXPECT_EQ(e.detail(), "32-bit field out of range");
    EXPECT_EQ(e.offset(), 7u);
  }
}

// ---- Definition levels: a column keeps them only once a cell is missing ----------------------

// A data page of an optional INT32 column: its definition levels (hybrid encoded with their
// length, `bit_width` bits each) and the values of the entries at level `present`.
Page levels_page(const std::vector<std::uint32_t>& levels, int bit_width, std::uint32_t present) {
  std::vector<std::int32_t> values;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] == present) values.push_back(static_cast<std::int32_t>(100 + values.size()));
  }
  Page p = plain_int_page(values);
  p.header.data_page->num_values = static_cast<std::int32_t>(levels.size());
  std::vector<std::uint8_t> runs;
  encode_rle_bitpacked(levels, bit_width, runs);
  std::vector<std::uint8_t> body;
  const auto n = static_cast<std::uint32_t>(runs.size());
  for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  body.insert(body.end(), runs.begin(), runs.end());
  body.insert(body.end(), p.body.begin(), p.body.end());
  p.body = std::move(body);
  return p;
}

struct LevelsCase {
  const char* name;
  std::vector<std::vector<std::uint32_t>> pages;  // definition levels, page by page
};

const std::vector<LevelsCase> LEVELS_CASES = {
    {"every entry at the top level in one page", {{2, 2, 2}}},
    {"every entry at the top level over three pages", {{2, 2}, {2}, {2, 2}}},
    {"a lower level in the first page", {{2, 0, 1}, {2, 2}}},
    {"a lower level only in the last page", {{2, 2}, {2, 2}, {2, 1, 0}}},
    {"every entry at a lower level", {{0, 1}, {0}}},
};

// The cells of a flat optional column (levels 0 and 1; the cases' 2 read as 1) and of a leaf in
// an optional group (levels 0 to 2) come out where their levels put them, whichever page first
// holds a missing cell.
TEST(ParquetDefinitionLevels, CellsAreMissingExactlyWhereTheirLevelsSay) {
  for (const LevelsCase& c : LEVELS_CASES) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint32_t> all;
    std::vector<Page> flat_pages, nested_pages;
    for (const auto& levels : c.pages) {
      std::vector<std::uint32_t> flat;
      for (std::uint32_t l : levels) flat.push_back(l == 2 ? 1 : 0);
      flat_pages.push_back(levels_page(flat, 1, 1));
      nested_pages.push_back(levels_page(levels, 2, 2));
      all.insert(all.end(), levels.begin(), levels.end());
    }
    const auto rows = static_cast<std::int64_t>(all.size());

    const ParquetTableData flat = read_parquet_bytes(
        build_file({leaf(PhysicalType::Int32, Repetition::Optional)}, flat_pages, rows), "flat");
    const TableColumn& column = flat.columns.at(0).column;
    ASSERT_EQ(column.values.size(), rows);
    ASSERT_EQ(column.has_missing(),
              std::any_of(all.begin(), all.end(), [](std::uint32_t l) { return l != 2; }));
    std::int32_t next = 100;  // values restart at 100 in every page
    std::size_t page = 0, in_page = 0;
    for (std::size_t i = 0; i < all.size(); ++i, ++in_page) {
      if (in_page == c.pages[page].size()) ++page, in_page = 0, next = 100;
      const bool missing = all[i] != 2;
      EXPECT_EQ(column.has_missing() && column.missing[i] != 0, missing) << "cell " << i;
      if (!missing) {
        EXPECT_EQ(column.values.at<std::int32_t>(static_cast<std::int64_t>(i)), next++);
      }
    }

    SchemaElement group;
    group.name = "s";
    group.repetition = Repetition::Optional;
    group.num_children = 1;
    const ParquetTableData nested = read_parquet_bytes(
        build_file({group, leaf(PhysicalType::Int32, Repetition::Optional)}, nested_pages, rows),
        "nested");
    const Array& cells = nested.columns.at(0).column.values;
    ASSERT_EQ(cells.size(), rows);
    next = 100, page = 0, in_page = 0;
    for (std::size_t i = 0; i < all.size(); ++i, ++in_page) {
      if (in_page == c.pages[page].size()) ++page, in_page = 0, next = 100;
      const Value cell = cells.value_at(static_cast<std::int64_t>(i));
      if (all[i] == 0) {
        EXPECT_TRUE(cell.is_absent()) << "cell " << i;
        continue;
      }
      const Value* v = cell.as_map().find("v");
      ASSERT_NE(v, nullptr);
      if (all[i] == 1) {
        EXPECT_TRUE(v->is_absent()) << "cell " << i;
      } else {
        EXPECT_EQ(v->as_int(), next++) << "cell " << i;
      }
    }
  }
}

// Row groups before the first missing cell keep every cell in place.
TEST(ParquetDefinitionLevels, AMissingCellAfterWholeRowGroupsLandsInItsRow) {
  for (std::size_t hole : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{7}}) {
    SCOPED_TRACE(hole);
    std::vector<Value> texts;
    for (std::size_t i = 0; i < 7; ++i) texts.emplace_back(std::string(i + 1, 'a'));
    if (hole < texts.size()) texts[hole] = Value();
    OrderedMap<Array> t;
    t.insert_or_assign("s", Array::from_values(texts));
    ParquetWriteSettings settings;
    settings.row_group_size = 2;
    const ParquetTableData back = read_parquet_bytes(write_parquet_bytes(t, settings), "mem");
    const TableColumn& column = back.columns.at(0).column;
    ASSERT_EQ(column.values.size(), 7);
    EXPECT_EQ(column.has_missing(), hole < texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i == hole) {
        EXPECT_NE(column.missing.at(i), 0);
      } else {
        EXPECT_EQ(column.values.value_at(static_cast<std::int64_t>(i)), texts[i]) << "cell " << i;
        if (column.has_missing()) {
          EXPECT_EQ(column.missing.at(i), 0);
        }
      }
    }
  }
}

// The reader hears of every column chunk's bytes once it has decoded them: together they are the
// bytes between the leading mark and the footer, each once.
TEST(ParquetFileBytes, EveryColumnChunkIsHandedBackOnceDecoded) {
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
  t.insert_or_assign("n", Array::from_vector(std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7}));
  ParquetWriteSettings settings;
  settings.row_group_size = 3;
  const auto bytes = write_parquet_bytes(t, settings);
  std::vector<std::pair<std::size_t, std::size_t>> done;
  const ParquetTableData back = read_parquet_bytes(
      bytes, "mem", [&](std::size_t offset, std::size_t size) { done.emplace_back(offset, size); });
  EXPECT_EQ(back.columns.at(1).column.values.at<std::int64_t>(6), 7);
  ASSERT_EQ(done.size(), 6u);  // 3 row groups of 2 columns
  std::sort(done.begin(), done.end());
  std::uint32_t footer;
  std::memcpy(&footer, bytes.data() + bytes.size() - 8, 4);
  std::size_t next = 4;
  for (const auto& [offset, size] : done) {
    EXPECT_EQ(offset, next);
    next = offset + size;
  }
  EXPECT_EQ(next, bytes.size() - 8 - footer);
}

// A file large enough to have its columns decoded side by side reads exactly as written, hands
// back each chunk once, and of two damaged columns names the first, as a reading in order would.
TEST(ParquetFileBytes, ColumnsDecodedSideBySideReadInOrder) {
  constexpr std::size_t ROWS = 120'000, COLUMNS = 6;  // about 5.8 MB uncompressed
  std::mt19937_64 random(7);
  OrderedMap<Array> t;
  for (std::size_t c = 0; c < COLUMNS; ++c) {
    std::vector<std::int64_t> values(ROWS);
    for (auto& v : values) v = static_cast<std::int64_t>(random());
    t.insert_or_assign("c" + std::to_string(c), Array::from_vector(std::move(values)));
  }
  ParquetWriteSettings settings;
  settings.codec = Codec::Uncompressed;
  settings.row_group_size = 50'000;
  const auto good = write_parquet_bytes(t, settings);
  ASSERT_GE(good.size(), std::size_t{4} << 20);
  std::mutex mutex;
  std::vector<std::pair<std::size_t, std::size_t>> done;
  const ParquetTableData back = read_parquet_bytes(good, "mem", [&](std::size_t at, std::size_t n) {
    const std::lock_guard<std::mutex> lock(mutex);
    done.emplace_back(at, n);
  });
  ASSERT_EQ(back.columns.size(), COLUMNS);
  for (std::size_t c = 0; c < COLUMNS; ++c) {
    const Array& written = t.at("c" + std::to_string(c));
    const Array& read = back.columns[c].column.values;
    ASSERT_EQ(read.size(), static_cast<std::int64_t>(ROWS));
    EXPECT_EQ(std::memcmp(read.data<std::int64_t>(), written.data<std::int64_t>(), ROWS * 8), 0)
        << "column " << c;
  }
  ASSERT_EQ(done.size(), COLUMNS * 3);  // 3 row groups
  std::sort(done.begin(), done.end());
  for (std::size_t k = 1; k < done.size(); ++k)
    EXPECT_EQ(done[k].first, done[k - 1].first + done[k - 1].second);

  // The chunks of the first row group lie in column order: spoil the page headers of two.
  for (int attempt = 0; attempt < 4; ++attempt) {
    auto damaged = good;
    damaged[done[2].first] = 0xff;
    damaged[done[4].first] = 0xff;
    try {
      read_parquet_bytes(damaged, "mem.parquet");
      ADD_FAILURE() << "a damaged file was read";
    } catch (const InvalidValueError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(
                    "Corrupt Parquet file mem.parquet: column 'c2', row group 0, page 0", 0),
                0u)
          << e.what();
    }
  }
}

// Every prefix and every single-bit flip of a small real file: typed errors or a clean read,
// never a crash (run under the sanitizers).
TEST(ParquetHostileFiles, EveryTruncationAndBitFlip) {
  OrderedMap<Array> t;
  t.insert_or_assign("x", Array::from_vector(std::vector<double>{1.5, 2.5, 3.5}));
  t.insert_or_assign("s", Array::from_values({Value("a"), Value(), Value("ccc")}));
  t.insert_or_assign("n", Array::from_vector(std::vector<std::int64_t>{7, 8, 9}));
  ParquetWriteSettings settings;
  settings.codec = Codec::Snappy;
  const auto good = write_parquet_bytes(t, settings);
  ASSERT_EQ(read_parquet_bytes(good, "mem.parquet").num_rows, 3);
  const auto attempt = [](std::span<const std::uint8_t> bytes) {
    try {
      read_parquet_bytes(bytes, "mem.parquet");
    } catch (const TravineError&) {
    }
  };
  for (std::size_t n = 0; n < good.size(); ++n) attempt(std::span(good).first(n));
  auto flipped = good;
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (int bit = 0; bit < 8; ++bit) {
      flipped[i] ^= static_cast<std::uint8_t>(1u << bit);
      attempt(flipped);
      flipped[i] = good[i];
    }
  }
}

}  // namespace
}  // namespace Travine::parquet
