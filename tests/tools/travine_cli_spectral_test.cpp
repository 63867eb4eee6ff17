// travine psd and travine spectrogram against scipy.signal.welch and scipy.signal.spectrogram run
// on the same samples with the same window, and the commands' channel choice, CSV form and
// errors.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dsp/signal_windows.h"
#include "dsp/welch.h"
#include "support/test_support.h"
#include "tools/cli_runner.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using kestrion_test::run_cli;
using kestrion_test::RunResult;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// Checks the tool's psd and spectrogram numbers against scipy, which runs in a separate Python
// process. A comparison writes a noisy tone and the library's own window to files, gives both
// sides the same samples, and compares the JSON results within a relative tolerance; the CSV form
// is then held to the JSON values exactly. The fixture skips these comparisons when Python or
// scipy cannot be used. The last two tests need neither and check channel choice, frequency units,
// messages and exit statuses.
const char* const PYTHON = "/usr/bin/python3";

// Returns the reason to skip, or nullopt when the import works. The interpreter is looked for
// first, so that its absence is not reported as a missing scipy.
std::optional<std::string> scipy_missing() {
  if (!fs::exists(PYTHON)) return std::string(PYTHON) + " is not installed";
  int status = 0;
  kestrion_test::run_command(std::string(PYTHON) + " -c 'import scipy.signal'", status);
  if (status != 0) return "scipy is not installed for " + std::string(PYTHON);
  return std::nullopt;
}

// Copies the elements' memory as it stands, so T must be trivially copyable and the file gets the
// byte order of the machine running the test.
template <typename T>
std::string bytes_of(const std::vector<T>& values) {
  std::string bytes(values.size() * sizeof(T), '\0');
  std::memcpy(bytes.data(), values.data(), bytes.size());
  return bytes;
}

// A noisy tone as raw little-endian samples of `dtype` (int16 or float32).
fs::path write_signal(const TempDir& dir, const std::string& dtype, std::size_t count) {
  // The fixed seed gives the same samples on each run of one build. The values may differ between
  // standard libraries, which does no harm: both sides read the same file.
  std::mt19937 random(17);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> x(count);
  for (std::size_t m = 0; m < count; ++m) {
    x[m] = std::sin(0.05 * static_cast<double>(m)) + 0.3 * noise(random);
  }
  // The name holds only the dtype, so a later case with the same dtype overwrites the file. Each
  // case must be done with its samples before the next begins.
  const fs::path path = dir / ("signal_" + dtype + ".sig");
  if (dtype == "int16") {
    // The factor 8000 leaves room in int16: 32767 / 8000 is about 4.1, while the sine reaches 1
    // and the noise has a deviation of 0.3, so a sample would need noise of some ten deviations to
    // overflow.
    std::vector<std::int16_t> v(count);
    for (std::size_t m = 0; m < count; ++m)
      v[m] = static_cast<std::int16_t>(std::lround(x[m] * 8000));
    write_file(path, bytes_of(v));
  } else {
    std::vector<float> v(x.begin(), x.end());
    write_file(path, bytes_of(v));
  }
  return path;
}

// Hands scipy the library's window samples, so a difference in the results points at the
// segmenting, averaging or scaling and not at a second window formula. The file is named by kind
// alone: another length of the same kind replaces it.
fs::path write_window(const TempDir& dir, const std::string& kind, std::int64_t n) {
  dsp::DftWindowCache cache;
  cache.set_kind(kind);
  const fs::path path = dir / (kind + ".f8");
  write_file(path, bytes_of(cache.samples(n)));
  return path;
}

// Runs the comparison script with each argument quoted for the shell and parses what it prints.
// ASSERT cannot be used in a function that returns a value, so after a failed script the parse
// still runs, and throws if the output is not JSON; that too fails the test.
json scipy_result(const std::vector<std::string>& args) {
  std::string cmd = kestrion_test::shell_quote(PYTHON) + " " +
                    kestrion_test::shell_quote(SPECTRAL_INTEROP_SCRIPT);
  for (const std::string& a : args) cmd += " " + kestrion_test::shell_quote(a);
  int status = 0;
  const std::string out = kestrion_test::run_command(cmd, status);
  EXPECT_EQ(status, 0) << cmd;
  return json::parse(out);
}

// Walks nested arrays by calling itself, adding the index to the label, so that a failure in a
// spectrogram names its frame and bin.
void expect_close(const json& ours, const json& theirs, const std::string& what) {
  // Different sizes end this call before an index can run past the shorter array; the caller
  // carries on with its next check.
  ASSERT_EQ(ours.size(), theirs.size()) << what;
  for (std::size_t i = 0; i < ours.size(); ++i) {
    if (ours[i].is_array()) {
      expect_close(ours[i], theirs[i], what + "[" + std::to_string(i) + "]");
      continue;
    }
    const double a = ours[i].get<double>();
    const double b = theirs[i].get<double>();
    // The bound is relative to scipy's value: against 250 the result may be off by 2.5e-8, against
    // 0 it must be exactly 0. A NaN on either side fails, since the comparison is then false.
    EXPECT_LE(std::fabs(a - b), 1e-10 * std::fabs(b))
        << what << "[" << i << "]: " << a << " vs " << b;
  }
}

// The same command with --format csv: its header and rows of numbers.
std::vector<std::vector<double>> csv_output(const TempDir& dir, std::vector<std::string> args,
                                            std::string* header) {
  // args is a copy, so the caller's list keeps its JSON form.
  args.insert(args.end(), {"--format", "csv"});
  const RunResult r = run_cli(dir, args);
  EXPECT_EQ(r.status, 0) << r.err;
  return kestrion_test::csv_rows(r.out, header);
}

// Skipping in SetUp keeps the test body from running at all. GoogleTest builds a new fixture
// object for each test, so each has a directory of its own.
class SpectralInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto why = scipy_missing()) GTEST_SKIP() << *why << "; skipping the comparison with scipy";
  }
  TempDir dir;
};

TEST_F(SpectralInterop, PsdIsScipysWelch) {
  const struct {
    std::string dtype, window, scaling;
    std::int64_t segment;
    // Kept as text because the tool gets it as typed; only the step calculation needs it as a
    // number.
    std::string overlap;
  } cases[] = {
      {"float32", "blackman", "density", 256, "50"},
      {"int16", "hft95", "spectrum", 255, "30"},  // odd: doubled up to the last bin
      {"float32", "ultraspherical", "density", 100, "0"},
      {"int16", "flat_top_duda", "spectrum", 64, "99"},  // a step of 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window + " " + std::to_string(c.segment));
    const fs::path samples = write_signal(dir, c.dtype, 5000);
    // The script takes a step in samples, not a percentage. The library's function turns one into
    // the other, so this test does not check how the step is rounded.
    const std::int64_t step = dsp::welch_step(c.segment, std::stod(c.overlap));
    const std::vector<std::string> args{
        "psd",       samples.string(), "--fs",      "1000",
        "--dtype",   c.dtype,          "--segment", std::to_string(c.segment),
        "--overlap", c.overlap,        "--window",  c.window,
        "--scaling", c.scaling};
    const RunResult r = run_cli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const json ours = json::parse(r.out);
    // The script reads the same file under numpy's type codes, i2 for int16 and f4 for float32.
    // The 1000 must stay equal to the --fs given to the tool.
    const json theirs = scipy_result({"psd", samples.string(), c.dtype == "int16" ? "i2" : "f4",
                                      "1000", write_window(dir, c.window, c.segment).string(),
                                      std::to_string(c.segment), std::to_string(step), c.scaling});
    EXPECT_EQ(ours["fs"], 1000);
    // The division drops samples at the end that do not fill a segment. With segments of 64 and a
    // step of 1 there are 4936 / 1 + 1 = 4937.
    EXPECT_EQ(ours["segments"], (5000 - c.segment) / step + 1);
    expect_close(ours["frequency"], theirs["frequency"], "frequency");
    expect_close(ours["psd"], theirs["psd"], "psd");

    // The CSV holds the same numbers, to the last digit.
    std::string header;
    const auto rows = csv_output(dir, args, &header);
    EXPECT_EQ(header, "frequency,psd");
    // The loop below indexes both sides by row, so their lengths must agree first.
    ASSERT_EQ(rows.size(), ours["psd"].size());
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_EQ(rows[k][0], ours["frequency"][k].get<double>());
      EXPECT_EQ(rows[k][1], ours["psd"][k].get<double>());
    }
  }
}

TEST_F(SpectralInterop, SpectrogramIsScipysSpectrogram) {
  const struct {
    std::string dtype, window;
    // Both are in samples. A hop of 100 with a frame of 64 leaves 36 samples between frames that
    // no frame covers.
    std::int64_t frame, hop;
  } cases[] = {
      {"int16", "nuttall", 128, 64},
      {"float32", "flat_top_iso", 99, 40},
      {"float32", "ultraspherical_jh", 64, 100},  // gaps between frames
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window + " " + std::to_string(c.frame));
    const fs::path samples = write_signal(dir, c.dtype, 3000);
    const std::vector<std::string> args{"spectrogram", samples.string(),
                                        "--fs",        "250",
                                        "--dtype",     c.dtype,
                                        "--frame",     std::to_string(c.frame),
                                        "--hop",       std::to_string(c.hop),
                                        "--window",    c.window};
    const RunResult r = run_cli(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    const json ours = json::parse(r.out);
    const json theirs =
        scipy_result({"spectrogram", samples.string(), c.dtype == "int16" ? "i2" : "f4", "250",
                      write_window(dir, c.window, c.frame).string(), std::to_string(c.frame),
                      std::to_string(c.hop)});
    EXPECT_EQ(ours["fs"], 250);
    // Only whole frames count: a frame of 128 with a hop of 64 gives 2872 / 64 = 44, plus 1, so
    // 45.
    ASSERT_EQ(ours["time"].size(), static_cast<std::size_t>((3000 - c.frame) / c.hop + 1));
    expect_close(ours["time"], theirs["time"], "time");
    expect_close(ours["frequency"], theirs["frequency"], "frequency");
    // power is an array of frames, each an array of bins, so the comparison goes down one level
    // here.
    expect_close(ours["power"], theirs["power"], "power");

    std::string header;
    const auto rows = csv_output(dir, args, &header);
    // The header is "time" followed by the bin frequencies, and the first of those is 0.
    EXPECT_EQ(header.substr(0, 7), "time,0,");
    ASSERT_EQ(rows.size(), ours["time"].size());
    for (std::size_t f = 0; f < rows.size(); ++f) {
      // A row is the frame's time and one power for each frequency. Only its first and last cells
      // are compared below, which would show a shifted or cut row.
      ASSERT_EQ(rows[f].size(), ours["frequency"].size() + 1);
      EXPECT_EQ(rows[f][0], ours["time"][f].get<double>());
      EXPECT_EQ(rows[f].back(), ours["power"][f].back().get<double>());
    }
  }
}

TEST(TravineCliSpectral, ChannelChoiceAndCyclesPerSample) {
  TempDir dir;
  const fs::path two = dir / "two.csv";
  std::string text = "a,b\n";
  // Column a counts 0 to 4 and column b 0 to 2, over 64 rows.
  for (int i = 0; i < 64; ++i) text += std::to_string(i % 5) + "," + std::to_string(i % 3) + "\n";
  write_file(two, text);

  // No sampling frequency anywhere: cycles per sample.
  const RunResult b = run_cli(dir, {"psd", two.string(), "--channel", "b", "--segment", "8",
                                    "--overlap", "50", "--window", "rectangular"});
  ASSERT_EQ(b.status, 0) << b.err;
  const json psd = json::parse(b.out);
  EXPECT_EQ(psd["fs"], 1);
  // Half of a segment of 8 is a step of 4: (64 - 8) / 4 + 1 = 15. The frequencies are k / 8 for k
  // from 0 to 4.
  EXPECT_EQ(psd["segments"], 15);
  EXPECT_EQ(psd["frequency"], json::parse("[0, 0.125, 0.25, 0.375, 0.5]"));

  // --fs gives one; a raw file read without it is in cycles per sample too.
  const RunResult with_fs =
      run_cli(dir, {"spectrogram", two.string(), "--channel", "a", "--fs", "8", "--frame", "8",
                    "--hop", "64", "--window", "blackman"});
  ASSERT_EQ(with_fs.status, 0) << with_fs.err;
  const json s = json::parse(with_fs.out);
  // One frame of 8 fits before the hop of 64 leaves the data. Its time is its centre: 4 samples at
  // 8 per second are 0.5 s. The last frequency is half of --fs, 4.
  EXPECT_EQ(s["time"], json::parse("[0.5]"));
  EXPECT_EQ(s["frequency"].back(), 4);
  ASSERT_EQ(s["power"].size(), 1u);

  const fs::path raw = dir / "x.sig";
  write_file(raw, bytes_of(std::vector<std::int16_t>(32, 3)));
  // A raw file has a single channel, so --channel can be left out.
  const RunResult one = run_cli(dir, {"psd", raw.string(), "--segment", "16", "--overlap", "0",
                                      "--window", "rectangular", "--format", "csv"});
  ASSERT_EQ(one.status, 0) << one.err;
  // Sixteen threes sum to 48, and 48² / 16 = 144 at a sampling frequency of 1. The 22 characters
  // take in the header, the first row and the start of the next.
  EXPECT_EQ(one.out.substr(0, 22), "frequency,psd\n0,144\n0.");  // 3² at 0, nothing elsewhere

  const RunResult several = run_cli(
      dir, {"psd", two.string(), "--segment", "8", "--overlap", "50", "--window", "rectangular"});
  // With more than one channel the tool does not pick one itself: this is a usage error, status 2,
  // that lists the names to choose from.
  EXPECT_EQ(several.status, 2);
  EXPECT_EQ(several.err,
            "error: " + two.string() + " has 2 channels; choose one with --channel: ['a', 'b']\n");
  const RunResult unknown = run_cli(dir, {"psd", two.string(), "--channel", "c", "--segment", "8",
                                          "--overlap", "50", "--window", "rectangular"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_EQ(unknown.err, "error: no channel 'c' in " + two.string() + "; channels: ['a', 'b']\n");
}

TEST(TravineCliSpectral, Errors) {
  TempDir dir;
  const fs::path raw = dir / "x.sig";
  write_file(raw, bytes_of(std::vector<std::int16_t>(32, 3)));
  const std::string path = raw.string();
  // Too few samples for one segment or frame is a usage error, status 2: 33 is just one more than
  // the 32 there are. A window that cannot be computed or scaled at 2 samples is status 1, and so
  // is a missing file.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string err;  // checked when not empty
  } cases[] = {
      {{"psd", path, "--segment", "33", "--overlap", "50", "--window", "rectangular"},
       2,
       "error: channel 'signal' has 32 samples, fewer than one segment of 33\n"},
      {{"spectrogram", path, "--frame", "64", "--hop", "1", "--window", "rectangular"},
       2,
       "error: channel 'signal' has 32 samples, fewer than one frame of 64\n"},
      {{"psd", path, "--segment", "2", "--overlap", "0", "--window", "ultraspherical"},
       1,
       "error: UltraSphericalx0: Failed to find a minimum\n"},
      {{"psd", path, "--segment", "2", "--overlap", "0", "--window", "ultraspherical_jh"},
       1,
       "error: the Ultraspherical (JH) window of 2 samples has no energy, so its power cannot be "
       "scaled\n"},
      {{"psd", path, "--segment", "8", "--overlap", "50", "--window", "hann"}, 2, ""},
      {{"psd", path, "--segment", "8", "--overlap", "101", "--window", "rectangular"}, 2, ""},
      {{"psd", path, "--segment", "0", "--overlap", "50", "--window", "rectangular"}, 2, ""},
      {{"psd", path, "--segment", "8", "--window", "rectangular"}, 2, ""},
      {{"psd", path, "--segment", "8", "--overlap", "5", "--window", "rectangular", "--format",
        "xml"},
       2,
       ""},
      {{"psd", path, "--segment", "8", "--overlap", "5", "--window", "rectangular", "--scaling",
        "power"},
       2,
       ""},
      {{"spectrogram", path, "--frame", "8", "--hop", "0", "--window", "rectangular"}, 2, ""},
      {{"spectrogram", (dir / "missing.sig").string(), "--frame", "8", "--hop", "4", "--window",
        "rectangular"},
       1,
       ""},
  };
  for (const auto& c : cases) {
    const RunResult r = run_cli(dir, c.args);
    // The checks do not stop the loop, so one bad case does not hide the later ones.
    EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back() << ": " << r.err;
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err);
    }
  }
}

}  // namespace
