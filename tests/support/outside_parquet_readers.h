#pragma once
// Independent Parquet readers for interoperability tests: hyparquet and DuckDB, run under Node.js
// from npm packages installed into the build tree on first use.

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace kestrion_test {

// Absent when Node.js and both readers are ready, else the reason they are not (for GTEST_SKIP).
std::optional<std::string> outside_parquet_readers_missing();

// The file as a reader script prints it: "duckdb_dump.mjs" gives {columns: [{name, type}], rows},
// "hyparquet_dump.mjs" gives {num_rows, columns: [{name, type, logical}], rows}.
nlohmann::json dump_parquet_with(const char* script, const std::filesystem::path& file);

}  // namespace kestrion_test
