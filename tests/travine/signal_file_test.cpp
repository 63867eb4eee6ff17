// The choice of reader by format and extension, the HDF5 fall-back between the table and the
// generic reader, and the options each reader receives.

#include <gtest/gtest.h>

#include <sstream>

#include "hdf5_test_files.h"
#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/registry/data_vectors.h"
#include "travine/signal_file/signal_reader.h"

namespace Travine {
namespace {

using kestrion_test::H5TestFile;
using kestrion_test::hdf5_fixture;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// The whole extension must match, leading dot included and case ignored: ".Hdf5" selects hdf5,
// while "h5" and ".h5.gz" select nothing. The set matters only for ".pq", which is unknown to the
// standard set and means parquet with short forms.
TEST(SignalFormatTest, ExtensionsSelectFormatsWhateverTheirCase) {
  constexpr auto standard = ExtensionSet::standard;
  constexpr auto short_forms = ExtensionSet::with_short_forms;
  const struct {
    const char* extension;
    ExtensionSet set;
    std::optional<SignalFormat> format;
  } cases[] = {
      {".h5", standard, SignalFormat::hdf5},       {".H5", standard, SignalFormat::hdf5},
      {".Hdf5", standard, SignalFormat::hdf5},     {".parquet", standard, SignalFormat::parquet},
      {".Mat", standard, SignalFormat::mat},       {".CSV", standard, SignalFormat::csv},
      {".sig", standard, SignalFormat::sig},       {".pq", standard, std::nullopt},
      {".PQ", short_forms, SignalFormat::parquet}, {".mat", short_forms, SignalFormat::mat},
      {".txt", short_forms, std::nullopt},         {"", short_forms, std::nullopt},
      {"h5", short_forms, std::nullopt},           {".h5.gz", short_forms, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signal_format_for_extension(c.extension, c.set), c.format) << c.extension;
  }

  // Called without a set, the list is the standard one; it comes in alphabetical order, and the
  // short forms add just '.pq'.
  EXPECT_EQ(list_form(signal_file_extensions()),
            "['.csv', '.h5', '.hdf5', '.mat', '.parquet', '.sig']");
  EXPECT_EQ(list_form(signal_file_extensions(short_forms)),
            "['.csv', '.h5', '.hdf5', '.mat', '.parquet', '.pq', '.sig']");
  EXPECT_EQ(list_form(signal_format_extensions(SignalFormat::hdf5)), "['.h5', '.hdf5']");
  EXPECT_EQ(list_form(signal_format_extensions(SignalFormat::parquet)), "['.parquet']");
  EXPECT_EQ(list_form(signal_format_extensions(SignalFormat::parquet, short_forms)),
            "['.parquet', '.pq']");
}

TEST(SignalFormatTest, NamesReadBackToTheirFormats) {
  std::vector<std::string> names;
  for (SignalFormat format : {SignalFormat::hdf5, SignalFormat::parquet, SignalFormat::mat,
                              SignalFormat::csv, SignalFormat::sig}) {
    names.emplace_back(signal_format_name(format));
    EXPECT_EQ(signal_format_named(names.back()), format);
  }
  EXPECT_EQ(list_form(names), "['hdf5', 'parquet', 'mat', 'csv', 'sig']");
  // Format names match exactly, unlike extensions: neither another case nor an extension without
  // its dot is accepted.
  for (const char* other : {"HDF5", "pq", "h5", ""})
    EXPECT_EQ(signal_format_named(other), std::nullopt) << other;
}

// Reading a file registers its vectors by default, so each test starts and ends with an empty
// registry. The directory is a member, so every test also gets its own.
class SignalReaderTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
};

// A file in the variables layout reads as a table; everything else through the generic reader,
// and the registry entry holds what the returned record's reader registered.
TEST_F(SignalReaderTest, Hdf5TableLayoutOrTheGenericReader) {
  const auto empty_table = dir / "empty_table.h5";
  {
    // The inner block ends the writer's lifetime before the file is read below.
    H5TestFile f(empty_table);
    f.group("variables");
    f.int64s("outside", {1, 2});
  }
  const auto names_only = dir / "names_only.h5";
  {
    H5TestFile f(names_only);
    f.texts("variable_names", {"a"});
  }
  const struct {
    std::filesystem::path path;
    bool table;
    // A null pointer skips the comparison of names; the entry itself must exist in any case.
    const char* registered;  // the entry's vector names
  } cases[] = {
      {hdf5_fixture("table.h5"), true, "['zeta', 'a/b', 'a:b', 'flag', 'text', 'timestamp']"},
      {hdf5_fixture("other_layout.h5"), false, nullptr},  // no /variables group
      {empty_table, false, "['outside']"},                // the layout, but no variables in it
      {names_only, false, "['variable_names']"},          // the table reader fails
  };
  for (const auto& c : cases) {
    // Every case uses the same key, so the check does not depend on the stem of the file.
    const SignalRecord record = read_signal_record(c.path, SignalFormat::hdf5, {.store_key = "k"});
    EXPECT_EQ(std::holds_alternative<ParquetDataFile>(record), c.table) << c.path;
    EXPECT_EQ(std::holds_alternative<Hdf5Contents>(record), !c.table) << c.path;
    // Stops the test here, because the lookup of "k" below needs the entry.
    ASSERT_TRUE(DATA_VECTORS.contains("k")) << c.path;
    if (c.registered) {
      EXPECT_EQ(list_form(DATA_VECTORS.at("k").keys()), c.registered) << c.path;
    }
    // Without this, an entry "k" left by one case could satisfy the check of the next.
    clear_data_vectors();
  }

  // Not HDF5 at all: the generic reader's error passes on.
  const auto text = dir / "notes.h5";
  write_file(text, "not hdf5\n");
  EXPECT_TRAVINE_ERROR(_read_hdf5_record(text, true, std::nullopt), ErrorKind::InvalidValue,
                       "unable to open file: file signature not found");
}

TEST_F(SignalReaderTest, OptionsReachTheReaders) {
  const auto csv = dir / "run.csv";
  write_file(csv, "1;2\n3;4\n");
  // The forced header turns the numeric first line "1;2" into the names '1' and '2', which
  // detection would have taken for data, as the second read shows.
  const auto forced = std::get<CsvDataFile>(read_signal_record(
      csv, SignalFormat::csv, {.has_header = true, .delimiter = ";", .store_key = "run"}));
  EXPECT_EQ(list_form(forced.variable_names), "['1', '2']");
  EXPECT_EQ(DATA_VECTORS.keys(), std::vector<std::string>{"run"});

  clear_data_vectors();
  // With neither header nor delimiter given, the reader finds the semicolon itself and sees no
  // header: both lines are data, so the generated column col_0 holds two values, 1 and 3.
  const auto detected = std::get<CsvDataFile>(
      read_signal_record(csv, SignalFormat::csv, {.register_vectors = false}));
  EXPECT_EQ(detected.variables.size(), 2u);
  EXPECT_EQ(detected.get("col_0").size(), 2);
  EXPECT_TRUE(DATA_VECTORS.empty());

  // The format decides, not the extension; an absent key registers under the stem.
  const auto raw = dir / "samples.bin";
  // Eight bytes at four bytes per f32 sample give the two samples expected below; the short type
  // name is reported back as "float32".
  write_file(raw, std::string(8, '\0'));
  const auto signal = std::get<RawSignalFile>(
      read_signal_record(raw, SignalFormat::sig, {.fs = 4.0, .dtype = "f32"}));
  EXPECT_EQ(signal.dtype_name, "float32");
  EXPECT_EQ(signal.n_samples(), 2);
  EXPECT_EQ(DATA_VECTORS.keys(), std::vector<std::string>{"samples"});
}

TEST_F(SignalReaderTest, ARawFileWithoutFsFailsBeforeItIsRead) {
  // Neither file has been created, yet the error is about fs, which shows that the check comes
  // before any access to the path. The CSV read below has no such condition and reports the
  // missing file.
  for (const auto& path : {dir / "missing.sig", dir / "x.sig"}) {
    EXPECT_TRAVINE_ERROR(read_signal_record(path, SignalFormat::sig), ErrorKind::InvalidValue,
                         "Sampling frequency fs is required to read a raw .sig file.");
  }
  EXPECT_TRAVINE_ERROR(read_signal_record(dir / "missing.csv", SignalFormat::csv),
                       ErrorKind::FileNotFound,
                       "Path not found: " + path_form(dir / "missing.csv"));
}

// A file's summary is its record's, errors included, and registers nothing, whichever way the
// file is read for it.
TEST_F(SignalReaderTest, FileSummaryIsTheRecordsSummary) {
  const auto csv = dir / "run.csv";
  write_file(csv, "t,x\n0,1.5\n1,-2\n");
  const auto raw = dir / "samples.sig";
  write_file(raw, std::string(8, '\1'));
  // A Level 5 header and nothing after it, and one whose only element is cut short.
  std::string header(128, ' ');
  // In a Level 5 header, bytes 124 and 125 hold the version, here 0x0100 with its low byte first,
  // and the letters 'IM' in the last two mark the file as little-endian.
  header[124] = '\0';
  header[125] = '\1';
  header[126] = 'I';
  header[127] = 'M';
  const auto empty_mat = dir / "empty.mat";
  write_file(empty_mat, header);
  const auto cut_mat = dir / "cut.mat";
  // The length 10 is passed because the literal contains zero bytes, at which a plain C string
  // would end. The eight-byte tag announces type 15, a compressed element, with a size of 0x40, or
  // 64 bytes, but only two bytes of it follow.
  write_file(cut_mat, header + std::string("\x0f\0\0\0\x40\0\0\0x\x9c", 10));
  const struct {
    std::filesystem::path path;
    SignalFormat format;
  } cases[] = {
      {csv, SignalFormat::csv},
      {raw, SignalFormat::sig},
      {empty_mat, SignalFormat::mat},
      {cut_mat, SignalFormat::mat},
      {dir / "missing.mat", SignalFormat::mat},
      {std::filesystem::path(KESTRION_SOURCE_DIR) / "tests/data/mat_v73_small.mat",
       SignalFormat::mat},
  };
  // Each case is summarised twice, straight from the file and through a record, and both the text
  // and the error message must agree. For readable files both messages stay empty.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.string());
    std::ostringstream from_file;
    std::ostringstream from_record;
    std::string file_error;
    std::string record_error;
    try {
      // The sampling frequency is passed to every case, though only the raw file cannot be read
      // without it.
      print_signal_file_summary(c.path, c.format, {.fs = 2.0}, from_file);
    } catch (const TravineError& e) {
      file_error = e.message();
    }
    try {
      print_signal_record_summary(
          read_signal_record(c.path, c.format, {.fs = 2.0, .register_vectors = false}),
          from_record);
    } catch (const TravineError& e) {
      record_error = e.message();
    }
    // When reading the record throws, from_record stays empty, so this also demands that the file
    // summary wrote nothing before it failed.
    EXPECT_EQ(from_file.str(), from_record.str());
    EXPECT_EQ(file_error, record_error);
    // Only the record read was told not to register; the file summary got no such option and must
    // leave the registry alone by itself.
    EXPECT_TRUE(DATA_VECTORS.empty());
  }
}

// The generic HDF5 record's summary lists each quantity's attributes.
TEST(SignalRecordSummaryTest, Hdf5ContentsShowTheirAttributes) {
  const SignalRecord record = read_signal_record(hdf5_fixture("structure.h5"), SignalFormat::hdf5,
                                                 {.register_vectors = false});
  std::ostringstream out;
  print_signal_record_summary(record, out);
  // Only this part of the summary is pinned, so other lines may change freely; the full text is
  // printed on failure.
  EXPECT_NE(out.str().find(
                "    - g2/x: shape=(2,), dtype=int32\n        attrs: {'note': 'second x', 'shape': "
                "array([2])}\n"),
            std::string::npos)
      << out.str();
}

}  // namespace
}  // namespace Travine
