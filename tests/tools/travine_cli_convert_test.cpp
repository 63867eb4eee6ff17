// travine convert and travine merge: the member chosen by the source, options reaching the
// library, quiet runs, progress lines only on a terminal, refused outputs, killed runs, and exit
// statuses.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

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

// Three runs share the folder: the first writes o/a.parquet, the second converts raw files on its
// own, and the third needs the first one's output to be there so that --no-overwrite has something
// to refuse.
TEST(TravineCliConvert, FileAndFolderConversionsWithOptions) {
  TempDir dir;
  write_file(dir / "a.csv", "x;y\n1;2\n3;4\n");
  // The file separates its cells with semicolons, so column y can only be picked out if
  // --delimiter reaches the CSV reader.
  RunResult r = run_travine(dir, {"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to",
                                  "parquet", "--delimiter", ";", "--columns", "y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Destination Parquet file  : "), std::string::npos);
  EXPECT_TRUE(fs::exists(dir / "o" / "a.parquet"));
  // Reads the result back through the tool itself: no "- x:" entry means --columns kept x out of
  // the file, not just out of the report.
  r = run_travine(dir, {"summary", (dir / "o" / "a.parquet").string()});
  EXPECT_EQ(r.out.find("- x:"), std::string::npos) << r.out;

  fs::create_directories(dir / "sig");
  write_file(dir / "sig" / "s.SIG", std::string(8, '\0'));
  // The extension is given without a dot and in capitals, as in s.SIG, and the output still takes
  // the plain .h5 ending. With --quiet a successful run prints nothing.
  r = run_travine(dir, {"convert", (dir / "sig").string(), (dir / "h5").string(), "--to", "hdf5",
                        "--from", "raw", "--fs", "100", "--extension", "SIG", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(fs::exists(dir / "h5" / "s.h5"));

  // a.parquet is still there from the first run, so this one must refuse with status 1, the status
  // for a failed run, not the 2 for a wrong command line.
  r = run_travine(dir, {"convert", (dir / "a.csv").string(), (dir / "o").string(), "--to",
                        "parquet", "--delimiter", ";", "--no-overwrite"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: Output already exists"), std::string::npos) << r.err;
}

// Three command lines that are wrong in themselves: a target format that is not offered, convert
// without --to, and merge with --to added to its --format. The sources exist, so status 2 cannot
// come from a missing file.
TEST(TravineCliConvert, UsageErrorsExitTwo) {
  TempDir dir;
  write_file(dir / "a.csv", "x\n1\n");
  // The element type is spelled out in the list because a range-for cannot deduce one from nested
  // braces alone.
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
  // Merging needs Parquet inputs, so the CSV files are converted first; ASSERT stops here, since
  // the merge below would mean nothing without them.
  ASSERT_EQ(run_travine(dir, {"convert", (dir / "in").string(), (dir / "pq").string(), "--to",
                              "parquet", "--pattern", "*.csv", "--quiet"})
                .status,
            0);
  RunResult r = run_travine(
      dir, {"merge", (dir / "pq").string(), (dir / "all.parquet").string(), "--format", "parquet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("Saved combined Parquet file: "), std::string::npos);
  // A missing folder is found only when the run starts, so it gives status 1 and an error line,
  // not the usage status 2.
  r = run_travine(dir,
                  {"merge", (dir / "nope").string(), (dir / "m.h5").string(), "--format", "hdf5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("error: Path not found"), std::string::npos) << r.err;
}

// The same command on a pseudo-terminal, through script(1): its output as the terminal shows it.
std::optional<std::string> run_on_terminal(const TempDir& dir,
                                           const std::vector<std::string>& args) {
  // Without script(1) there is no pseudo-terminal to offer; nullopt lets the caller tell that
  // apart from a command that printed nothing.
  if (std::system("command -v script >/dev/null 2>&1") != 0) return std::nullopt;
  // The -q option drops script's own messages, -e passes on the command's exit status, and the
  // typescript goes to /dev/null while the output still reaches the pipe. The command line is
  // quoted a second time because -c takes it as one argument: 'a' becomes ''\''a'\'''.
  const RunResult r = kestrion_test::run_shell(
      dir,
      "script -qec " + kestrion_test::shell_quote(kestrion_test::cli_command(args)) + " /dev/null");
  // A command that fails on the terminal gives nullopt as well, so callers cannot tell it from a
  // missing terminal by the result alone.
  if (r.status != 0) return std::nullopt;
  return r.out;
}

// The same two command lines run first through a pipe and then on a terminal, so only the kind of
// standard output differs. The merge reads the pq folder that the convert before it fills, so the
// order matters.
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
  // The pipe checks above have already run by now; only the terminal half is given up.
  if (!shown) GTEST_SKIP() << "script(1) cannot give the command a pseudo-terminal here";
  // Each source has one column and one data row, hence 1 vars and 1 samples.
  EXPECT_NE(shown->find("  [1/2] a.csv -> a.parquet (1 vars, 1 samples)"), std::string::npos)
      << *shown;
  EXPECT_NE(shown->find("  [2/2] b.csv -> b.parquet (1 vars, 1 samples)"), std::string::npos)
      << *shown;
  EXPECT_NE(shown->find("Done. Wrote 2 Parquet file(s) to "), std::string::npos) << *shown;
  const std::optional<std::string> merged = run_on_terminal(dir, merge);
  // The terminal has just worked for convert, so nullopt here means the merge failed and is a
  // failure, not a reason to skip.
  ASSERT_TRUE(merged);
  EXPECT_NE(merged->find("  [1/2] a.parquet (1 variables)"), std::string::npos) << *merged;
  std::vector<std::string> quiet = convert;
  quiet.push_back("--quiet");
  // An empty optional does not equal an empty string, so a failed run cannot pass for a quiet one.
  EXPECT_EQ(run_on_terminal(dir, quiet), std::string());
}

// Numbers that no compression shrinks much, as CSV rows.
std::string noise_csv(std::size_t rows) {
  std::string text = "x,y\n";
  // Draws two values per row: row i takes x[2i] and x[2i + 1], so row 3 uses values 6 and 7. The
  // fixed seed makes the same text on every run.
  const std::vector<double> x = kestrion_test::random_samples(rows * 2, 5);
  for (std::size_t i = 0; i < rows; ++i)
    text += std::to_string(x[2 * i]) + "," + std::to_string(x[2 * i + 1]) + "\n";
  return text;
}

// A full disk or a read-only destination stops a folder conversion at the first output it
// refuses, with one line naming that output and the system's reason and exit status 1, also with
// --skip-invalid and --quiet; an unreadable source before it is still skipped with its line.
TEST(TravineCliConvert, RefusedOutputsStopTheRunWithOneLine) {
  TempDir dir;
  // The mount holds 1 << 20 = 1,048,576 bytes. The sources stay in dir, outside it, so only
  // outputs use up its space.
  kestrion_test::ScratchMount mount(1 << 20);
  SKIP_WITHOUT_MOUNT(mount);
  const fs::path src = dir / "csv";
  fs::create_directories(src);
  // The names set the order of events: a converts, b is invalid and skipped, c_big does not fit,
  // and d shows whether the run went on after the refusal.
  write_file(src / "a.csv", "x,y\n1,2\n");
  write_file(src / "b.csv", "");
  // As doubles, 150,000 rows of two columns take 150,000 * 2 * 8 = 2,400,000 bytes, more than
  // twice the mount, and noise leaves compression little to gain.
  write_file(src / "c_big.csv", noise_csv(150'000));
  write_file(src / "d.csv", "x,y\n3,4\n");
  for (const char* to : {"hdf5", "mat", "parquet"}) {
    SCOPED_TRACE(to);
    // Only hdf5 has an ending that differs from its option name; mat and parquet just get a dot in
    // front.
    const std::string ext = std::string(to) == "hdf5" ? ".h5" : std::string(".") + to;
    const fs::path dest = mount / to;
    RunResult r = run_travine(dir, {"convert", src.string(), dest.string(), "--from", "csv", "--to",
                                    to, "--skip-invalid", "--quiet"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The whole text is compared, so a second line, or a mention of b.csv under --quiet, would
    // fail the test.
    EXPECT_EQ(r.err, "error: Cannot write " + (dest / ("c_big" + ext)).string() +
                         ": No space left on device\n");
    EXPECT_TRUE(fs::exists(dest / ("a" + ext)));
    EXPECT_FALSE(fs::exists(dest / ("d" + ext)));
    // The one entry is the finished a file, so nothing of the refused c_big output is left under
    // any name.
    EXPECT_EQ(kestrion_test::entries_in(dest), 1u);

    // Runs again without --quiet to see the report: the skip line appears even through a pipe,
    // while c_big and the closing "Done." line must not.
    r = run_travine(dir, {"convert", src.string(), dest.string(), "--from", "csv", "--to", to,
                          "--skip-invalid"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("  [2/4] SKIP b.csv (ValueError: Empty CSV file: " +
                         (src / "b.csv").string() + ")\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("c_big"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Done."), std::string::npos) << r.out;
    // Gives the space back, so the next format starts on an empty mount and is stopped by c_big,
    // not by leftovers.
    fs::remove_all(dest);
  }

  // The folder and its old file have to be made before the remount, since nothing can be written
  // afterwards.
  fs::create_directories(mount / "kept");
  write_file(mount / "kept" / "a.h5", "old");
  mount.make_read_only();
  // The destination folder exists here, so the first refusal comes at an output file, a.h5, whose
  // old content must survive.
  RunResult r = run_travine(dir, {"convert", src.string(), (mount / "kept").string(), "--from",
                                  "csv", "--to", "hdf5", "--skip-invalid", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: Cannot write " + (mount / "kept" / "a.h5").string() +
                       ": Read-only file system\n");
  EXPECT_EQ(kestrion_test::read_file(mount / "kept" / "a.h5"), "old");
  // This destination does not exist yet, so the run already fails at creating the folder, and the
  // message names the folder instead of a file.
  r = run_travine(dir, {"convert", src.string(), (mount / "new").string(), "--from", "csv", "--to",
                        "parquet", "--skip-invalid", "--quiet"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "error: Cannot create the folder " + (mount / "new").string() +
                       ": Read-only file system\n");
}

// Whether the process `pid` holds a file without a name in `folder` (what an unnamed output file
// shows as under /proc: "{folder}/#{inode} (deleted)").
bool holds_unnamed_file_in(pid_t pid, const fs::path& folder) {
  std::error_code ec;
  const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
  // If the process is gone, the listing fails into ec and the loop has nothing to go through,
  // which gives false.
  for (const auto& entry : fs::directory_iterator(fds, ec)) {
    const fs::path target = fs::read_symlink(entry.path(), ec);
    // rfind with position 0 tests for a prefix. A descriptor closed between listing and reading
    // sets ec and is passed over.
    if (!ec && target.string().rfind((folder / "#").string(), 0) == 0) return true;
  }
  return false;
}

// `kill -9` in the middle of a conversion leaves the old output whole and nothing beside it.
TEST(TravineCliConvert, AKilledConversionLeavesNothingBehind) {
  TempDir dir;
  std::string samples;
  for (const double x : kestrion_test::random_samples(1 << 21, 9)) {
    // Scaling by 32000 keeps each value within the int16 range. The low byte goes first: -0.5
    // becomes -16000, or 0xC180, stored as 80 C1. The 1 << 21 samples make 4 MiB.
    const auto v = static_cast<std::int16_t>(x * 32000);
    samples += static_cast<char>(v & 0xff);
    samples += static_cast<char>((v >> 8) & 0xff);
  }
  write_file(dir / "big.sig", samples);
  fs::create_directories(dir / "out");
  write_file(dir / "out" / "big.h5", "old");
  for (int attempt = 0; attempt < 3; ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child becomes the tool through exec and keeps its pid, so the parent can look up that
    // pid under /proc. No shell stands between them to take the signal instead.
    if (child == 0) {
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execl(TRAVINE_CLI, TRAVINE_CLI, "convert", (dir / "big.sig").c_str(), (dir / "out").c_str(),
              "--to", "hdf5", "--fs", "1000", "--compression-level", "9",
              static_cast<char*>(nullptr));
      // Reached only if exec fails; _exit ends the child without running the test program's exit
      // handlers or flushing its copied buffers.
      _exit(127);
    }
    bool caught = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      // An open unnamed file in the destination shows that the output is being written at this
      // moment, which is when the kill has to come.
      if (holds_unnamed_file_in(child, dir / "out")) {
        caught = true;
        break;
      }
      if (::waitpid(child, &status, WNOHANG) == child) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    if (!caught) continue;  // it finished before it was seen writing: once more
    // Confirms that the signal ended the process, so the checks below are about an interrupted run
    // and not one that exited by itself.
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(kestrion_test::read_file(dir / "out" / "big.h5"), "old");
    EXPECT_EQ(kestrion_test::entries_in(dir / "out"), 1u);
    return;
  }
  GTEST_SKIP() << "the conversion finished before it could be caught writing";
}

// The HDF5 merge takes --compression none, as convert does; a damaged source is named.
TEST(TravineCliConvert, Hdf5MergeTakesNoCompressionAndNamesADamagedSource) {
  TempDir dir;
  fs::create_directories(dir / "in");
  write_file(dir / "in" / "a.csv", "x\n1\n2\n");
  // Makes a valid HDF5 file with the tool itself; the merge reads it, and half of it serves as the
  // damaged source later.
  ASSERT_EQ(run_travine(dir, {"convert", (dir / "in").string(), (dir / "h5").string(), "--to",
                              "hdf5", "--pattern", "*.csv", "--quiet"})
                .status,
            0);
  RunResult r = run_travine(dir, {"merge", (dir / "h5").string(), (dir / "m.h5").string(),
                                  "--format", "hdf5", "--compression", "none", "--quiet"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists(dir / "m.h5"));

  const std::string whole = kestrion_test::read_file(dir / "h5" / "a.h5");
  // Half of a valid file still begins like HDF5 but lacks the rest of its data. a.h5 stays whole
  // beside it, so the error has to name b.h5 and not just the folder.
  write_file(dir / "h5" / "b.h5", whole.substr(0, whole.size() / 2));
  r = run_travine(dir, {"merge", (dir / "h5").string(), (dir / "m2.h5").string(), "--format",
                        "hdf5", "--quiet"});
  EXPECT_EQ(r.status, 1);
  // The text must start with the damaged file's path, and the count below keeps the message to a
  // single line.
  EXPECT_EQ(r.err.rfind("error: " + (dir / "h5" / "b.h5").string() + ": ", 0), 0u) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

}  // namespace

namespace {

// Folders converted and merged with --jobs 1 and --jobs 2: the same standard output, byte for
// byte, and the same files; on workers, a source that crashes the HDF5 library is one SKIP line.
TEST(TravineCliConvert, JobsGiveTheReportAndFilesOfOneProcess) {
  TempDir dir;
  fs::create_directories(dir / "csv");
  for (int i = 0; i < 6; ++i) {
    std::string rows = "t,v\n";
    // File i gets 5 + i rows with v = k * i, so the files differ in length and content: r2 has 7
    // rows with v from 0 to 12.
    for (int k = 0; k < 5 + i; ++k) rows += std::to_string(k) + "," + std::to_string(k * i) + "\n";
    write_file(dir / "csv" / ("r" + std::to_string(i) + ".csv"), rows);
  }
  // An empty source among valid ones: the first command skips it, while the second runs without
  // --skip-invalid, so failing runs are compared too.
  write_file(dir / "csv" / "r3b.csv", "");
  const std::string h5 = std::string(KESTRION_SOURCE_DIR) + "/tests/data/hdf5/table.h5";
  std::string crashing = kestrion_test::read_file(h5);
  // Guards the two writes below, which index the string directly and need offsets 10980 and 10982
  // to exist.
  ASSERT_GT(crashing.size(), 10982u);
  crashing[10980] = '\x00';
  crashing[10982] = '\x80';
  fs::create_directories(dir / "h5");
  fs::copy_file(h5, dir / "h5" / "a.h5");
  write_file(dir / "h5" / "b.h5", crashing);
  fs::copy_file(h5, dir / "h5" / "c.h5");
  const std::vector<std::vector<std::string>> commands = {
      {"convert", (dir / "csv").string(), (dir / "out").string(), "--to", "parquet", "--from",
       "csv", "--skip-invalid"},
      {"convert", (dir / "csv").string(), (dir / "out").string(), "--to", "mat", "--from", "csv"},
      {"merge", (dir / "out").string(), (dir / "all.parquet").string(), "--format", "parquet"},
  };
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0] + " " + command[1]);
    std::vector<RunResult> runs;
    std::vector<std::string> outputs;
    for (const char* jobs : {"1", "2"}) {
      // Each convert starts without the out folder, so the second run does not meet files that the
      // first one left.
      if (command[0] == "convert") fs::remove_all(dir / "out");
      auto args = command;
      args.insert(args.end(), {"--jobs", jobs});
      runs.push_back(run_travine(dir, args));
      const fs::path output =
          command[0] == "merge" ? dir / "all.parquet" : dir / "out" / "r0.parquet";
      outputs.push_back(fs::exists(output) ? kestrion_test::read_file(output) : std::string());
    }
    // Neither run is checked against fixed text; what counts is that two workers give the same
    // output, errors and status as one.
    EXPECT_EQ(runs[0].out, runs[1].out);
    EXPECT_EQ(runs[0].err, runs[1].err);
    EXPECT_EQ(runs[0].status, runs[1].status);
    EXPECT_EQ(outputs[0], outputs[1]);
  }
  // With --jobs 1 the crash would end the tool itself.
  const RunResult r =
      run_travine(dir, {"convert", (dir / "h5").string(), (dir / "out").string(), "--to", "parquet",
                        "--from", "hdf5", "--skip-invalid", "--jobs", "2"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The expected text stops before the signal's number, so the test does not depend on which
  // signal ends the worker.
  EXPECT_NE(r.out.find("SKIP b.h5 (ValueError: " + (dir / "h5" / "b.h5").string() +
                       ": the HDF5 library crashed (signal "),
            std::string::npos)
      << r.out;
  // The sources on both sides of the crashing one are still converted, so a lost worker costs only
  // the file it was reading.
  EXPECT_TRUE(fs::exists(dir / "out" / "a.parquet"));
  EXPECT_TRUE(fs::exists(dir / "out" / "c.parquet"));
}

}  // namespace
