// travine channels: what the application's Plot command offers, for every file format.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/cli_runner.h"
#include "travine/core/array.h"
#include "travine/parquet/parquet_writer.h"

namespace {

using kestrion_test::run_cli;
using kestrion_test::TempDir;
using kestrion_test::write_file;

const std::string DATA = std::string(KESTRION_SOURCE_DIR) + "/tests/data/";

// Time stamps 0.001 apart give 1 / 0.001 = 1000.0 as the frequency. x holds whole numbers and is
// listed as int64, while the 2.5 in y makes that column float64.
TEST(TravineCliChannels, ListsChannelsWithTheirFrequenciesAsTextAndJson) {
  TempDir dir;
  write_file(dir / "run.csv", "timestamp,x,label,y\n0,1,a,2.5\n0.001,3,b,4\n0.002,5,c,6\n");
  const auto text = run_cli(dir, {"channels", (dir / "run.csv").string()});
  ASSERT_EQ(text.status, 0) << text.err;
  // The time stamps give the frequency and are no channel; the text column is none either.
  EXPECT_EQ(text.out, "x\t3\tint64\t1000.0\ny\t3\tfloat64\t1000.0\n");

  const auto json = run_cli(dir, {"channels", (dir / "run.csv").string(), "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  // ordered_json keeps object members in the order they were written and compares them in that
  // order, so this fixes the order of the fields as well as their values.
  EXPECT_EQ(nlohmann::ordered_json::parse(json.out),
            nlohmann::ordered_json::parse(
                R"([{"name": "x", "n_samples": 3, "dtype": "int64", "fs": 1000.0},
                                               {"name": "y", "n_samples": 3, "dtype": "float64", "fs": 1000.0}])"));

  // Without a frequency: "-" in text, null in JSON.
  write_file(dir / "plain.csv", "a\n1\n2\n");
  EXPECT_EQ(run_cli(dir, {"channels", (dir / "plain.csv").string()}).out, "a\t2\tint64\t-\n");
  EXPECT_EQ(nlohmann::json::parse(
                run_cli(dir, {"channels", (dir / "plain.csv").string(), "--json"}).out)[0]["fs"],
            nullptr);
}

// Raw bytes carry neither frequency nor type, so leaving out --fs is a usage error with status 2.
// Read as float32, the 16 bytes make 16 / 4 = 4 samples.
TEST(TravineCliChannels, RawFilesNeedTheirFrequencyAndSampleType) {
  TempDir dir;
  write_file(dir / "mic.sig", std::string(16, '\0'));
  const auto missing = run_cli(dir, {"channels", (dir / "mic.sig").string()});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("--fs is required for .sig files"), std::string::npos);
  const auto read =
      run_cli(dir, {"channels", (dir / "mic.sig").string(), "--fs", "8000", "--dtype", "float32"});
  ASSERT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, "signal\t4\tfloat32\t8000.0\n");
  // Fewer than two samples is no waveform: an empty list, not an error.
  write_file(dir / "one.sig", std::string(2, '\0'));
  EXPECT_EQ(run_cli(dir, {"channels", (dir / "one.sig").string(), "--fs", "10"}).out, "");
}

// Parquet, HDF5 and MAT sources go through the same command. Only the first line of each listing
// is compared, so a file may hold further channels.
TEST(TravineCliChannels, EveryFormatIsListed) {
  TempDir dir;
  Travine::OrderedMap<Travine::Array> table;
  table.insert_or_assign("v", Travine::Array::from_vector(std::vector<double>{1, 2, 3}));
  // Three values of 50 make a column as long as v, not a single number, so v is expected with "-"
  // for its frequency.
  table.insert_or_assign("fs", Travine::Array::from_vector(std::vector<double>{50, 50, 50}));
  Travine::_write_parquet_table(table, dir / "t.parquet");

  const struct {
    std::string path;
    std::string first_line;
  } cases[] = {
      {(dir / "t.parquet").string(), "v\t3\tfloat64\t-"},  // fs as a column is no scalar parameter
      {DATA + "hdf5/structure.h5", "g1/x\t3\tfloat64\t-"},
      {DATA + "hdf5/types.h5", "array_elem[0,:]\t3\tfloat32\t-"},
      {DATA + "mat_v73_small.mat", "c[0]\t2\tfloat64\t10000.0"},
  };
  for (const auto& c : cases) {
    const auto r = run_cli(dir, {"channels", c.path});
    ASSERT_EQ(r.status, 0) << c.path << ": " << r.err;
    // When the output has no newline, find gives npos and substr returns the whole text, so the
    // comparison still works.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << c.path;
  }

  // A source that does not exist fails with status 1, unlike the status 2 for a missing option
  // above.
  const auto bad = run_cli(dir, {"channels", (dir / "nothing.csv").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("error: Signal file not found"), std::string::npos) << bad.err;
}

}  // namespace
