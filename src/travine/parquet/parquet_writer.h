#pragma once
// Writing a table of equal-length named columns as one Parquet file, the common last step of
// the format conversions.

#include <filesystem>
#include <optional>
#include <string>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"

namespace Travine {

// Writes `table` to `output` (replacing any file there). `compression` is "snappy", "gzip",
// "zstd", "lz4", "brotli" or "none" (any case); absent means uncompressed. With `index` on, the
// row counter is stored as the table's index in the dataframe metadata convention, which
// `read_parquet_file` reads back (and drops, being a plain counter). `engine` is "auto" or
// "travine", the codec built into this library.
// Fails with InvalidValueError naming the accepted values when `compression` or `engine` is not
// one of them; `_write_parquet_table` runs it first, writers that make folders run it earlier.
void _check_parquet_write_options(const std::optional<std::string>& compression,
                                  const std::string& engine);

// A one-dimensional column of `n` rows that all show the one element of `value` (stride 0): a
// scalar repeated on every row of a table, which the Parquet writer stores without spreading it
// out. The rows share that element, so the column is for tables that are only read and written.
Array _repeated_column_view(const Array& value, std::int64_t n);

void _write_parquet_table(const OrderedMap<Array>& table, const std::filesystem::path& output,
                          const std::optional<std::string>& compression = std::string("snappy"),
                          bool index = false, const std::string& engine = "auto");

// `_write_parquet_table` for a writer's output: the table is written into a file without a name
// beside `output` (whose folder must exist) and linked into place once it is whole, so a failing
// or killed writer keeps any old output. A write the system refuses fails with OutputError
// "Cannot write {output}: {reason}".
void _write_parquet_output(const OrderedMap<Array>& table, const std::filesystem::path& output,
                           const std::optional<std::string>& compression, bool index,
                           const std::string& engine);

}  // namespace Travine
