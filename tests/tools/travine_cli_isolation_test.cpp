// travine reads HDF5 and MAT v7.3 files in a child process: a crash or a hang inside the HDF5
// library ends in one error line and status 1, and everything else ends as before.

#include <gtest/gtest.h>
#include <hdf5.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tools/cli_runner.h"

namespace {

using kestrion_test::cli_command;
using kestrion_test::read_file;
using kestrion_test::run_cli;
using kestrion_test::run_shell;
using kestrion_test::RunResult;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// Damaged metadata that makes the HDF5 library itself crash or loop for ever
// (tests/data/make_damaged_hdf5.py).
const std::string DAMAGED = std::string(KESTRION_SOURCE_DIR) + "/tests/data/damaged/";
const std::string CRASHING = DAMAGED + "crashes_hdf5_library.h5";
const std::string HANGING = DAMAGED + "hangs_hdf5_library.h5";

// The same HDF5 bytes as a MAT v7.3 file: MATLAB's 128-byte header and a 512-byte user block.
std::string as_mat_v73(const std::string& hdf5) {
  std::string header = "MATLAB 7.3 MAT-file, Platform: GLNXA64, HDF5 schema 1.00 .";
  header.resize(116, ' ');
  header += std::string(8, '\0') + std::string("\x00\x02IM", 4);
  header.resize(512, '\0');
  return header + hdf5;
}

// Under AddressSanitizer a crash is reported and ended by the sanitizer (with another signal).
void expect_crash_line(const RunResult& r, const std::string& path) {
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  const std::string line = "error: " + path + ": the HDF5 library crashed (signal ";
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
#else
  EXPECT_EQ(r.err, line + "11)\n");
#endif
}

TEST(TravineCliIsolation, ACrashInsideTheHdf5LibraryEndsInOneErrorLine) {
  TempDir dir;
  const auto v73 = dir / "crashes.mat";
  write_file(v73, as_mat_v73(read_file(CRASHING)));
  for (const std::string& path : {CRASHING, v73.string()}) {
    const std::vector<std::vector<std::string>> calls = {
        {"summary", path},
        {"dump", path},
        {"channels", path},
        {"spectrum", path, "--channel", "time", "--view", "magnitude"},
        {"psd", path, "--segment", "2", "--overlap", "0", "--window", "rectangular"},
        {"spectrogram", path, "--frame", "2", "--hop", "1", "--window", "rectangular"},
        {"convert", path, (dir / "out.parquet").string(), "--to", "parquet"},
    };
    for (const auto& call : calls) {
      SCOPED_TRACE(call[0] + " " + path);
      expect_crash_line(run_cli(dir, call), path);
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.parquet"));
}

// Folder conversions and merges read HDF5 and MAT v7.3 files in the child too. With worker
// processes a file that crashes one is a failed file of its own; with one job the files are read
// in the child, and the line names the folder the command was given.
TEST(TravineCliIsolation, ACrashInAFolderConversionOrMergeEndsInOneErrorLine) {
  TempDir dir;
  const auto hdf5_folder = dir / "hdf5";
  const auto mat_folder = dir / "mat";
  std::filesystem::create_directories(hdf5_folder);
  std::filesystem::create_directories(mat_folder);
  write_file(hdf5_folder / "a.h5", read_file(CRASHING));
  write_file(mat_folder / "a.mat", as_mat_v73(read_file(CRASHING)));
  const std::string hdf5 = hdf5_folder.string(), mat = mat_folder.string();
  const std::string out = (dir / "out").string();
  const std::vector<std::vector<std::string>> calls = {
      {"convert", hdf5, out, "--to", "parquet", "--from", "hdf5", "--jobs", "1"},
      {"convert", mat, out, "--to", "parquet", "--from", "mat", "--jobs", "1"},
      {"merge", hdf5, out + ".h5", "--format", "hdf5", "--jobs", "1"},
      {"merge", mat, out + ".h5", "--format", "mat", "--to", "hdf5", "--jobs", "1"},
      {"merge", mat, out + ".mat", "--format", "mat", "--jobs", "1"},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call[0] + " " + call[1] + " " + call[2]);
    expect_crash_line(run_cli(dir, call), call[1]);
  }
}

TEST(TravineCliIsolation, AReadPastItsTimeLimitIsStopped) {
  TempDir dir;
  // Opening a pipe nobody writes to waits for ever too (where the reader does not refuse it).
  const auto pipe = dir / "stuck.h5";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const std::vector<std::vector<std::string>> calls = {
      {"summary", HANGING},
      {"dump", HANGING},
      {"channels", HANGING},
      {"psd", HANGING, "--channel", "time", "--segment", "2", "--overlap", "0", "--window",
       "rectangular"},
      {"convert", HANGING, (dir / "out.parquet").string(), "--to", "parquet"},
      {"summary", pipe.string()}};
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const std::string& path = calls[i][1];
    // The limit's two names, in turn.
    const std::string option = i % 2 == 0 ? "--file-timeout" : "--timeout";
    SCOPED_TRACE(calls[i][0] + " " + path + " " + option);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> args = calls[i];
    args.insert(args.end(), {option, "0.5"});
    const RunResult r = run_cli(dir, args);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: " + path + ": did not finish within 0.5 s\n");
    EXPECT_EQ(r.out, "");
  }
  // A MAT file is looked into before the read, to see whether it is v7.3; a pipe is not, and the
  // MAT reader refuses it.
  const auto mat_pipe = dir / "stuck.mat";
  ASSERT_EQ(mkfifo(mat_pipe.c_str(), 0600), 0);
  for (const char* timeout : {"", "0.5"}) {
    std::vector<std::string> args = {"summary", mat_pipe.string()};
    if (*timeout) args.insert(args.end(), {"--timeout", timeout});
    const RunResult r = run_shell(dir, "timeout 20 " + cli_command(args));  // 124 if it waits
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: Not a file: " + mat_pipe.string() + "\n");
  }
  for (const std::string limit : {"0", "-1", "soon"}) {
    for (const char* option : {"--file-timeout", "--timeout"}) {
      const RunResult refused = run_cli(dir, {"summary", HANGING, option, limit});
      EXPECT_EQ(refused.status, 2);
      EXPECT_NE(
          refused.err.find("--file-timeout: must be a positive number of seconds, got " + limit),
          std::string::npos)
          << refused.err;
    }
  }
}

// In a folder the limit is each file's: the file that overruns it fails alone, as a file that
// cannot be read does, and the others are converted; without --skip-invalid its line ends the run.
TEST(TravineCliIsolation, AFolderFileThatOverrunsTheLimitFailsAlone) {
  TempDir dir;
  const auto src = dir / "src";
  std::filesystem::create_directories(src);
  write_file(src / "a.h5", read_file(DAMAGED + "../hdf5/table.h5"));
  write_file(src / "b.h5", read_file(HANGING));
  const std::string hanging = (src / "b.h5").string();
  const std::string overran = hanging + ": did not finish within 0.5 s";
  for (const char* jobs : {"1", "2"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const auto out = dir / (std::string("pq") + jobs);
    const RunResult skipped =
        run_cli(dir, {"convert", src.string(), out.string(), "--to", "parquet", "--from", "hdf5",
                      "--skip-invalid", "--jobs", jobs, "--file-timeout", "0.5"});
    EXPECT_EQ(skipped.status, 0) << skipped.err;
    EXPECT_NE(skipped.out.find("[2/2] SKIP b.h5 (ValueError: " + overran + ")\n"),
              std::string::npos)
        << skipped.out;
    EXPECT_TRUE(std::filesystem::exists(out / "a.parquet"));

    const RunResult stopped =
        run_cli(dir, {"merge", src.string(), (dir / "m.h5").string(), "--format", "hdf5", "--jobs",
                      jobs, "--timeout", "0.5"});
    EXPECT_EQ(stopped.status, 1);
    EXPECT_EQ(stopped.err, "error: " + overran + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "m.h5"));
  }
}

// A float64 dataset of `count` values in a new HDF5 file.
void write_hdf5_samples(const std::filesystem::path& path, hsize_t count) {
  const std::vector<double> values(count, 0.25);
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const hid_t space = H5Screate_simple(1, &count, nullptr);
  const hid_t set =
      H5Dcreate2(file, "x", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
  H5Dclose(set);
  H5Sclose(space);
  H5Fclose(file);
}

// The child's own ends pass through: its exit status, its output, and a closed pipe, which ends
// the tool as quietly as it ended the child.
TEST(TravineCliIsolation, TheChildsOwnEndsPassThrough) {
  TempDir dir;
  const auto path = dir / "x.h5";
  write_hdf5_samples(path, 100000);

  // Without a limit, and with one far beyond any read (more than the system's timer holds).
  for (const std::string limit : {"", "1e300"}) {
    std::vector<std::string> args = {"summary", path.string()};
    if (!limit.empty()) args.insert(args.end(), {"--timeout", limit});
    const RunResult summary = run_cli(dir, args);
    EXPECT_EQ(summary.status, 0) << summary.err;
    EXPECT_NE(summary.out.find("x: shape=(100000,), dtype=float64"), std::string::npos)
        << summary.out;
  }

  // A usage error found after the read, in the child.
  const RunResult usage =
      run_cli(dir, {"spectrum", path.string(), "--channel", "y", "--view", "magnitude"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err.rfind("error: no vector 'y' in " + path.string(), 0), 0u) << usage.err;

  const RunResult cut = run_shell(dir, cli_command({"dump", path.string()}) + " | head -c 100");
  EXPECT_EQ(cut.out.size(), 100u);
  EXPECT_EQ(cut.err, "");
}

}  // namespace
