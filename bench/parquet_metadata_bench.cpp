// Decoding Parquet file metadata and page headers: a footer of many row groups and columns with
// statistics, and the page header every data page starts with.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "travine/parquet/codec/parquet_metadata.h"

namespace {

using namespace Travine::parquet;

// Builds a flat schema, the root followed by one leaf per column, and returns it encoded with its
// row groups, so column c sits at schema index c + 1.
std::vector<std::uint8_t> footer(int row_groups, int columns) {
  FileMetaData m;
  // Has to equal the sum of the row groups' num_rows below: 100 groups give 10,000,000.
  m.num_rows = std::int64_t{row_groups} * 100000;
  SchemaElement root;
  root.name = "schema";
  root.num_children = columns;
  m.schema.push_back(root);
  for (int c = 0; c < columns; ++c) {
    SchemaElement e;
    e.type = c % 2 == 0 ? PhysicalType::Int64 : PhysicalType::Double;
    e.repetition = Repetition::Optional;
    e.name = "column_" + std::to_string(c);
    // Multiples of four are even, so the integer annotation only lands on Int64 columns: 0 and 4
    // carry it, 2 and 6 stay plain Int64, odd ones are Double.
    if (c % 4 == 0) e.logical.kind = LogicalType::Kind::Integer, e.logical.bit_width = 64;
    m.schema.push_back(e);
  }
  for (int g = 0; g < row_groups; ++g) {
    RowGroup rg;
    rg.num_rows = 100000;
    for (int c = 0; c < columns; ++c) {
      ColumnChunk chunk;
      ColumnMetaData md;
      md.type = *m.schema[static_cast<std::size_t>(c) + 1].type;
      md.encodings = {Encoding::Plain, Encoding::Rle, Encoding::RleDictionary};
      md.path_in_schema = {m.schema[static_cast<std::size_t>(c) + 1].name};
      md.codec = Codec::Snappy;
      md.num_values = 100000;
      md.total_uncompressed_size = 800123;
      md.total_compressed_size = 600456;
      // Chunks lie end to end after the four-byte magic. The product is taken in 64 bits because
      // the last of 100 x 50 chunks starts at 4 + 4999 * 600456 = 3,001,679,548, beyond a 32-bit
      // int.
      md.data_page_offset = 4 + std::int64_t{g * columns + c} * 600456;
      // Eight bytes, the width of one Int64 or Double value, so the same bounds fit both column
      // types.
      md.statistics.min_value = std::string(8, '\1');
      md.statistics.max_value = std::string(8, '\2');
      md.statistics.null_count = 0;
      chunk.file_offset = md.data_page_offset;
      chunk.meta_data = md;
      rg.columns.push_back(chunk);
      rg.total_byte_size += md.total_uncompressed_size;
    }
    m.row_groups.push_back(rg);
  }
  m.key_value_metadata.push_back({"writer", std::string(200, 'x')});
  m.created_by = "benchmark";
  return encode_file_metadata(m);
}

void BM_DecodeFileMetadata(benchmark::State& state) {
  // Encoded once before the loop, so only decoding is timed.
  const auto bytes = footer(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(decode_file_metadata(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
// Row groups, then columns: 72 column chunks in the small footer, 5,000 in the large one.
BENCHMARK(BM_DecodeFileMetadata)->Args({9, 8})->Args({100, 50});

void BM_DecodePageHeader(benchmark::State& state) {
  PageHeader h;
  h.type = PageType::DataPage;
  // Matches the page's 131072 values at 8 bytes each.
  h.uncompressed_page_size = 1048576;
  h.compressed_page_size = 700000;
  h.crc = 123456789u;
  h.data_page = DataPageHeader{131072, Encoding::Plain, Encoding::Rle, Encoding::Rle};
  h.statistics.min_value = std::string(8, '\1');
  h.statistics.max_value = std::string(8, '\2');
  const auto bytes = encode_page_header(h);
  for (auto _ : state) {
    // Reset on each pass so that no decode starts from the previous one's count.
    std::size_t consumed = 0;
    benchmark::DoNotOptimize(decode_page_header(bytes, consumed));
  }
}
BENCHMARK(BM_DecodePageHeader);

}  // namespace
