#pragma once
// Writes what a reader returned as one JSON document:
//   {"path": ..., "record": ..., "variables": [ENTRY, ...]}
// with one entry per variable: arrays (values flattened row-major, capped by --limit), scalars,
// texts, structs (nested entries), cells (nested entries), absent and other values. Array values
// are streamed, so a large array costs no JSON tree.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "travine/core/value.h"
#include "travine/table/parquet_data_file.h"

namespace travine_cli {

class DumpWriter {
 public:
  DumpWriter(std::ostream& out, std::optional<long long> limit) : out_(out), limit_(limit) {}

  void begin(const std::filesystem::path& path, const std::string& record);
  void entry(const std::string& name, const Travine::Value& value);
  void end();

 private:
  void write_entry(const std::string& name, const Travine::Value& value);
  void write_array(const std::string& name, const Travine::Array& array);
  void write_element(const Travine::Array& array, std::int64_t k);

  std::ostream& out_;
  std::optional<long long> limit_;
  bool first_ = true;
};

// The whole dump of a table record: one array entry per variable, in table order.
void dump_table_record(DumpWriter& writer, const Travine::ParquetDataFile& item,
                       const std::string& record = "ParquetDataFile");

// A JSON string literal (invalid UTF-8 replaced by U+FFFD).
std::string json_string(const std::string& text);
// A general value as a JSON scalar: texts as strings, numbers as numbers ("nan", "inf", "-inf"
// as strings), absent as null, anything else as its text form.
std::string json_scalar(const Travine::Value& value);

}  // namespace travine_cli
