/*
 * Turns a table of named columns into one Parquet file. Both writers check the options first, then
 * build the columns to store together with the codec settings, which carry a JSON description of
 * the columns under the key "pandas". They differ only in the last step: one gives the codec the
 * output path, the other passes the codec's bytes to an output file that takes its place on
 * commit. The layout step works on its own copy, so the caller's table is never changed.
 */
#include "travine/parquet/parquet_writer.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/files/atomic_output.h"
#include "travine/parquet/codec/parquet_table.h"

namespace Travine {

namespace {

// Matching is done on a lower-cased copy, while the error quotes the caller's own spelling. "lz4"
// selects the raw LZ4 codec.
parquet::Codec codec_of(const std::optional<std::string>& compression) {
  if (!compression) return parquet::Codec::Uncompressed;
  const std::string c = ascii_lower(*compression);
  if (c == "snappy") return parquet::Codec::Snappy;
  if (c == "gzip") return parquet::Codec::Gzip;
  if (c == "zstd") return parquet::Codec::Zstd;
  if (c == "lz4") return parquet::Codec::Lz4Raw;
  if (c == "brotli") return parquet::Codec::Brotli;
  if (c == "none" || c == "uncompressed") return parquet::Codec::Uncompressed;
  throw InvalidValueError("Unsupported Parquet compression " + quoted_form(*compression) +
                          ". Use one of ['snappy', 'gzip', 'zstd', 'lz4', 'brotli', 'none']");
}

// The dataframe metadata convention's names of a column's type.
std::pair<std::string, std::string> pandas_types(const Array& a) {
  const DType dt = a.dtype();
  if (dt.is_datetime()) return {"datetime", "datetime64[ns]"};
  if (dt.is_bool()) return {"bool", "bool"};
  if (dt.is_integer() || dt.is_real()) return {dt.name(), dt.name()};
  if (dt.is_text()) return {"unicode", "object"};
  if (dt.is_bytes()) return {"bytes", "object"};
  // Other element types are settled by their values: the first text, bytes or other non-real value
  // decides, while absent and real values are passed over. A column of absent, 1.5, "a" is
  // therefore "unicode".
  for (std::int64_t i = 0; i < a.size(); ++i) {
    const Value v = a.value_at(i);
    if (v.is_text()) return {"unicode", "object"};
    if (v.kind() == Value::Kind::Bytes) return {"bytes", "object"};
    if (!v.is_absent() && !(v.is_real())) return {"mixed", "object"};
  }
  // Reached with no rows, or when the scan passed over every value.
  return {"empty", "object"};
}

}  // namespace

void _check_parquet_write_options(const std::optional<std::string>& compression,
                                  const std::string& engine) {
  const std::string e = ascii_lower(engine);
  if (e != "auto" && e != "travine") {
    throw InvalidValueError("Unsupported Parquet engine " + quoted_form(engine) +
                            ". Available: ['auto', 'travine']");
  }
  // Called only for its exception; the codec itself is looked up again when the settings are
  // built.
  codec_of(compression);
}

namespace {

// The table as written (with the row counter when `index` is on) and the codec's settings: the
// compression and the dataframe metadata.
std::pair<OrderedMap<Array>, parquet::ParquetWriteSettings> parquet_layout(
    const OrderedMap<Array>& table, const std::optional<std::string>& compression, bool index) {
  parquet::ParquetWriteSettings settings;
  settings.codec = codec_of(compression);

  nlohmann::json columns = nlohmann::json::array();
  for (const auto& [name, array] : table) {
    const auto [pandas_type, numpy_type] = pandas_types(array);
    columns.push_back({{"name", name},
                       {"field_name", name},
                       {"pandas_type", pandas_type},
                       {"numpy_type", numpy_type},
                       {"metadata", nullptr}});
  }
  nlohmann::json index_columns = nlohmann::json::array();
  OrderedMap<Array> written = table;
  if (index) {
    // The first column gives the row count, which relies on all columns having equal length. A
    // table without columns gets a counter of length 0, one of three rows gets 0, 1, 2.
    const std::int64_t n = table.empty() ? 0 : table.front().second.size();
    std::vector<std::int64_t> counter(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) counter[static_cast<std::size_t>(i)] = i;
    const std::string field = "__index_level_0__";
    written.insert_or_assign(field, Array::from_vector(std::move(counter)));
    index_columns.push_back(field);
    // The null name says the index is unnamed, while field_name points to the stored column that
    // holds it.
    columns.push_back({{"name", nullptr},
                       {"field_name", field},
                       {"pandas_type", "int64"},
                       {"numpy_type", "int64"},
                       {"metadata", nullptr}});
  }
  const nlohmann::json meta = {{"index_columns", index_columns},
                               {"column_indexes", nlohmann::json::array()},
                               {"columns", columns},
                               {"creator", {{"library", "travine"}, {"version", "0.1.0"}}}};
  // With its default error handling dump() throws on text that is not valid UTF-8, so a table with
  // such a column name fails here, before either writer has started on the output.
  settings.key_value_metadata.emplace_back("pandas", meta.dump());
  return {std::move(written), std::move(settings)};
}

}  // namespace

Array _repeated_column_view(const Array& value, std::int64_t n) {
  if (value.size() != 1) throw InvalidValueError("A repeated column needs one value");
  // With stride 0, row i reads offset + i * 0, the same element for every i. The offset is taken
  // from `value` because that may itself be a view starting inside a larger storage.
  return Array(value.dtype(), Shape{n}, {0}, value.element_offset(0), value.storage());
}

void _write_parquet_table(const OrderedMap<Array>& table, const std::filesystem::path& output,
                          const std::optional<std::string>& compression, bool index,
                          const std::string& engine) {
  _check_parquet_write_options(compression, engine);
  const auto [written, settings] = parquet_layout(table, compression, index);
  parquet::write_parquet_table(written, output, settings);
}

void _write_parquet_output(const OrderedMap<Array>& table, const std::filesystem::path& output,
                           const std::optional<std::string>& compression, bool index,
                           const std::string& engine) {
  _check_parquet_write_options(compression, engine);
  const auto [written, settings] = parquet_layout(table, compression, index);
  // Opened only after the options and the layout have succeeded, so a refused option or column
  // name creates no output file.
  AtomicOutputFile file(output);
  // The codec's bytes go straight into the file as they are made; a refused write names the
  // output with the system's reason.
  parquet::write_parquet_stream(written, settings, [&](const std::uint8_t* data, std::size_t size) {
    file.write(data, size);
  });
  // Must come last: an exception from the codec or from a write skips it, and the old output then
  // stays in place.
  file.commit();
}

}  // namespace Travine
