#include "travine/parquet/parquet_writer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <nlohmann/json.hpp>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/files/atomic_output.h"
#include "travine/parquet/codec/parquet_table.h"

namespace Travine {

namespace {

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
  for (std::int64_t i = 0; i < a.size(); ++i) {
    const Value v = a.value_at(i);
    if (v.is_text()) return {"unicode", "object"};
    if (v.kind() == Value::Kind::Bytes) return {"bytes", "object"};
    if (!v.is_absent() && !(v.is_real())) return {"mixed", "object"};
  }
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
  codec_of(compression);
}

void _write_parquet_table(const OrderedMap<Array>& table, const std::filesystem::path& output,
                          const std::optional<std::string>& compression, bool index,
                          const std::string& engine) {
  _check_parquet_write_options(compression, engine);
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
    const std::int64_t n = table.empty() ? 0 : table.front().second.size();
    std::vector<std::int64_t> counter(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) counter[static_cast<std::size_t>(i)] = i;
    const std::string field = "__index_level_0__";
    written.insert_or_assign(field, Array::from_vector(std::move(counter)));
    index_columns.push_back(field);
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
  settings.key_value_metadata.emplace_back("pandas", meta.dump());
  parquet::write_parquet_table(written, output, settings);
}

void _write_parquet_output(const OrderedMap<Array>& table, const std::filesystem::path& output,
                           const std::optional<std::string>& compression, bool index,
                           const std::string& engine) {
  _check_parquet_write_options(compression, engine);
  AtomicOutputFile file(output);
  errno = 0;
  try {
    _write_parquet_table(table, file.write_path(), compression, index, engine);
  } catch (const InvalidValueError& e) {
    // The codec writes through stdio and says only "Cannot write {path}"; the errno its failed
    // write left, or a probe of the same file, gives the reason.
    const int observed = errno;
    if (e.message() == "Cannot write " + path_form(file.write_path()))
      file.fail(file.failed_write_reason(observed));
    throw;
  }
  file.commit();
}

}  // namespace Travine
