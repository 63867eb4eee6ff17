/*
 * Checks how a headerless file of samples becomes a record. Each test writes known bytes to a
 * temporary file, reads them with a sampling rate and a sample type, and compares the record, its
 * printed summary or the error raised. A successful read also enters the signal and its scalars in
 * the global DATA_VECTORS unless told not to, so the tests share that state and it has to be
 * emptied around each one.
 */
#include "travine/raw/raw_signal_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;

// Copies the samples as they lie in memory, so T has to be a plain number type and the byte order
// is the host's.
template <typename T>
std::string le_bytes(const std::vector<T>& samples) {
  std::string out(samples.size() * sizeof(T), '\0');
  std::memcpy(out.data(), samples.data(), out.size());
  return out;  // the test host is little-endian
}

// A new fixture object is built for each test, so each has its own folder. The registry outlives
// the fixture, and clearing it on both sides keeps the checks on its size and keys independent of
// test order.
class RawSignalFileTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
};

TEST_F(RawSignalFileTest, ReadsInt16SamplesAndPrintsTheSevenLines) {
  std::vector<std::int16_t> samples(8000);
  // Fills the range -100 to 99, so the two extremes set afterwards are the only possible minimum
  // and maximum.
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(i % 200) - 100;
  // The int16 limits also reveal swapped bytes: -32768 would be read as 128 and 32767 as -129.
  samples[17] = -32768;
  samples[4000] = 32767;
  const auto path = dir / "tone.sig";
  write_file(path, le_bytes(samples));

  const RawSignalFile f = read_raw_signal_file(path, 8000);
  EXPECT_EQ(f.n_samples(), 8000);
  EXPECT_EQ(f.dtype_name, "int16");
  EXPECT_EQ(f.signal.at<std::int16_t>(17), -32768);
  EXPECT_EQ(f.meta.keys(), (std::vector<std::string>{"n_samples", "n_bytes", "dtype", "fs", "dt",
                                                     "T", "byteorder"}));
  // 8000 samples of 2 bytes each make 16000 bytes.
  EXPECT_EQ(f.meta.at("n_bytes"), Value(16000));
  EXPECT_EQ(f.meta.at("byteorder"), Value("little"));

  std::ostringstream out;
  print_raw_signal_summary(f, out);
  const std::string p = path_form(path);
  EXPECT_EQ(out.str(), "File      : " + p +
                           "\n"
                           "  dtype   : int16\n"
                           "  samples : 8000\n"
                           "  fs      : 8000.0 Hz\n"
                           "  dt      : 0.000125 s\n"
                           "  T       : 1.0 s\n"
                           "  signal  : shape=(8000,), dtype=int16, min=-32768, max=32767\n");
}

TEST_F(RawSignalFileTest, Float32NaNMakesTheRangeNaN) {
  const auto path = dir / "f.sig";
  // The NaN sits between two ordinary numbers, where a minimum found by plain comparisons could
  // pass over it. The type text below has spaces and a capital, which must be ignored.
  write_file(path, le_bytes(std::vector<float>{0.5f, NAN, -0.1f}));
  const RawSignalFile f = read_raw_signal_file(path, 44100, " Float ");
  EXPECT_EQ(f.dtype_name, "float32");
  std::ostringstream out;
  print_raw_signal_summary(f, out);
  EXPECT_NE(out.str().find("  dt      : 2.2675736961451248e-05 s\n"), std::string::npos);
  EXPECT_NE(out.str().find("  signal  : shape=(3,), dtype=float32, min=nan, max=nan\n"),
            std::string::npos);

  // As doubles these samples are 0.10000000149... and -0.20000000298..., so the summary has to
  // print them at float32 precision to give 0.1 and -0.2.
  write_file(path, le_bytes(std::vector<float>{0.1f, -0.2f}));
  std::ostringstream out2;
  print_raw_signal_summary(read_raw_signal_file(path, 1, "f32"), out2);
  EXPECT_NE(out2.str().find("min=-0.2, max=0.1\n"), std::string::npos) << out2.str();
}

TEST_F(RawSignalFileTest, EmptyFileGivesNoSamplesAndTheShortSignalLine) {
  const auto path = dir / "empty.sig";
  write_file(path, "");
  // Zero bytes is a whole number of samples, so this is no error. There is no range to print, and
  // the line must end right after the type.
  const RawSignalFile f = read_raw_signal_file(path, 1000);
  EXPECT_EQ(f.n_samples(), 0);
  EXPECT_EQ(f.meta.at("T"), Value(0.0));
  std::ostringstream out;
  print_raw_signal_summary(f, out);
  EXPECT_NE(out.str().find("  signal  : shape=(0,), dtype=int16\n"), std::string::npos);
}

TEST_F(RawSignalFileTest, FailuresCarryTheirKindAndMessage) {
  // Three bytes can't be whole int16 samples, yet the calls with a bad rate or type report that
  // fault first: both are checked before the file size.
  const auto odd = dir / "odd.sig";
  write_file(odd, "abc");
  const auto six = dir / "six.sig";
  // Six bytes are three int16 samples but one and a half float32 samples.
  write_file(six, "abcdef");
  const std::string o = path_form(odd), s = path_form(six);
  const auto missing = dir / "missing.sig";
  using K = ErrorKind;
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(missing, 1000), K::FileNotFound,
                       "Path not found: " + path_form(missing));
  // A folder exists but is not a file, so the kind is the same as for a missing path and the
  // message differs.
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(dir.path(), 1000), K::FileNotFound,
                       "Raw signal file not found: " + path_form(dir.path()));
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(odd, 0), K::InvalidValue,
                       "fs must be positive, got 0.0");
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(odd, -1), K::InvalidValue,
                       "fs must be positive, got -1.0");
  // NaN fails the test for a positive rate. Infinity passes that one and needs the separate test
  // for a finite rate.
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(odd, NAN), K::InvalidValue,
                       "fs must be positive, got nan");
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(odd, INFINITY), K::InvalidValue,
                       "fs must be finite, got inf");
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(odd, 1, "double"), K::InvalidValue,
                       "Unsupported raw-signal dtype 'double'. Use int/int16 (fixed-point) or "
                       "float/float32 (floating-point).");
  EXPECT_TRAVINE_ERROR(read_raw_signal_file(odd, 1, DType(DTypeKind::Int32)), K::InvalidValue,
                       "Unsupported canonical dtype name: int32");
  EXPECT_TRAVINE_ERROR(
      read_raw_signal_file(odd, 1, "int16"), K::InvalidValue,
      "File size (3 bytes) is not a multiple of int16 sample size (2 bytes): " + o);
  EXPECT_TRAVINE_ERROR(
      read_raw_signal_file(six, 1, "float32"), K::InvalidValue,
      "File size (6 bytes) is not a multiple of float32 sample size (4 bytes): " + s);
  EXPECT_TRUE(DATA_VECTORS.empty()) << "a failed read registers nothing";
}

TEST_F(RawSignalFileTest, SampleTypeAliases) {
  // Case, surrounding spaces, hyphen or underscore, and a numpy prefix make no difference; each
  // spelling must end in the same canonical name, the second part of the result.
  const char* int16_texts[] = {"int",         "INTEGER", " fixed ", "fixed-point",
                               "fixed_point", "i16",     "Int16",   "np.int16"};
  const char* float32_texts[] = {"float",       "FLOAT",          "floating",
                                 "float-point", "floating-point", "floating_point",
                                 "f32",         "float32",        "numpy.float32"};
  for (const char* t : int16_texts) EXPECT_EQ(_normalize_raw_signal_dtype(t).second, "int16") << t;
  for (const char* t : float32_texts)
    EXPECT_EQ(_normalize_raw_signal_dtype(t).second, "float32") << t;
  EXPECT_EQ(_normalize_raw_signal_dtype(DType(DTypeKind::Float32)).second, "float32");
}

TEST_F(RawSignalFileTest, RegistersSignalAndScalarsUnderTheStem) {
  // Only the last extension is removed, so the key keeps its inner dot: rec.001.
  const auto path = dir / "rec.001.sig";
  write_file(path, le_bytes(std::vector<std::int16_t>{1, 2, 3, 4, 5}));
  const RawSignalFile f = read_raw_signal_file(path, 3);
  ASSERT_TRUE(DATA_VECTORS.contains("rec.001"));
  const VectorMap& v = DATA_VECTORS.at("rec.001");
  EXPECT_EQ(v.keys(), (std::vector<std::string>{"signal", "fs", "dt", "T"}));
  // The registry refers to the record's own samples instead of holding a second copy.
  EXPECT_TRUE(v.at("signal").shares_storage_with(f.signal));
  EXPECT_EQ(v.at("dt").ndim(), 0);
  // T is the product n * (1 / fs) in the registry; meta holds the quotient n / fs.
  EXPECT_EQ(number_form(v.at("T").at<double>(0)), "1.6666666666666665");
  EXPECT_EQ(number_form(f.meta.at("T").as_real()), "1.6666666666666667");

  // Reading the same path again replaces the entry under its key, so the count stays at one.
  read_raw_signal_file(path, 3);
  EXPECT_EQ(DATA_VECTORS.size(), 1u);
  // A given key is used as it stands, slashes included. In the next call registration is off, and
  // then a given key has no effect.
  read_raw_signal_file(path, 3, "int16", true, std::string("/abs/key"));
  read_raw_signal_file(path, 3, "int16", false, std::string("unregistered"));
  EXPECT_EQ(DATA_VECTORS.keys(), (std::vector<std::string>{"rec.001", "/abs/key"}));
}

TEST_F(RawSignalFileTest, GetMatchesFieldNames) {
  const auto path = dir / "g.sig";
  write_file(path, le_bytes(std::vector<std::int16_t>{5, 6}));
  const RawSignalFile f = read_raw_signal_file(path, 4, "int16", false);
  // These names are matched without regard to case and all lead to the sample array.
  for (const char* name : {"x", "DATA", "Signal"}) EXPECT_TRUE(f.get(name).is_array()) << name;
  EXPECT_EQ(f.get("FS"), Value(4.0));
  EXPECT_EQ(f.get("dt"), Value(0.25));
  EXPECT_EQ(f.get("T"), Value(0.5));
  EXPECT_EQ(f.get("Time").as_array().at<double>(1), 0.25);
  EXPECT_EQ(f.get("type"), Value("int16"));
  EXPECT_EQ(f.get("dtype_name"), Value("int16"));
  // Case does count here: T is a field, but t is refused rather than taken for it or for time.
  EXPECT_TRAVINE_ERROR(f.get("t"), ErrorKind::MissingKey,
                       "Unknown raw-signal field 't'. Available: signal, fs, dt, T, time, dtype");

  // The reader refuses a zero rate, so the test copies a good record and changes the field to
  // reach the check made by the methods themselves.
  RawSignalFile zero = f;
  zero.fs = 0;
  EXPECT_TRAVINE_ERROR(zero.dt(), ErrorKind::DivisionByZero,
                       "Sampling frequency fs must be non-zero.");
  EXPECT_TRAVINE_ERROR(zero.time(), ErrorKind::DivisionByZero,
                       "Sampling frequency fs must be non-zero.");
}

}  // namespace
}  // namespace Travine
