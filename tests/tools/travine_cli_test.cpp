// Runs the travine executable as a script would and checks its output and exit status.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/test_support.h"
#include "travine/core/value.h"
#include "travine/parquet/parquet_writer.h"

namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

RunResult run_cli(const TempDir& dir, const std::vector<std::string>& args) {
  std::string cmd = shell_quote(TRAVINE_CLI);
  for (const auto& a : args) cmd += " " + shell_quote(a);
  const auto err_path = dir / "stderr.txt";
  cmd += " 2>" + shell_quote(err_path.string());
  RunResult r;
  FILE* pipe = popen(cmd.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int raw = pclose(pipe);
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::ifstream err(err_path);
  std::stringstream ss;
  ss << err.rdbuf();
  r.err = ss.str();
  return r;
}

std::string int16_file_bytes(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    const auto v = static_cast<std::int16_t>((i % 100) * 10 - 400);
    char le[2];
    std::memcpy(le, &v, 2);
    bytes.append(le, 2);
  }
  return bytes;
}

TEST(TravineCli, SummaryOfAnInt16File) {
  TempDir dir;
  const auto path = dir / "tone.sig";
  write_file(path, int16_file_bytes(8000));
  const RunResult r = run_cli(dir, {"summary", path.string(), "--fs", "8000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "File      : " + path.string() + "\n"
            "  dtype   : int16\n"
            "  samples : 8000\n"
            "  fs      : 8000.0 Hz\n"
            "  dt      : 0.000125 s\n"
            "  T       : 1.0 s\n"
            "  signal  : shape=(8000,), dtype=int16, min=-400, max=590\n");
}

TEST(TravineCli, LibraryErrorsExitOneAndUsageErrorsTwo) {
  TempDir dir;
  const auto odd = dir / "odd.sig";
  write_file(odd, "abc");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // expected start of standard error
  } cases[] = {
      {{"summary", odd.string(), "--dtype", "int16", "--fs", "1"}, 1,
       "error: File size (3 bytes) is not a multiple of int16 sample size (2 bytes): " + odd.string() + "\n"},
      {{"summary", odd.string(), "--fs", "0"}, 1, "error: fs must be positive, got 0.0\n"},
      {{"summary", odd.string(), "--fs", "1", "--dtype", "double"}, 1,
       "error: Unsupported raw-signal dtype 'double'."},
      {{"summary", (dir / "none.sig").string(), "--fs", "1"}, 1,
       "error: Path not found: " + (dir / "none.sig").string() + "\n"},
      {{"summary", odd.string()}, 2, "error: --fs is required for .sig files\n"},
      {{"summary", (dir / "stderr.txt").string()}, 2, "error: cannot tell the format of"},
      {{"summary", odd.string(), "--fs", "fast"}, 2, ""},
      {{"summary"}, 2, ""},
      {{"frobnicate"}, 2, ""},
      {{}, 2, ""},
  };
  for (const auto& c : cases) {
    const RunResult r = run_cli(dir, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

TEST(TravineCli, HelpOnTheToolAndEachSubcommand) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"}, {"summary", "--help"}, {"dump", "--help"}}) {
    const RunResult r = run_cli(dir, args);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  }
}

TEST(TravineCli, DumpDescribesTheRecordAsJson) {
  TempDir dir;
  const auto path = dir / "f.sig";
  const float samples[] = {0.1f, NAN, -INFINITY, 2.5f};
  write_file(path, std::string(reinterpret_cast<const char*>(samples), sizeof samples));
  const RunResult r = run_cli(dir, {"dump", path.string(), "--fs", "2", "--dtype", "float32"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto doc = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(doc["path"], path.string());
  EXPECT_EQ(doc["record"], "RawSignalFile");
  const auto& signal = doc["variables"][0];
  EXPECT_EQ(signal["name"], "signal");
  EXPECT_EQ(signal["kind"], "array");
  EXPECT_EQ(signal["dtype"], "float32");
  EXPECT_EQ(signal["shape"], nlohmann::json::array({4}));
  EXPECT_EQ(signal["values"].dump(), R"([0.1,"nan","-inf",2.5])");
  EXPECT_EQ(doc["variables"][1].dump(), R"({"name":"fs","kind":"scalar","dtype":"float64","value":2.0})");
  EXPECT_EQ(doc["variables"][2]["value"], 0.5);
  EXPECT_EQ(doc["variables"][4].dump(), R"({"name":"dtype_name","kind":"text","value":"float32"})");

  const RunResult limited = run_cli(dir, {"dump", path.string(), "--fs", "2", "--dtype", "f32", "--limit", "1"});
  ASSERT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(nlohmann::json::parse(limited.out)["variables"][0]["values"].size(), 1u);
}

TEST(TravineCli, SummaryAndDumpOfParquetFiles) {
  TempDir dir;
  Travine::OrderedMap<Travine::Array> table;
  table.insert_or_assign("x", Travine::Array::from_vector(std::vector<double>{1.5, NAN, -2.0}));
  table.insert_or_assign("name", Travine::Array::from_values({Travine::Value("a"), Travine::Value(), Travine::Value("c")}));
  for (const char* file : {"t.parquet", "t.pq"}) {
    const auto path = dir / file;
    Travine::_write_parquet_table(table, path);
    const RunResult r = run_cli(dir, {"summary", path.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "File: " + path.string() +
                         "\n  samples   : 3\n  variables : 2\n  names     :\n"
                         "    - x: shape=(3,), dtype=float64, min=-2.0, max=1.5, nan=1\n"
                         "    - name: shape=(3,), dtype=object\n");
    const RunResult d = run_cli(dir, {"dump", path.string()});
    ASSERT_EQ(d.status, 0) << d.err;
    const auto doc = nlohmann::json::parse(d.out);
    EXPECT_EQ(doc["record"], "ParquetDataFile");
    EXPECT_EQ(doc["variables"][1]["values"].dump(), R"(["a",null,"c"])");
  }
  write_file(dir / "bad.parquet", "PAR1 not really");
  const RunResult bad = run_cli(dir, {"summary", (dir / "bad.parquet").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: Not a Parquet file: " + (dir / "bad.parquet").string() +
                         " (no PAR1 marks at its start and end)\n");
}

}  // namespace
