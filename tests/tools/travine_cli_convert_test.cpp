// travine convert and travine merge: the member chosen by the source, options reaching the
// library, quiet runs, progress lines only on a terminal, and exit statuses.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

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
  RunResult r = run_travine(dir, {"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to",
                                  "parquet", "--delimiter", ";", "--columns", "y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Destination Parquet file  : "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "o" / "a.parquet"));
  r = run_travine(dir, {"summary", (dir / "o" / "a.parquet").string()});
  EXPECT_EQ(r.out.find("- x:"), std::string::npos) << r.out;

  fs::create_directories(dir / "sig");
  write_file(dir / "sig" / "s.SIG", std::string(8, '\0'));
  r = run_travine(dir, {"convert", (dir / "sig").string(), (dir / "h5").string(), "--to", "hdf5",
                        "--from", "raw", "--fs", "100", "--extension", "SIG", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir / "h5" / "s.h5"));

  r = run_travine(dir, {"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to",
                        "parquet", "--delimiter", ";", "--no-overwrite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: Output already exists"), std::string::npos) << r.err;
}

TEST(TravineCliConvert, UsageErrorsExitTwo) {
  TempDir dir;
  write_file(dir / "a.csv", "x\n1\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to",
                                 "xlsx"},
        std::vector<std::string>{"convert", (dir / "a.csv").string(), (dir / "o").string()},
        std::vector<std::string>{"merge", dir.path().string(), (dir / "m").string(), "--format",
                                 "parquet", "--to", "mat"}}) {
    EXPECT_EQ(run_travine(dir, args).status, 2) << args[0];
  }
}

TEST(TravineCliConvert, MergeParquetFolderAndMissingFolder) {
  TempDir dir;
  fs::create_directories(dir / "in");
  write_file(dir / "in" / "a.csv", "x\n1\n");
  write_file(dir / "in" / "b.csv", "x\n2\n");
  ASSERT_EQ(run_travine(dir, {"convert", (dir / "in").string(), (dir / "pq").string(), "--to",
                              "parquet", "--pattern", "*.csv", "--quiet"})
                .status,
            0);
  RunResult r = run_travine(
      dir, {"merge", (dir / "pq").string(), (dir / "all.parquet").string(), "--format", "parquet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Saved combined Parquet file: "), std::string::npos);
  r = run_travine(dir,
                  {"merge", (dir / "nope").string(), (dir / "m.h5").string(), "--format", "hdf5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: Path not found"), std::string::npos) << r.err;
}

// The same command on a pseudo-terminal, through script(1): its output as the terminal shows it.
std::optional<std::string> run_on_terminal(const TempDir& dir,
                                           const std::vector<std::string>& args) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) return std::nullopt;
  const RunResult r = kestrion_test::run_shell(
      dir,
      "script -qec " + kestrion_test::shell_quote(kestrion_test::cli_command(args)) + " /dev/null");
  if (r.status != 0) return std::nullopt;
  return r.out;
}

TEST(TravineCliConvert, ProgressLinesOnlyOnATerminal) {
  TempDir dir;
  fs::create_directories(dir / "in");
  write_file(dir / "in" / "a.csv", "x\n1\n");
  write_file(dir / "in" / "b.csv", "x\n2\n");
  const std::vector<std::string> convert = {
      "convert", (dir / "in").string(), (dir / "pq").string(), "--to", "parquet", "--pattern",
      "*.csv"};
  const std::vector<std::string> merge = {"merge", (dir / "pq").string(),
                                          (dir / "all.parquet").string(), "--format", "parquet"};

  // Through a pipe: the report without the line per file.
  RunResult r = run_travine(dir, convert);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Files to convert            : 2"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Done. Wrote 2 Parquet file(s) to "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[1/2]"), std::string::npos) << r.out;
  r = run_travine(dir, merge);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Saved combined Parquet file: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("[1/2]"), std::string::npos) << r.out;

  // On a terminal: a line per file too, and nothing at all with --quiet.
  const std::optional<std::string> shown = run_on_terminal(dir, convert);
  if (!shown) GTEST_SKIP() << "script(1) cannot give the command a pseudo-terminal here";
  EXPECT_NE(shown->find("  [1/2] a.csv -> a.parquet (1 vars, 1 samples)"), std::string::npos)
      << *shown;
  EXPECT_NE(shown->find("  [2/2] b.csv -> b.parquet (1 vars, 1 samples)"), std::string::npos)
      << *shown;
  EXPECT_NE(shown->find("Done. Wrote 2 Parquet file(s) to "), std::string::npos) << *shown;
  const std::optional<std::string> merged = run_on_terminal(dir, merge);
  ASSERT_TRUE(merged);
  EXPECT_NE(merged->find("  [1/2] a.parquet (1 variables)"), std::string::npos) << *merged;
  std::vector<std::string> quiet = convert;
  quiet.push_back("--quiet");
  EXPECT_EQ(run_on_terminal(dir, quiet), std::string());
}

}  // namespace
