// travine convert and travine merge: the member chosen by the source, options reaching the
// library, quiet runs and exit statuses.

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using kestrion_test::RunResult;
using kestrion_test::TempDir;
using kestrion_test::write_file;

RunResult run_travine(const TempDir& dir, const std::vector<std::string>& args) {
  return kestrion_test::run_cli(dir, args);
}

TEST(TravineCliConvert, FileAndFolderConversionsWithOptions) {
  TempDir dir;
  write_file(dir / "a.csv", "x;y\n1;2\n3;4\n");
  RunResult r = run_travine(dir, {"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to", "parquet",
                                  "--delimiter", ";", "--columns", "y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Destination Parquet file  : "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "o" / "a.parquet"));
  r = run_travine(dir, {"summary", (dir / "o" / "a.parquet").string()});
  EXPECT_EQ(r.out.find("- x:"), std::string::npos) << r.out;

  fs::create_directories(dir / "sig");
  write_file(dir / "sig" / "s.SIG", std::string(8, '\0'));
  r = run_travine(dir, {"convert", (dir / "sig").string(), (dir / "h5").string(), "--to", "hdf5", "--from", "raw",
                        "--fs", "100", "--extension", "SIG", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir / "h5" / "s.h5"));

  r = run_travine(dir, {"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to", "parquet",
                        "--delimiter", ";", "--no-overwrite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: Output already exists"), std::string::npos) << r.err;
}

TEST(TravineCliConvert, UsageErrorsExitTwo) {
  TempDir dir;
  write_file(dir / "a.csv", "x\n1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to", "xlsx"},
        std::vector<std::string>{"convert", (dir / "a.csv").string(), (dir / "o").string()},
        std::vector<std::string>{"merge", dir.path().string(), (dir / "m").string(), "--format", "parquet", "--to",
                                 "mat"}}) {
    EXPECT_EQ(run_travine(dir, args).status, 2) << args[0];
  }
}

TEST(TravineCliConvert, MergeParquetFolderAndMissingFolder) {
  TempDir dir;
  fs::create_directories(dir / "in");
  write_file(dir / "in" / "a.csv", "x\n1\n");
  write_file(dir / "in" / "b.csv", "x\n2\n");
  ASSERT_EQ(run_travine(dir, {"convert", (dir / "in").string(), (dir / "pq").string(), "--to", "parquet",
                              "--pattern", "*.csv", "--quiet"})
                .status,
            0);
  RunResult r = run_travine(dir, {"merge", (dir / "pq").string(), (dir / "all.parquet").string(), "--format",
                                  "parquet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Saved combined Parquet file: "), std::string::npos);
  r = run_travine(dir, {"merge", (dir / "nope").string(), (dir / "m.h5").string(), "--format", "hdf5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: Path not found"), std::string::npos) << r.err;
}

}  // namespace
