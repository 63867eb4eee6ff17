// Runs the travine executable as a script would and checks its output and exit status.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "support/test_support.h"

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

}  // namespace

namespace {

std::filesystem::path hdf5_fixture(const std::string& name) {
  return std::filesystem::path(KESTRION_SOURCE_DIR) / "tests" / "data" / "hdf5" / name;
}

TEST(TravineCliHdf5, TableLayoutGetsTheTableSummaryOtherFilesTheQuantities) {
  TempDir dir;
  const RunResult table = run_cli(dir, {"summary", hdf5_fixture("table.h5").string()});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out.substr(0, table.out.find("  names")),
            "File: " + hdf5_fixture("table.h5").string() + "\n  samples   : 3\n  variables : 6\n");
  EXPECT_NE(table.out.find("    - a/b: shape=(3,), dtype=int64, min=1, max=3, nan=0\n"), std::string::npos);

  const RunResult generic = run_cli(dir, {"summary", hdf5_fixture("structure.h5").string()});
  ASSERT_EQ(generic.status, 0) << generic.err;
  EXPECT_EQ(generic.out.substr(0, generic.out.find("  root attrs")),
            "HDF5 file : " + hdf5_fixture("structure.h5").string() + "\n  groups     : 3\n  quantities : 5\n");
  EXPECT_NE(generic.out.find("    - g2/x: shape=(2,), dtype=int32\n        attrs: {'note': 'second x', 'shape': array([2])}\n"),
            std::string::npos)
      << generic.out;

  const auto text = dir / "fake.hdf5";
  write_file(text, "not hdf5");
  const RunResult bad = run_cli(dir, {"summary", text.string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: unable to open file: file signature not found\n");
}

TEST(TravineCliHdf5, DumpOfTableAndGenericRecords) {
  TempDir dir;
  const RunResult table = run_cli(dir, {"dump", hdf5_fixture("table.h5").string(), "--limit", "2"});
  ASSERT_EQ(table.status, 0) << table.err;
  const auto t = nlohmann::ordered_json::parse(table.out);
  EXPECT_EQ(t["record"], "ParquetDataFile");
  EXPECT_EQ(t["variables"][4].dump(), R"({"name":"text","kind":"array","dtype":"object","shape":[3],"values":["x",""]})");

  const RunResult generic = run_cli(dir, {"dump", hdf5_fixture("types.h5").string()});
  ASSERT_EQ(generic.status, 0) << generic.err;
  const auto g = nlohmann::ordered_json::parse(generic.out);
  EXPECT_EQ(g["record"], "Hdf5Contents");
  bool seen_scalar = false;
  for (const auto& v : g["variables"]) {
    if (v["name"] == "scalar_float") {
      EXPECT_EQ(v.dump(), R"({"name":"scalar_float","kind":"scalar","dtype":"float64","value":8000.0})");
      seen_scalar = true;
    }
  }
  EXPECT_TRUE(seen_scalar);
}

}  // namespace

namespace {

TEST(TravineCliMat, SummaryAndNestedDumpOfAV73File) {
  TempDir dir;
  const std::string path = std::string(KESTRION_SOURCE_DIR) + "/tests/data/mat_v73_small.mat";
  const RunResult summary = run_cli(dir, {"summary", path});
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("Format : v7.3\n"), std::string::npos) << summary.out;
  EXPECT_NE(summary.out.find("  dt: 0.0001\n"), std::string::npos) << summary.out;

  const RunResult dump = run_cli(dir, {"dump", path});
  ASSERT_EQ(dump.status, 0) << dump.err;
  const auto doc = nlohmann::json::parse(dump.out);
  EXPECT_EQ(doc.at("record"), "MatFile");
  nlohmann::json s;
  for (const auto& v : doc.at("variables")) {
    if (v.at("name") == "s") s = v;
  }
  ASSERT_EQ(s.at("kind"), "struct");
  EXPECT_EQ(s.at("fields")[1].at("name"), "b");
  EXPECT_EQ(s.at("fields")[1].at("fields")[0].at("value"), 7);
}

TEST(TravineCliMat, ACorruptFileIsALibraryError) {
  TempDir dir;
  const auto path = dir / "bad.mat";
  write_file(path, std::string(200, 'x'));
  const RunResult r = run_cli(dir, {"summary", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Malformed MAT-file: unknown MAT-file type: " + path.string()), std::string::npos) << r.err;
}

}  // namespace
