// Outputs the system refuses (a full disk, a file-size limit, a read-only file system) and writers
// killed halfway. Every writer, conversion and merge fails with one OutputError that names the
// final output and the system's reason, keeps an existing output and leaves nothing beside it;
// folder conversions skip unreadable sources but stop at the first refused output; errors of a
// merge or a conversion name the source they came from.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "travine/convert/file_conversions.h"
#include "travine/convert/folder_conversions.h"
#include "travine/convert/folder_merges.h"
#include "travine/core/text_forms.h"
#include "travine/hdf5/h5_write.h"
#include "travine/hdf5/hdf5_output_internal.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/mat/mat_writers.h"
#include "travine/parquet/parquet_record_writers.h"
#include "travine/raw/raw_signal_file.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using kestrion_test::FileSizeLimit;
using kestrion_test::read_file;
using kestrion_test::ScratchMount;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// Directory iteration has no set order, so the names are sorted to compare with a fixed list.
// Every entry counts, so a leftover temporary file shows up as an extra name.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// `count` int16 samples of noise, which no compression makes much smaller, as a raw signal file.
RawSignalFile noise_signal(const fs::path& path, std::size_t count) {
  // Each sample goes out low byte first: 0.5 becomes 16000, or 0x3e80, stored as 0x80 then 0x3e.
  // The file therefore holds two bytes per sample.
  std::string bytes;
  for (const double x : kestrion_test::random_samples(count, 7)) {
    const auto v = static_cast<std::int16_t>(x * 32000);
    bytes += static_cast<char>(v & 0xff);
    bytes += static_cast<char>((v >> 8) & 0xff);
  }
  write_file(path, bytes);
  return read_raw_signal_file(path, 1000.0, "int16", false);
}

// The message must carry the path the caller asked for, so an error that named a temporary file
// would not match.
std::string cannot_write(const fs::path& output, const char* reason) {
  return "Cannot write " + path_form(output) + ": " + reason;
}

// ---- writers -----------------------------------------------------------------------------------

struct WriterCase {
  const char* label;
  const char* extension;
  // One signature for all writers, so that each test body can run unchanged for every format.
  std::function<void(const RawSignalFile&, const fs::path&)> write;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of the raw bytes
// of the struct.
void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.label; }

class RefusedOutputs : public ::testing::TestWithParam<WriterCase> {
 protected:
  // Holds the source signals, apart from the small mount, so that they take none of the space
  // under test.
  TempDir dir;
};

// The failing write keeps the old output byte for byte, and the folder holds nothing else.
void expect_refused(const WriterCase& c, const RawSignalFile& signal, const fs::path& out,
                    const char* reason) {
  EXPECT_TRAVINE_ERROR(c.write(signal, out), ErrorKind::OutputFailed, cannot_write(out, reason));
  // Relies on the caller having written "old" to `out` before the limit, the full disk or the
  // read-only state took effect.
  EXPECT_EQ(read_file(out), "old");
}

TEST_P(RefusedOutputs, AFullDiskIsNamedWithTheOutputAndTheOldOutputStays) {
  const WriterCase& c = GetParam();
  // The mount has 1 MiB; the big signal below has 2^20 samples of 2 bytes, so 2 MiB of noise that
  // compression cannot fit in.
  ScratchMount mount(1 << 20);
  SKIP_WITHOUT_MOUNT(mount);
  // Larger than the disk: the failure comes while the data is written.
  const RawSignalFile big = noise_signal(dir / "big.sig", 1 << 20);
  const fs::path out = mount / (std::string("big") + c.extension);
  write_file(out, "old");
  expect_refused(c, big, out, "No space left on device");
  // Listed before fill_up(), which puts a file of its own on the mount.
  EXPECT_EQ(entries(mount.path()), std::vector<std::string>{out.filename().string()});

  // A small output on a disk already full: the failure comes as the file is finished.
  const RawSignalFile small = noise_signal(dir / "small.sig", 64);
  const fs::path small_out = mount / (std::string("small") + c.extension);
  // Must come before fill_up(), as no space would be left for the old output afterwards.
  write_file(small_out, "old");
  mount.fill_up();
  expect_refused(c, small, small_out, "No space left on device");
}

TEST_P(RefusedOutputs, AFileSizeLimitIsNamedWithTheOutput) {
  const WriterCase& c = GetParam();
  // 2^18 samples are 512 KiB, eight times the limit of 64 KiB set below.
  const RawSignalFile big = noise_signal(dir / "big.sig", 1 << 18);
  // The output gets a folder of its own, so that big.sig does not appear in the listing at the
  // end.
  fs::create_directory(dir / "out");
  const fs::path out = dir / "out" / (std::string("big") + c.extension);
  write_file(out, "old");
  {
    // Set only once the source and the old output are written, and confined to this block so that
    // it covers just the refused write.
    const FileSizeLimit limit(64 << 10);
    expect_refused(c, big, out, "File too large");
  }
  EXPECT_EQ(entries(dir / "out"), std::vector<std::string>{out.filename().string()});
}

TEST_P(RefusedOutputs, AReadOnlyFileSystemIsNamedWithTheOutputOrTheFolder) {
  const WriterCase& c = GetParam();
  ScratchMount mount(1 << 20);
  SKIP_WITHOUT_MOUNT(mount);
  const RawSignalFile signal = noise_signal(dir / "s.sig", 64);
  const fs::path out = mount / (std::string("s") + c.extension);
  write_file(out, "old");
  // The old output has to exist by now, since nothing can be created on the mount from here on.
  mount.make_read_only();
  expect_refused(c, signal, out, "Read-only file system");
  // This folder does not exist, so the writer fails one step earlier, at creating it, and the
  // error names the folder instead of the file.
  const fs::path folder = mount / "new";
  EXPECT_TRAVINE_ERROR(c.write(signal, folder / (std::string("s") + c.extension)),
                       ErrorKind::OutputFailed,
                       "Cannot create the folder " + path_form(folder) + ": Read-only file system");
}

INSTANTIATE_TEST_SUITE_P(
    Writers, RefusedOutputs,
    ::testing::Values(WriterCase{"hdf5", ".h5",
                                 [](const RawSignalFile& s, const fs::path& out) {
                                   write_raw_signal_to_hdf5(s, out);
                                 }},
                      WriterCase{"mat", ".mat",
                                 [](const RawSignalFile& s, const fs::path& out) {
                                   write_raw_signal_to_mat(s, out);
                                 }},
                      WriterCase{"parquet", ".parquet",
                                 [](const RawSignalFile& s, const fs::path& out) {
                                   write_raw_signal_to_parquet(s, out);
                                 }}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- folder conversions and merges -------------------------------------------------------------

class FolderOutputs : public ::testing::Test {
 protected:
  TempDir dir;
  std::ostringstream out;
};

// The numbers of a CSV column that no compression shrinks much.
std::string noise_csv(std::size_t rows) {
  std::string text = "x,y\n";
  // Two numbers per row: row i takes x[2 * i] and x[2 * i + 1].
  const std::vector<double> x = kestrion_test::random_samples(rows * 2, 3);
  for (std::size_t i = 0; i < rows; ++i)
    text += number_form(x[2 * i]) + "," + number_form(x[2 * i + 1]) + "\n";
  return text;
}

// An unreadable source is skipped with its line, then a refused output stops the run, with
// --skip-invalid and with the report on or off, and the outputs before it stay.
TEST_F(FolderOutputs, AConversionSkipsUnreadableSourcesButStopsAtARefusedOutput) {
  ScratchMount mount(1 << 20);
  SKIP_WITHOUT_MOUNT(mount);
  const fs::path src = dir / "csv";
  fs::create_directories(src);
  // The four names fix the order of the run: a.csv converts, b.csv is empty and skipped, c_big.csv
  // does not fit, and d.csv would convert if the run wrongly went on. 150,000 rows are 300,000
  // numbers, 2.4 MB as doubles against a mount of 1 MiB.
  write_file(src / "a.csv", "x,y\n1,2\n");
  write_file(src / "b.csv", "");
  write_file(src / "c_big.csv", noise_csv(150'000));
  write_file(src / "d.csv", "x,y\n3,4\n");
  for (const bool verbose : {true, false}) {
    SCOPED_TRACE(verbose ? "verbose" : "quiet");
    const fs::path dest = mount / (verbose ? "loud" : "quiet");
    FolderConversionOptions o;
    o.out = &out;
    o.skip_invalid = true;
    o.verbose = verbose;
    o.progress = false;
    // Both rounds write to the same stream, so the report of the round before is dropped first.
    out.str("");
    EXPECT_TRAVINE_ERROR(convert_csv_directory_to_hdf5(src, dest, o), ErrorKind::OutputFailed,
                         cannot_write(dest / "c_big.h5", "No space left on device"));
    // a.h5 was finished before the refusal and stays; d.h5 is absent because the run stopped.
    EXPECT_EQ(entries(dest), std::vector<std::string>{"a.h5"});
    if (verbose) {
      EXPECT_NE(out.str().find("  [2/4] SKIP b.csv (ValueError: Empty CSV file: " +
                               path_form(src / "b.csv") + ")\n"),
                std::string::npos)
          << out.str();
      // The refused output is reported by the thrown error alone, and a run cut short prints no
      // closing line.
      EXPECT_EQ(out.str().find("c_big"), std::string::npos) << out.str();
      EXPECT_EQ(out.str().find("Done."), std::string::npos) << out.str();
    } else {
      // With the report off even the skipped source goes unmentioned, though it is still skipped.
      EXPECT_EQ(out.str(), "");
    }
    // Frees the space on the mount, so that the second round starts from the same state as the
    // first.
    fs::remove_all(dest);
  }
}

// With the line per file off, the header, SKIP and closing lines still come.
TEST_F(FolderOutputs, SkipLinesAreShownWithoutProgressLines) {
  const fs::path src = dir / "sig";
  fs::create_directories(src);
  // 8 bytes make four int16 samples, while the 3 bytes of b.sig leave half a sample over.
  write_file(src / "a.sig", std::string(8, '\0'));
  write_file(src / "b.sig", std::string(3, '\0'));
  FolderConversionOptions o;
  o.out = &out;
  o.skip_invalid = true;
  o.progress = false;
  const PathList written = convert_raw_signal_directory_to_mat(src, dir / "mat", 100.0, o);
  EXPECT_EQ(written, PathList{dir / "mat" / "a.mat"});
  const std::string text = out.str();
  EXPECT_NE(text.find("  [2/2] SKIP b.sig (ValueError: File size (3 bytes) is not a multiple of "
                      "int16 sample size (2 bytes): " +
                      path_form(src / "b.sig") + ")\n"),
            std::string::npos)
      << text;
  // The line for a.sig is left out, yet it still counts: the skipped file is numbered 2 of 2.
  EXPECT_EQ(text.find("[1/2]"), std::string::npos) << text;
  EXPECT_NE(text.find("Skipped 1 invalid raw signal file(s).\n"), std::string::npos) << text;
}

TEST_F(FolderOutputs, MergesOntoAFullDiskNameTheirOutput) {
  ScratchMount mount(256 << 10);
  SKIP_WITHOUT_MOUNT(mount);
  const fs::path src = dir / "src";
  fs::create_directories(src);
  // Two sources in each format share one folder, and each merge below picks its own by pattern.
  // They lie outside the mount, so reading them still works once it is full.
  for (const char* name : {"a", "b"}) {
    const RawSignalFile s = noise_signal(dir / (std::string(name) + ".sig"), 64);
    write_raw_signal_to_hdf5(s, src / (std::string(name) + ".h5"));
    write_raw_signal_to_mat(s, src / (std::string(name) + ".mat"));
    write_raw_signal_to_parquet(s, src / (std::string(name) + ".parquet"));
  }
  mount.fill_up();
  const struct {
    const char* file;
    std::function<void(const fs::path&)> merge;
  } cases[] = {
      {"m.h5",
       [&](const fs::path& o) {
         merge_hdf5_directory_to_hdf5(src, o, "*.h5", false, std::nullopt, true, true, false);
       }},
      {"n.h5",
       [&](const fs::path& o) {
         // The layout is the last argument, so the two before it have to be spelled out to reach
         // it.
         merge_hdf5_directory_to_hdf5(src, o, "*.h5", false, std::nullopt, true, true, false,
                                      std::string("gzip"), 4, "nested");
       }},
      {"m.mat",
       [&](const fs::path& o) {
         merge_mat_directory_to_mat(src, o, "*.mat", false, true, true, false);
       }},
      {"t.h5",
       [&](const fs::path& o) {
         merge_mat_directory_to_hdf5(src, o, "*.mat", false, true, true, false);
       }},
      {"m.parquet",
       [&](const fs::path& o) {
         merge_parquet_directory_to_parquet(src, o, "*.parquet", false, std::nullopt, true, true,
                                            false);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_TRAVINE_ERROR(c.merge(mount / c.file), ErrorKind::OutputFailed,
                         cannot_write(mount / c.file, "No space left on device"));
  }
  // No merge had an old output to keep, so only the file made by fill_up() may remain.
  EXPECT_EQ(entries(mount.path()), std::vector<std::string>{"filler"});
}

// ---- a killed writer ---------------------------------------------------------------------------

// A writer killed while the HDF5 library holds its file half written leaves the old output and
// nothing else in the folder.
TEST(KilledWriters, AnHdf5WriterKilledMidWriteLeavesOnlyTheOldOutput) {
  TempDir dir;
  const fs::path out = dir / "out.h5";
  write_file(out, "old");
  // The child sends one byte through this pipe once its file is half written, so the parent kills
  // it at a known point and needs no sleep.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    _write_hdf5_output(out, true, [&](hid_t file) {
      h5::write_dataset(file, "x", Array::from_vector(std::vector<double>(1 << 20, 1.0)), 1);
      // Pushes what the library has buffered, 8 MiB of doubles, out to the file. Without it the
      // kill could come while the data is still only in memory.
      H5Fflush(file, H5F_SCOPE_GLOBAL);
      (void)!::write(ready[1], "w", 1);
      // Keeps the child inside the callback, with the file open, until the signal arrives.
      for (;;) ::pause();
    });
    // Should the call return after all, this ends the child without running the rest of the test
    // or the exit handlers inherited from the parent.
    _exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent has closed its own write end, so if the child dies early this returns 0 instead of
  // waiting forever.
  const ssize_t got = ::read(ready[0], &byte, 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  // Checked only after the kill, and without leaving the test, so that the child is still waited
  // for below.
  EXPECT_EQ(got, 1) << "the writer did not get halfway";
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Confirms that the signal ended the child; a normal exit would mean the writer was not stopped
  // midway.
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(read_file(out), "old");
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.h5"});
}

// ---- errors that name their source -------------------------------------------------------------

TEST(SourceErrors, AMergeOrConversionNamesTheDamagedSource) {
  TempDir dir;
  const fs::path src = dir / "src";
  fs::create_directories(src);
  const RawSignalFile s = noise_signal(dir / "s.sig", 4096);
  write_raw_signal_to_hdf5(s, src / "a.h5");
  const std::string whole = read_file(src / "a.h5");
  // Cuts off the last quarter of a valid file. a.h5 stays whole beside it, so the error has to
  // single out b.h5.
  write_file(src / "b.h5", whole.substr(0, whole.size() * 3 / 4));
  const std::string named = path_form(src / "b.h5") + ": ";
  // Runs a step that must fail with an InvalidValue error whose text begins with the damaged
  // file's path. An exception that is not a TravineError passes through and fails the test.
  const auto starts_with_source = [&](const std::function<void()>& step) {
    try {
      step();
    } catch (const TravineError& e) {
      EXPECT_EQ(e.kind(), ErrorKind::InvalidValue) << e.what();
      // rfind with position 0 can match only at the start, so a path further along in the message
      // does not count.
      EXPECT_EQ(std::string(e.what()).rfind(named, 0), 0u) << e.what();
      return;
    }
    ADD_FAILURE() << "the damaged source was read";
  };
  for (const char* layout : {"table", "nested"}) {
    SCOPED_TRACE(layout);
    starts_with_source([&] {
      merge_hdf5_directory_to_hdf5(src, dir / "m.h5", "*.h5", false, std::nullopt, true, true,
                                   false, std::string("gzip"), 4, layout);
    });
  }
  ConversionOptions o;
  o.verbose = false;
  starts_with_source([&] { convert_hdf5_file_to_parquet(src / "b.h5", dir / "b.parquet", o); });
  // Both merges aimed at this path, and neither may leave a partial output there.
  EXPECT_FALSE(fs::exists(dir / "m.h5"));
}

// "none" turns compression off in every HDF5 writer, merges included.
TEST(SourceErrors, Hdf5MergesTakeNoneForNoCompression) {
  TempDir dir;
  const fs::path src = dir / "src";
  fs::create_directories(src);
  write_raw_signal_to_hdf5(noise_signal(dir / "s.sig", 4096), src / "a.h5");
  std::ostringstream out;
  // The word is accepted in any case and with spaces around it. The rounds share one output, so
  // the second and third also replace an existing file.
  for (const char* none : {"none", "None", " NONE "}) {
    EXPECT_NO_THROW(merge_hdf5_directory_to_hdf5(src, dir / "m.h5", "*.h5", false, std::nullopt,
                                                 true, true, false, std::string(none), 4, "table",
                                                 out));
  }
}

}  // namespace
}  // namespace Travine
