// Runs the travine executable as a script would and checks its output and exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "dsp/windows_class.h"
#include "support/test_support.h"
#include "tools/cli_runner.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/parquet/parquet_writer.h"

namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;

using kestrion_test::csv_rows;
using kestrion_test::run_cli;
using kestrion_test::RunResult;

// Drives the tool over raw signals, HDF5, Parquet and MAT files, and through its window and
// spectrum commands, and checks the printed text, the JSON dump and the exit status. Inputs are
// built byte by byte in a temporary directory, written with the library's Parquet writer, or taken
// from the source tree's test data. Expected numbers are worked out from the input or computed
// with the library's own functions. Through all of it runs one rule: status 0 for success, 1 for
// an error in the data or the computation, 2 for a wrong command line.
std::string int16_file_bytes(int n) {
  std::string bytes;
  for (int i = 0; i < n; ++i) {
    // Climbs from -400 at i = 0 to 590 at i = 99 and starts again; these are the min and max the
    // summary must show.
    const auto v = static_cast<std::int16_t>((i % 100) * 10 - 400);
    char le[2];
    // The two bytes are copied in the machine's own order, which is the little-endian order the
    // name le speaks of only on a little-endian machine.
    std::memcpy(le, &v, 2);
    bytes.append(le, 2);
  }
  return bytes;
}

TEST(TravineCli, SummaryOfAnInt16File) {
  TempDir dir;
  const auto path = dir / "tone.sig";
  write_file(path, int16_file_bytes(8000));
  // No --dtype is given, so the int16 in the output is the default. From --fs follow dt = 1 / 8000
  // = 0.000125 s and T = 8000 / 8000 = 1.0 s.
  const RunResult r = run_cli(dir, {"summary", path.string(), "--fs", "8000"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "File      : " + path.string() +
                       "\n"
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
  // Three bytes are no whole number of int16 samples. The cases with --fs 0 and with an unknown
  // dtype use this same file and still report the option, so those checks come before the size
  // check.
  write_file(odd, "abc");
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // expected start of standard error
  } cases[] = {
      {{"summary", odd.string(), "--dtype", "int16", "--fs", "1"},
       1,
       "error: File size (3 bytes) is not a multiple of int16 sample size (2 bytes): " +
           odd.string() + "\n"},
      {{"summary", odd.string(), "--fs", "0"}, 1, "error: fs must be positive, got 0.0\n"},
      {{"summary", odd.string(), "--fs", "1", "--dtype", "double"},
       1,
       "error: Unsupported raw-signal dtype 'double'."},
      {{"summary", (dir / "none.sig").string(), "--fs", "1"},
       1,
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
    // Compares only the start, as long as the expected text; an empty expectation accepts whatever
    // was printed. Output that is too short yields a shorter string and fails.
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

TEST(TravineCli, HelpOnTheToolAndEachSubcommand) {
  TempDir dir;
  for (const auto& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                {"summary", "--help"},
                                                                {"dump", "--help"},
                                                                {"window", "--help"},
                                                                {"spectrum", "--help"}}) {
    const RunResult r = run_cli(dir, args);
    // Asking for help is a success and prints to standard output, while a call with no arguments
    // at all ends in status 2 in the test above.
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage"), std::string::npos) << r.out;
  }
}

TEST(TravineCli, VersionNamesTheToolAndItsVersion) {
  TempDir dir;
  const RunResult r = run_cli(dir, {"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, std::string("travine ") + KESTRION_VERSION_TEXT + "\n");
  EXPECT_EQ(r.err, "");
}

TEST(TravineCli, DumpDescribesTheRecordAsJson) {
  TempDir dir;
  const auto path = dir / "f.sig";
  // Each value tests one form: 0.1f must print as 0.1, not with the extra digits it has as a
  // double; NaN and minus infinity have no JSON number and become strings.
  const float samples[] = {0.1f, NAN, -INFINITY, 2.5f};
  write_file(path, std::string(reinterpret_cast<const char*>(samples), sizeof samples));
  const RunResult r = run_cli(dir, {"dump", path.string(), "--fs", "2", "--dtype", "float32"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The ordered type keeps the keys as the tool wrote them, so the text comparisons with dump()
  // below check key order too.
  const auto doc = nlohmann::ordered_json::parse(r.out);
  EXPECT_EQ(doc["path"], path.string());
  EXPECT_EQ(doc["record"], "RawSignalFile");
  const auto& signal = doc["variables"][0];
  EXPECT_EQ(signal["name"], "signal");
  EXPECT_EQ(signal["kind"], "array");
  EXPECT_EQ(signal["dtype"], "float32");
  EXPECT_EQ(signal["shape"], nlohmann::json::array({4}));
  EXPECT_EQ(signal["values"].dump(), R"([0.1,"nan","-inf",2.5])");
  EXPECT_EQ(doc["variables"][1].dump(),
            R"({"name":"fs","kind":"scalar","dtype":"float64","value":2.0})");
  // The sample interval, 1 / fs = 1 / 2.
  EXPECT_EQ(doc["variables"][2]["value"], 0.5);
  EXPECT_EQ(doc["variables"][4].dump(), R"({"name":"dtype_name","kind":"text","value":"float32"})");

  // f32 is taken as another name for float32, and --limit cuts the list of values to its first
  // one.
  const RunResult limited =
      run_cli(dir, {"dump", path.string(), "--fs", "2", "--dtype", "f32", "--limit", "1"});
  ASSERT_EQ(limited.status, 0) << limited.err;
  EXPECT_EQ(nlohmann::json::parse(limited.out)["variables"][0]["values"].size(), 1u);
}

// One sample per line in number form: the catalogue's samples, read back exactly.
TEST(TravineCli, WindowPrintsTheCatalogueSamples) {
  TempDir dir;
  const RunResult hft95 = run_cli(dir, {"window", "hft95", "5"});
  ASSERT_EQ(hft95.status, 0) << hft95.err;
  // Exactly the library's samples, each in the shortest form that reads back to it.
  std::string expected_hft95;
  // The expected text comes from the library itself, so this shows that the tool prints the
  // samples unchanged, one to a line. It does not show that the samples are right.
  for (double value : dsp::Windows_Class::Flat_Top_HFT95_Win(5))
    expected_hft95 += Travine::number_form(value) + "\n";
  EXPECT_EQ(hft95.out, expected_hft95);
  EXPECT_NE(hft95.out.find("\n4.68075160"), std::string::npos) << hft95.out;  // the centre value

  const RunResult ultra = run_cli(dir, {"window", "ultraspherical", "8"});
  ASSERT_EQ(ultra.status, 0) << ultra.err;
  std::istringstream lines(ultra.out);
  // The values are given to six decimals, hence the tolerance of 5e-7, half a unit in the last
  // place.
  const double expected[] = {0.068476, 0.303219, 0.686847, 1, 1, 0.686847, 0.303219, 0.068476};
  std::string line;
  for (double value : expected) {
    // Stops at a missing line, before stod would be given text that was never read.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_NEAR(std::stod(line), value, 5e-7) << line;
  }
  // There is no ninth line.
  EXPECT_FALSE(std::getline(lines, line));

  const RunResult rect = run_cli(dir, {"window", "rectangular", "2"});
  EXPECT_EQ(rect.out, "1.0\n1.0\n");
}

TEST(TravineCli, WindowFailures) {
  TempDir dir;
  // Kinds and lengths the command line can judge end in status 2. Lengths that are accepted but
  // for which the window's calculation breaks down end in status 1: one sample gives the
  // ultraspherical window degree 0.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // expected start of standard error
  } cases[] = {
      {{"window", "ultraspherical", "2"}, 1, "error: UltraSphericalx0: Failed to find a minimum\n"},
      {{"window", "ultraspherical", "1"}, 1, "error: EstZero: division by zero (degree 0)\n"},
      {{"window", "flat_top_duda", "6"},
       1,
       "error: Flat_Top_Perfectly_Flat_Top_and_Equiripple_Win: Singular matrix\n"},
      {{"window", "hamming", "8"},
       2,
       "error: unknown window kind 'hamming'; choose one of: rectangular, "},
      {{"window", "hft95", "0"}, 2, ""},
      {{"window", "hft95", "many"}, 2, ""},
      {{"window", "hft95"}, 2, ""},
  };
  for (const auto& c : cases) {
    const RunResult r = run_cli(dir, c.args);
    // Reads the second argument for the message, so each case needs at least two.
    EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
    // A failure leaves standard output empty, so a script reading the samples gets no partial
    // window.
    EXPECT_EQ(r.out, "");
  }
}

// Takes the vector's storage as it lies in memory: 100 samples make 400 bytes in the machine's
// byte order.
std::string float32_file_bytes(const std::vector<float>& samples) {
  return std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float));
}

TEST(TravineCli, SpectrumOfOneFrame) {
  TempDir dir;
  const auto tone = dir / "tone.sig";
  // More than one frame of 64, so the first frame is full and a start at 96 leaves just 4 samples.
  std::vector<float> samples(100);
  for (std::size_t m = 0; m < samples.size(); ++m) {
    // The cosine has a period of 64 / 4 = 16 samples, so a 64-sample frame holds four whole cycles
    // and all its energy falls on bin 4.
    samples[m] = static_cast<float>(
        2.0 * std::cos(2.0 * 3.141592653589793 * 4.0 * static_cast<double>(m) / 64.0));
  }
  write_file(tone, float32_file_bytes(samples));
  const std::vector<std::string> read = {tone.string(), "--fs",      "1000",  "--dtype",
                                         "float32",     "--channel", "signal"};
  // Puts the shared file options between the command's name and the options of each call. It holds
  // dir and read by reference, so it must not outlive this test.
  const auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args{"spectrum"};
    args.insert(args.end(), read.begin(), read.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return run_cli(dir, args);
  };
  std::string header;

  // N = 60 snaps to 64: a cosine of amplitude 2 on bin 4 reads 1 there.
  const RunResult magnitude = run({"--view", "magnitude", "--n", "60"});
  ASSERT_EQ(magnitude.status, 0) << magnitude.err;
  auto rows = csv_rows(magnitude.out, &header);
  EXPECT_EQ(header, "bin,magnitude");
  // The frame is real, so bins 0 to 64 / 2 are enough: 33 rows.
  ASSERT_EQ(rows.size(), 33u);
  EXPECT_EQ(rows[4][0], 4.0);
  // At bin 4 the transform is 2 · 64 / 2 = 64, and the magnitude view divides by N: 64 / 64 = 1.
  // The tolerance covers the rounding of the samples to float32.
  EXPECT_NEAR(rows[4][1], 1.0, 1e-6);
  EXPECT_NEAR(rows[5][1], 0.0, 1e-6);

  const RunResult phase = run({"--view", "phase", "--n", "64"});
  rows = csv_rows(phase.out, &header);
  EXPECT_EQ(header, "bin,magnitude,phase");
  ASSERT_EQ(rows.size(), 33u);
  // A cosine that starts at its peak has phase 0. Only bin 4 is checked, because the other bins
  // hold little but rounding error and their phase means nothing.
  EXPECT_NEAR(rows[4][2], 0.0, 1e-3);

  const RunResult periodogram = run({"--view", "periodogram", "--n", "64"});
  rows = csv_rows(periodogram.out, &header);
  EXPECT_EQ(header, "bin,periodogram");
  // This view is the squared transform without division by N: 64² = 4096, and the tolerance is
  // wider to suit the larger value.
  EXPECT_NEAR(rows[4][1], 64.0 * 64.0, 1e-2);

  // The last 4 samples (from 96), tapered by the 4-sample HFT95 window and zero-padded to 64.
  const RunResult tail =
      run({"--view", "magnitude", "--n", "64", "--start", "96", "--window", "hft95"});
  ASSERT_EQ(tail.status, 0) << tail.err;
  rows = csv_rows(tail.out, &header);
  // The window is as long as the samples that are left, 4, and not as long as the frame.
  const std::vector<double> taper = dsp::Windows_Class::Flat_Top_HFT95_Win(4);
  double dc = 0.0;
  for (std::size_t m = 96; m < 100; ++m) dc += static_cast<double>(samples[m]) * taper[m - 96];
  // Bin 0 is the plain sum of the tapered samples. It is divided by the padded length 64, not by
  // the 4 samples that went in.
  EXPECT_NEAR(rows[0][1], std::fabs(dc) / 64.0, 1e-12);
}

TEST(TravineCli, SpectrumLagViews) {
  TempDir dir;
  const auto ones = dir / "ones.sig";
  write_file(ones, float32_file_bytes(std::vector<float>(16, 1.0f)));
  std::string header;
  // Sixteen ones make both views easy to work out by hand.
  for (const std::string view : {"autocorrelation", "autocovariance"}) {
    const RunResult r = run_cli(dir, {"spectrum", ones.string(), "--fs", "10", "--dtype", "float32",
                                      "--channel", "signal", "--view", view, "--n", "16"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto rows = csv_rows(r.out, &header);
    EXPECT_EQ(header, "lag," + view);
    // One row for each lag from 0 to 15, not N / 2 + 1 as in the bin views.
    ASSERT_EQ(rows.size(), 16u);
    for (std::size_t tau = 0; tau < 16; ++tau) {
      // At lag tau, 16 - tau pairs of ones overlap, with no wrap-around and no division. The
      // covariance fits the ones padded with zeros to 32 points, whose mean is 0.5: 16 - tau - 32
      // · 0.5² = 8 - tau, which is negative past lag 8.
      const double expected = (view == "autocorrelation" ? 16.0 : 8.0) - static_cast<double>(tau);
      EXPECT_EQ(rows[tau][0], static_cast<double>(tau));
      EXPECT_NEAR(rows[tau][1], expected, 1e-12) << view << " " << tau;
    }
  }
}

TEST(TravineCli, SpectrumFailures) {
  TempDir dir;
  const auto ones = dir / "ones.sig";
  write_file(ones, float32_file_bytes(std::vector<float>(16, 1.0f)));
  const std::vector<std::string> read = {"spectrum", ones.string(), "--fs",
                                         "10",       "--dtype",     "float32"};
  // Indices run from 0 to 15, so --start 16 is the first one refused. --start 15 is allowed but
  // leaves one sample, and the ultraspherical window then fails with status 1, as it does in the
  // window command at length 1.
  const struct {
    std::vector<std::string> extra;
    int status;
    std::string err;
  } cases[] = {
      {{"--channel", "sig", "--view", "magnitude"},
       2,
       "error: no vector 'sig' in " + ones.string() + "; vectors: ['signal']\n"},
      {{"--channel", "signal", "--view", "magnitude", "--start", "16"},
       2,
       "error: --start 16 is past the last sample of the channel (16 samples)\n"},
      {{"--channel", "signal", "--view", "magnitude", "--window", "ultraspherical", "--start",
        "15"},
       1,
       "error: EstZero: division by zero (degree 0)\n"},
      {{"--channel", "signal", "--view", "cepstrum"}, 2, ""},
      {{"--channel", "signal", "--view", "magnitude", "--window", "hamming"}, 2, ""},
      {{"--view", "magnitude"}, 2, ""},
  };
  for (const auto& c : cases) {
    // Starts from a fresh copy, so that the options of one case do not reach the next.
    std::vector<std::string> args = read;
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult r = run_cli(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err);
  }
}

}  // namespace

namespace {

// Builds the path from the source directory, so the tests do not depend on the directory they are
// started in.
std::filesystem::path hdf5_fixture(const std::string& name) {
  return std::filesystem::path(KESTRION_SOURCE_DIR) / "tests" / "data" / "hdf5" / name;
}

TEST(TravineCliHdf5, TableLayoutGetsTheTableSummaryOtherFilesTheQuantities) {
  TempDir dir;
  const RunResult table = run_cli(dir, {"summary", hdf5_fixture("table.h5").string()});
  ASSERT_EQ(table.status, 0) << table.err;
  // Compares everything before the list of names. If that heading were missing, find would give
  // npos, the whole output would be compared, and the check would fail.
  EXPECT_EQ(table.out.substr(0, table.out.find("  names")),
            "File: " + hdf5_fixture("table.h5").string() + "\n  samples   : 3\n  variables : 6\n");
  // The slash belongs to the name shown: the table lists it as one column, a/b.
  EXPECT_NE(table.out.find("    - a/b: shape=(3,), dtype=int64, min=1, max=3, nan=0\n"),
            std::string::npos);

  const RunResult generic = run_cli(dir, {"summary", hdf5_fixture("structure.h5").string()});
  ASSERT_EQ(generic.status, 0) << generic.err;
  EXPECT_EQ(generic.out.substr(0, generic.out.find("  root attrs")),
            "HDF5 file : " + hdf5_fixture("structure.h5").string() +
                "\n  groups     : 3\n  quantities : 5\n");
  EXPECT_NE(generic.out.find("    - g2/x: shape=(2,), dtype=int32\n        attrs: {'note': 'second "
                             "x', 'shape': array([2])}\n"),
            std::string::npos)
      << generic.out;

  // The extension alone chooses the HDF5 reader; the content is then refused by the library, which
  // makes this status 1 and not a usage error.
  const auto text = dir / "fake.hdf5";
  write_file(text, "not hdf5");
  const RunResult bad = run_cli(dir, {"summary", text.string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: unable to open file: file signature not found\n");
}

// A damaged HDF5 file the library reports on ends in exactly one "error: " line and status 1:
// HDF5 prints no error stack and nothing when the process exits.
TEST(TravineCliHdf5, DamagedFilesEndInOneErrorLine) {
  TempDir dir;
  std::ifstream in(hdf5_fixture("structure.h5"), std::ios::binary);
  // The extra parentheses around the first iterator are needed: without them this line would
  // declare a function.
  const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto truncated = dir / "truncated.h5";
  // The first half keeps the signature at the start of the file, so the library recognises the
  // format and complains about the length instead.
  write_file(truncated, whole.substr(0, whole.size() / 2));
  // This file's dataset declares 1073741824 elements, 2 to the power 30. Both commands must refuse
  // it with an error.
  const auto lying = hdf5_fixture("contiguous_storage.h5").string();
  const struct {
    std::vector<std::string> args;
    std::string err_start;
  } cases[] = {
      {{"summary", lying},
       "error: Dataset '/lying' of shape (1073741824,) declares 1073741824 elements"},
      {{"dump", lying},
       "error: Dataset '/lying' of shape (1073741824,) declares 1073741824 elements"},
      {{"summary", truncated.string()}, "error: unable to open file: truncated file: eof = "},
      {{"dump", truncated.string(), "--limit", "2"},
       "error: unable to open file: truncated file: eof = "},
  };
  for (const auto& c : cases) {
    const RunResult r = run_cli(dir, c.args);
    EXPECT_EQ(r.status, 1) << c.args[1];
    EXPECT_EQ(r.err.rfind(c.err_start, 0), 0u) << r.err;
    // Exactly one newline means exactly one line; a trace printed by the HDF5 library would add
    // more.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(TravineCliHdf5, DumpOfTableAndGenericRecords) {
  TempDir dir;
  const RunResult table = run_cli(dir, {"dump", hdf5_fixture("table.h5").string(), "--limit", "2"});
  ASSERT_EQ(table.status, 0) << table.err;
  const auto t = nlohmann::ordered_json::parse(table.out);
  // An HDF5 file with the table layout is dumped under the same record name as a Parquet file;
  // other HDF5 files come out as Hdf5Contents, as below.
  EXPECT_EQ(t["record"], "ParquetDataFile");
  // --limit 2 shortens the values but not the shape, which still tells the full length of 3.
  EXPECT_EQ(t["variables"][4].dump(),
            R"({"name":"text","kind":"array","dtype":"object","shape":[3],"values":["x",""]})");

  const RunResult generic = run_cli(dir, {"dump", hdf5_fixture("types.h5").string()});
  ASSERT_EQ(generic.status, 0) << generic.err;
  const auto g = nlohmann::ordered_json::parse(generic.out);
  EXPECT_EQ(g["record"], "Hdf5Contents");
  // Without this flag the test would pass when the variable is missing, since the loop would then
  // check nothing.
  bool seen_scalar = false;
  for (const auto& v : g["variables"]) {
    if (v["name"] == "scalar_float") {
      EXPECT_EQ(v.dump(),
                R"({"name":"scalar_float","kind":"scalar","dtype":"float64","value":8000.0})");
      seen_scalar = true;
    }
  }
  EXPECT_TRUE(seen_scalar);
}

TEST(TravineCli, SummaryAndDumpOfParquetFiles) {
  TempDir dir;
  Travine::OrderedMap<Travine::Array> table;
  // One column with a NaN and one with a null, to show that the two are dumped differently from
  // each other's kind of gap.
  table.insert_or_assign("x", Travine::Array::from_vector(std::vector<double>{1.5, NAN, -2.0}));
  table.insert_or_assign("name", Travine::Array::from_values(
                                     {Travine::Value("a"), Travine::Value(), Travine::Value("c")}));
  // The writer is the same for both names, so only the choice of reader by extension differs.
  for (const char* file : {"t.parquet", "t.pq"}) {
    const auto path = dir / file;
    Travine::_write_parquet_table(table, path);
    const RunResult r = run_cli(dir, {"summary", path.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    // The NaN is counted but left out of the range, which is why min is -2.0 and max is 1.5. The
    // text column gets no range.
    EXPECT_EQ(r.out, "File: " + path.string() +
                         "\n  samples   : 3\n  variables : 2\n  names     :\n"
                         "    - x: shape=(3,), dtype=float64, min=-2.0, max=1.5, nan=1\n"
                         "    - name: shape=(3,), dtype=object\n");
    const RunResult d = run_cli(dir, {"dump", path.string()});
    ASSERT_EQ(d.status, 0) << d.err;
    const auto doc = nlohmann::json::parse(d.out);
    EXPECT_EQ(doc["record"], "ParquetDataFile");
    // A missing text value is a JSON null here, whereas an empty cell in a CSV file is dumped as
    // "nan".
    EXPECT_EQ(doc["variables"][1]["values"].dump(), R"(["a",null,"c"])");
  }
  // The text has the mark at its start but not at its end, and a Parquet file needs both.
  write_file(dir / "bad.parquet", "PAR1 not really");
  const RunResult bad = run_cli(dir, {"summary", (dir / "bad.parquet").string()});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: Not a Parquet file: " + (dir / "bad.parquet").string() +
                         " (no PAR1 marks at its start and end)\n");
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
  // Stays null if no variable is called s. Calling at() on a null value throws, so the test then
  // fails instead of passing unnoticed.
  nlohmann::json s;
  for (const auto& v : doc.at("variables")) {
    if (v.at("name") == "s") s = v;
  }
  ASSERT_EQ(s.at("kind"), "struct");
  // Fields are reached by position, so this also fixes their order: b is the second field of s. It
  // is a struct itself, and its first field holds 7.
  EXPECT_EQ(s.at("fields")[1].at("name"), "b");
  EXPECT_EQ(s.at("fields")[1].at("fields")[0].at("value"), 7);
}

TEST(TravineCliMat, ACorruptFileIsALibraryError) {
  TempDir dir;
  const auto path = dir / "bad.mat";
  // 200 bytes are more than the 128 of a MAT header, so what is wrong is the content and not a
  // file too short to have one.
  write_file(path, std::string(200, 'x'));
  const RunResult r = run_cli(dir, {"summary", path.string()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Malformed MAT-file: unknown MAT-file type: " + path.string()),
            std::string::npos)
      << r.err;
}

}  // namespace

namespace {

// The format comes from --format, else from the extension in any case; the usage error lists
// every extension the tool knows, ".pq" included.
TEST(TravineCli, FormatByOptionOrByExtensionInAnyCase) {
  TempDir dir;
  // The upper-case extension must lead to the Parquet reader just as ".pq" does.
  const auto upper = dir / "T.PQ";
  Travine::OrderedMap<Travine::Array> table;
  table.insert_or_assign("x", Travine::Array::from_vector(std::vector<double>{1.0, 2.0}));
  Travine::_write_parquet_table(table, upper);
  const RunResult by_extension = run_cli(dir, {"summary", upper.string()});
  EXPECT_EQ(by_extension.status, 0) << by_extension.err;
  EXPECT_EQ(by_extension.out.rfind("File: " + upper.string() + "\n  samples   : 2\n", 0), 0u)
      << by_extension.out;

  const auto renamed = dir / "table.dat";
  // The copy is a valid HDF5 table under an extension the tool does not know, so nothing but the
  // way the format is found can make the two runs below differ.
  std::filesystem::copy_file(
      std::filesystem::path(KESTRION_SOURCE_DIR) / "tests/data/hdf5/table.h5", renamed);
  const RunResult forced = run_cli(dir, {"dump", renamed.string(), "--format", "hdf5"});
  ASSERT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(nlohmann::json::parse(forced.out)["record"], "ParquetDataFile");

  // The same file without --format: the content is not used to guess, and the command ends as a
  // usage error.
  const RunResult unknown = run_cli(dir, {"summary", renamed.string()});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err,
            "error: cannot tell the format of " + renamed.string() +
                " from its extension '.dat' (known: .sig, .csv, .h5, .hdf5, .parquet, .pq, .mat); "
                "pass --format\n");
}

}  // namespace
