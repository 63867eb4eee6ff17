// Folder conversions and merges on worker processes: the same report, line for line, and the same
// files as on one process; a file that crashes or hangs the HDF5 library fails alone; the pool
// hands outcomes back in order and the wire keeps every value of what the workers read.

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"
#include "travine/convert/folder_conversions.h"
#include "travine/convert/folder_merges.h"
#include "travine/convert/record_wire.h"
#include "travine/convert/worker_pool.h"
#include "travine/csv/csv_data_file.h"
#include "travine/hdf5/hdf5_contents.h"
#include "travine/hdf5/hdf5_writers.h"
#include "travine/mat/mat_writers.h"
#include "travine/parquet/parquet_record_writers.h"
#include "travine/raw/raw_signal_file.h"

namespace Travine {
namespace {

namespace fs = std::filesystem;
using kestrion_test::read_file;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// Built from the source directory, so the tests find the file whatever directory they are started
// in.
const fs::path TABLE_H5 = fs::path(KESTRION_SOURCE_DIR) / "tests/data/hdf5/table.h5";

// table.h5 with the bytes that make the HDF5 library dereference a global heap object far out of
// its table (a segmentation fault), or read an object past its collection for ever.
void write_damaged_table(const fs::path& path, bool hang) {
  std::string bytes = read_file(TABLE_H5);
  // Guards the fixed offsets below, which fit the layout of this one table.h5; if that file is
  // replaced, they have to be found again. A failed ASSERT leaves only this function, before
  // anything is written.
  ASSERT_GT(bytes.size(), 10982u);
  if (hang) {
    bytes[2537] = '\x08';
  } else {
    bytes[10980] = '\x00';
    bytes[10982] = '\x80';
  }
  write_file(path, bytes);
}

// Every file below `folder` with its bytes; a MAT-file without its 116-byte text header, which
// holds the time it was written.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  // Keyed by the path relative to `folder`, so the results of two runs can be matched by name.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes = read_file(entry.path());
    // The min keeps substr from throwing when a file is shorter than the header; such a file then
    // counts as empty.
    if (entry.path().extension() == ".mat")
      bytes = bytes.substr(std::min<std::size_t>(116, bytes.size()));
    files[entry.path().lexically_relative(folder).string()] = std::move(bytes);
  }
  return files;
}

// Source folders of every format: four good files and, where `with_bad`, one that fails to read.
class Sources {
 public:
  // The CSV files come first; each is read back, and that record is written as MAT, HDF5 and
  // Parquet, so these folders hold the same four tables. The raw signals are made apart and
  // written once more as MAT-files into `waves`.
  explicit Sources(const TempDir& dir) : root_(dir / "sources") {
    // Chosen to differ in what a reader must detect: a missing cell beside a text column, a
    // semicolon delimiter, a leading comment with booleans, and plain integers.
    const std::vector<std::string> csvs = {
        "t,v,name\n0,1.5,a\n1,2.5,b\n2,,c\n",
        "x;y\n1;2\n3;4\n",
        "# note\nk,flag\n7,true\n8,false\n",
        "a,b,c\n1,2,3\n4,5,6\n7,8,9\n",
    };
    for (const char* sub : {"csv", "raw", "mat", "hdf5", "parquet", "waves"})
      fs::create_directories(root_ / sub);
    for (std::size_t i = 0; i < csvs.size(); ++i) {
      const std::string stem = "f" + std::to_string(i);
      write_file(root_ / "csv" / (stem + ".csv"), csvs[i]);
      const CsvDataFile record =
          read_csv_file(root_ / "csv" / (stem + ".csv"), std::nullopt, std::nullopt, std::nullopt,
                        "utf-8", std::nullopt, false);
      write_csv_to_mat(record, root_ / "mat" / (stem + ".mat"));
      write_csv_to_hdf5(record, root_ / "hdf5" / (stem + ".h5"));
      write_csv_to_parquet(record, root_ / "parquet" / (stem + ".parquet"));
      std::string samples;
      // File i gets 100 * (i + 1) samples, so the lengths differ from 100 to 400. The largest
      // value is 399 * 37 - 900 = 13863, which fits an int16.
      for (int k = 0; k < 100 * static_cast<int>(i + 1); ++k) {
        const auto v = static_cast<std::int16_t>(k * 37 - 900);
        samples.append(reinterpret_cast<const char*>(&v), sizeof v);
      }
      write_file(root_ / "raw" / (stem + ".sig"), samples);
      write_raw_signal_to_mat(
          read_raw_signal_file(root_ / "raw" / (stem + ".sig"), 100.0 * (i + 1), "int16", false),
          root_ / "waves" / (stem + ".mat"));
    }
    // Between the good ones: files that fail to read.
    write_file(root_ / "csv" / "f1b.csv", "");
    write_file(root_ / "mat" / "f1b.mat", "MATLAB 5.0 MAT-file, but nothing after it");
    write_file(root_ / "hdf5" / "f1b.h5", "not an HDF5 file");
  }
  fs::path operator/(const std::string& sub) const { return root_ / sub; }

 private:
  fs::path root_;
};

// One row of the table of operations below. The common signature lets a single test run
// conversions and merges alike, varying only the number of jobs.
struct FolderCase {
  const char* name;
  // Runs the conversion or merge of the sources into `dest` with `jobs`, printing to `out`.
  std::function<void(const Sources&, const fs::path& dest, int jobs, std::ostream& out)> run;
};

// Keeps a pointer to `out`, so the stream must outlive the options. Invalid files are skipped by
// default here, because several source folders hold an f1b that cannot be read; tests of the stop
// on failure turn this off again.
FolderConversionOptions folder_options(int jobs, std::ostream& out) {
  FolderConversionOptions o;
  o.out = &out;
  o.jobs = jobs;
  o.skip_invalid = true;
  return o;
}

WorkerPoolOptions pool(int jobs) { return {jobs, std::nullopt}; }

// The merges of `mat` and `hdf5` match f?, one character after the f, which takes f0 to f3 and
// leaves the unreadable f1b out. `parquet` and `waves` hold no such file and are matched with *.
// The conversions do meet f1b and have to skip it.
const FolderCase FOLDER_CASES[] = {
    {"csv_to_mat",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_csv_directory_to_mat(s / "csv", d, folder_options(j, out));
     }},
    {"csv_to_hdf5",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_csv_directory_to_hdf5(s / "csv", d, folder_options(j, out));
     }},
    {"csv_to_parquet",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_csv_directory_to_parquet(s / "csv", d, folder_options(j, out));
     }},
    {"raw_to_hdf5",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_raw_signal_directory_to_hdf5(s / "raw", d, 250.0, folder_options(j, out));
     }},
    {"mat_to_parquet",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_mat_directory_to_parquet(s / "mat", d, folder_options(j, out));
     }},
    {"hdf5_to_parquet",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_hdf5_directory_to_parquet(s / "hdf5", d, folder_options(j, out));
     }},
    {"parquet_to_hdf5",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       convert_parquet_directory_to_hdf5(s / "parquet", d, folder_options(j, out));
     }},
    {"merge_mat_to_mat",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       merge_mat_directory_to_mat(s / "mat", d / "all.mat", "f?.mat", false, true, true, true, out,
                                  true, pool(j));
     }},
    {"merge_mat_to_hdf5_table",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       merge_mat_directory_to_hdf5(s / "waves", d, "*.mat", false, true, true, true, "gzip", 4,
                                   "table", out, true, pool(j));
     }},
    {"merge_mat_to_hdf5_nested",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       merge_mat_directory_to_hdf5(s / "mat", d, "f?.mat", false, true, true, true, "gzip", 4,
                                   "nested", out, true, pool(j));
     }},
    {"merge_hdf5_table",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       merge_hdf5_directory_to_hdf5(s / "hdf5", d, "f?.h5", false, std::nullopt, true, true, true,
                                    "gzip", 4, "table", out, true, pool(j));
     }},
    {"merge_hdf5_nested",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       merge_hdf5_directory_to_hdf5(s / "hdf5", d, "f?.h5", false, std::nullopt, true, true, true,
                                    "gzip", 4, "nested", out, true, pool(j));
     }},
    {"merge_parquet",
     [](const Sources& s, const fs::path& d, int j, std::ostream& out) {
       merge_parquet_directory_to_parquet(s / "parquet", d, "*.parquet", false, std::nullopt, true,
                                          true, true, "auto", "snappy", out, false, true, pool(j));
     }},
};

// What one run printed, raised and wrote.
struct RunRecord {
  std::string report;
  std::string error;
  std::map<std::string, std::string> files;
};

// A library error becomes text in the record, so that two runs can be compared even when both
// fail; any other exception ends the test.
RunRecord run_case(const FolderCase& c, const Sources& sources, const fs::path& dest, int jobs) {
  RunRecord r;
  std::ostringstream out;
  try {
    c.run(sources, dest, jobs, out);
  } catch (const TravineError& e) {
    r.error = std::string(e.kind_name()) + ": " + e.what();
  }
  // Read after the catch, so lines printed before an error are kept too.
  r.report = out.str();
  // A run that failed early may have left no destination, and iterating over a missing folder
  // throws.
  if (fs::exists(dest)) r.files = files_below(dest);
  return r;
}

TEST(FolderJobs, ReportsAndOutputsOfTwoWorkersAreThoseOfOneProcess) {
  TempDir dir;
  // Built once and shared by all the cases, which write only to `dest`.
  const Sources sources(dir);
  for (const FolderCase& c : FOLDER_CASES) {
    SCOPED_TRACE(c.name);
    // Both runs write to the same destination name, which the report shows.
    const fs::path dest = dir / "out";
    const RunRecord one = run_case(c, sources, dest, 1);
    // Without this, files left by the first run could pass for output of the second.
    fs::remove_all(dest);
    const RunRecord two = run_case(c, sources, dest, 2);
    EXPECT_EQ(one.report, two.report);
    EXPECT_EQ(one.error, two.error);
    // Two runs that both wrote nothing would otherwise compare as equal.
    EXPECT_FALSE(one.files.empty()) << one.error;
    // Equal counts, together with the lookup of each name below, mean that both runs wrote exactly
    // the same set of files.
    EXPECT_EQ(one.files.size(), two.files.size());
    for (const auto& [name, bytes] : one.files) {
      ASSERT_TRUE(two.files.count(name)) << name;
      // Compared as a plain bool, so that a mismatch prints the file name and not the binary
      // contents of both files.
      EXPECT_TRUE(two.files.at(name) == bytes) << name << " differs";
    }
    fs::remove_all(dest);
  }
}

// With two workers, files after the failing one may already be under way when it fails, yet the
// report has to end at the same place as with one job.
TEST(FolderJobs, AFailingFileStopsTheRunAtItsPlaceWithoutSkipping) {
  TempDir dir;
  const Sources sources(dir);
  for (int jobs : {1, 2}) {
    std::ostringstream out;
    FolderConversionOptions o = folder_options(jobs, out);
    o.skip_invalid = false;
    // A folder for each job count, so that the f0.parquet found below comes from this run.
    const fs::path dest = dir / ("stop" + std::to_string(jobs));
    EXPECT_THROW(convert_csv_directory_to_parquet(sources / "csv", dest, o), InvalidValueError);
    // f1b.csv, the third file, is empty.
    EXPECT_NE(out.str().find("  [2/5] f1.csv -> f1.parquet"), std::string::npos) << out.str();
    // The failing file gets no line of its own, not even a SKIP; its error reaches the caller as
    // the exception.
    EXPECT_EQ(out.str().find("[3/5]"), std::string::npos) << out.str();
    // What was written before the failure stays in place.
    EXPECT_TRUE(fs::exists(dest / "f0.parquet"));
  }
}

// A folder of three HDF5 tables of which the second makes the HDF5 library crash.
class DamagedFolder : public ::testing::Test {
 protected:
  // Named so that the damaged file is the second of three: one good file comes before the crash
  // and one after it, which shows that the run went on.
  void SetUp() override {
    fs::create_directories(src);
    fs::copy_file(TABLE_H5, src / "a.h5");
    write_damaged_table(src / "b.h5", false);
    fs::copy_file(TABLE_H5, src / "c.h5");
  }
  TempDir dir;
  fs::path src = dir / "h5";
  std::ostringstream out;
};

TEST_F(DamagedFolder, ACrashIsThatFilesFailureAndTheRunGoesOn) {
  FolderConversionOptions o = folder_options(2, out);
  // The result lists only the files that were written, so the skipped b.h5 is missing from it and
  // two paths remain.
  const PathList written = convert_hdf5_directory_to_parquet(src, dir / "pq", o);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_TRUE(fs::exists(dir / "pq" / "a.parquet"));
  EXPECT_TRUE(fs::exists(dir / "pq" / "c.parquet"));
  // The expected text stops before the signal number, so the test does not depend on which signal
  // ends the worker.
  const std::string skip = "  [2/3] SKIP b.h5 (ValueError: " + (src / "b.h5").string() +
                           ": the HDF5 library crashed (signal ";
  EXPECT_NE(out.str().find(skip), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("  [3/3] c.h5 -> c.parquet"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Skipped 1 invalid HDF5 file(s).\n"), std::string::npos);

  // One worker process (jobs 1 with `isolate`) and no skipping: the crash is the run's error.
  o.jobs = 1;
  o.isolate = true;
  o.skip_invalid = false;
  // Writes to a new folder, since pq already holds an a.parquet from the run above.
  EXPECT_THROW(convert_hdf5_directory_to_parquet(src, dir / "pq2", o), InvalidValueError);
  EXPECT_TRUE(fs::exists(dir / "pq2" / "a.parquet"));
}

// No source is skipped here: a single crashing one fails the whole merge, and the error has to
// carry its full path, for both layouts.
TEST_F(DamagedFolder, AMergeNamesTheCrashingSource) {
  for (const char* layout : {"table", "nested"}) {
    SCOPED_TRACE(layout);
    try {
      merge_hdf5_directory_to_hdf5(src, dir / "m.h5", "*.h5", false, std::nullopt, true, true, true,
                                   "gzip", 4, layout, out, true, pool(2));
      ADD_FAILURE() << "merged a crashing source";
    } catch (const InvalidValueError& e) {
      EXPECT_NE(std::string(e.what()).find((src / "b.h5").string() +
                                           ": the HDF5 library crashed (signal "),
                std::string::npos)
          << e.what();
    }
    // The line of the crashing source shows the error kind instead of its count.
    EXPECT_NE(out.str().find("  [2/3] b.h5 (ValueError)\n"), std::string::npos) << out.str();
    // `out` belongs to the fixture and serves both layouts; uncleared, the lines of the table run
    // would satisfy the check of the nested one.
    out.str("");
  }
}

TEST_F(DamagedFolder, AHangStopsAtTheTimeLimit) {
  // Replaces the crashing b.h5 from SetUp with the variant that never finishes.
  write_damaged_table(src / "b.h5", true);
  FolderConversionOptions o = folder_options(2, out);
  // Appears in the expected message as "1 s", without decimals. The limit must still leave enough
  // time for the two good files, which are expected to be written.
  o.timeout_s = 1.0;
  const PathList written = convert_hdf5_directory_to_parquet(src, dir / "pq", o);
  EXPECT_EQ(written.size(), 2u);
  EXPECT_NE(out.str().find("  [2/3] SKIP b.h5 (ValueError: " + (src / "b.h5").string() +
                           ": did not finish within 1 s)\n"),
            std::string::npos)
      << out.str();
}

// Six tasks on three workers, one ending in each way: 0 to 3 return a payload, 4 throws and 5
// kills its process. Task 0 sleeps 120 ms and task 2 only 80 ms, so 2 is done before 0 although
// they start together, and its outcome has to be held back.
TEST(WorkerPool, OutcomesComeInOrderWhateverOrderTheyFinishIn) {
  std::vector<std::size_t> order;
  std::vector<std::string> payloads;
  // The first function runs in a worker process, so changes to captured variables would be lost
  // there; results travel only as the returned payload, the notes or the error. The second runs in
  // the test process and may fill `order`.
  run_in_worker_processes(
      6, {3, std::nullopt},
      [](std::size_t i, std::ostream& notes) {
        ::usleep(static_cast<useconds_t>((6 - i) * 20000));  // the later ones finish first
        notes << "note " << i << "\n";
        if (i == 4) throw MissingKeyError("no key " + std::to_string(i));
        if (i == 5) ::raise(SIGSEGV);
        // From 0 to 3 million bytes among the tasks that succeed, which covers both an empty
        // payload and large ones; a different letter for each task would reveal mixed-up outcomes.
        return std::string(i * 1000000, static_cast<char>('a' + i));
      },
      [&](std::size_t i, TaskOutcome&& outcome) {
        order.push_back(i);
        if (i < 4) {
          EXPECT_TRUE(outcome.ok());
          EXPECT_EQ(outcome.notes, "note " + std::to_string(i) + "\n");
          EXPECT_EQ(outcome.payload, std::string(i * 1000000, static_cast<char>('a' + i)));
        } else if (i == 4) {
          EXPECT_EQ(outcome.state, TaskOutcome::State::Failed);
          // The error crossed a process boundary, and rethrow has to raise it again with its
          // original kind and message.
          EXPECT_TRUE(kestrion_test::throws_error([&] { outcome.rethrow(); }, ErrorKind::MissingKey,
                                                  "no key 4"));
        } else {
          EXPECT_EQ(outcome.state, TaskOutcome::State::Crashed);
#ifdef __SANITIZE_ADDRESS__
          // AddressSanitizer takes the fault first and aborts the worker (abort_on_error, as the
          // sanitizer runs ask) or ends it with its own exit status.
          EXPECT_TRUE(outcome.signal == SIGSEGV || outcome.signal == SIGABRT ||
                      (outcome.signal == 0 && outcome.exit_status != 0))
              << "signal " << outcome.signal << ", exit status " << outcome.exit_status;
#else
          // Without the sanitizer, the signal reported is the very one the worker raised.
          EXPECT_EQ(outcome.signal, SIGSEGV);
#endif
        }
      });
  EXPECT_EQ(order, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
}

// The handler throws at the third outcome. It counts before it throws, so `handled` is 3 for
// indices 0, 1 and 2; a higher count would mean that outcomes were still delivered after the
// error, though 50 tasks were asked for.
TEST(WorkerPool, AnErrorOfTheHandlerStopsTheWorkers) {
  std::size_t handled = 0;
  EXPECT_THROW(run_in_worker_processes(
                   50, {2, std::nullopt},
                   [](std::size_t, std::ostream&) {
                     ::usleep(10000);
                     return std::string("x");
                   },
                   [&](std::size_t i, TaskOutcome&&) {
                     ++handled;
                     if (i == 2) throw StateError("stop");
                   }),
               StateError);
  EXPECT_EQ(handled, 3u);
}

// Writes records to bytes and reads them back, as is needed to pass them between processes. The
// table covers integers, text with a non-ASCII character and an empty string, mixed values with a
// missing one, booleans, a view and an empty array.
TEST(RecordWire, TablesAndMatRecordsComeBackWithEveryValueAndLayout) {
  OrderedMap<Array> table;
  table.insert_or_assign("i", Array::from_vector(std::vector<std::int16_t>{1, -2, 3}));
  table.insert_or_assign("t", Array::from_texts({"a", "zé", ""}));
  table.insert_or_assign("o", Array::from_values({Value(1.5), Value("x"), Value()}));
  table.insert_or_assign("b", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  // A transposed view of a 2 x 3 matrix: the strides survive.
  const Array matrix = Array::from_vector(std::vector<double>{1, 2, 3, 4, 5, 6}, Shape{2, 3});
  table.insert_or_assign("m", matrix.transpose());
  // No elements, but the shape 0 x 4 and the dtype still have to survive.
  table.insert_or_assign("e", Array(DType(DTypeKind::Float32), Shape{0, 4}));
  WireWriter writer;
  writer.put_table(table);
  const std::string bytes = writer.take();
  WireReader reader(bytes);
  const OrderedMap<Array> back = reader.table();
  // Bytes left over would mean that the writer and the reader disagree about the format.
  EXPECT_TRUE(reader.at_end());
  // Fatal on failure, because at() below throws for a missing column.
  ASSERT_EQ(back.keys(), table.keys());
  for (const auto& [name, column] : table) {
    SCOPED_TRACE(name);
    const Array& got = back.at(name);
    EXPECT_EQ(got.dtype(), column.dtype());
    EXPECT_EQ(got.shape(), column.shape());
    // Strides are compared only where there are elements for them to address.
    if (column.size() > 0) {
      EXPECT_EQ(got.strides(), column.strides());
    }
    for (std::int64_t k = 0; k < column.size(); ++k)
      EXPECT_TRUE(got.value_at(k) == column.value_at(k) || got.text_at(k) == column.text_at(k));
  }

  MatFile file;
  file.path = "/data/run.mat";
  file.format = "classic";
  ValueMap inner;
  // 2^63 is one more than the largest signed 64-bit integer, so it comes back intact only if it is
  // carried as unsigned.
  inner.insert_or_assign("n", Value(std::uint64_t{1} << 63));
  inner.insert_or_assign("z", Value(std::complex<double>(1, -2)));
  file.variables.insert_or_assign("s", Value(inner));
  file.variables.insert_or_assign("c", Value(Sequence{Value(Bytes{"\x01\x02"}), Value(true)}));
  file.variables.insert_or_assign("when", Value(Timestamp{42, "UTC"}));
  file.meta.insert_or_assign("header", Value(OtherValue{"kind", "text"}));
  WireWriter mat_writer;
  mat_writer.put_mat_file(file);
  const std::string mat_bytes = mat_writer.take();
  const MatFile mat_back = WireReader(mat_bytes).mat_file();
  EXPECT_EQ(mat_back.path, file.path);
  EXPECT_EQ(mat_back.format, file.format);
  // Wrapped in Value so that one comparison covers the whole tree, including the nested map and
  // the sequence.
  EXPECT_TRUE(Value(mat_back.variables) == Value(file.variables));
  EXPECT_TRUE(Value(mat_back.meta) == Value(file.meta));

  // Cut short anywhere: a typed error, never a read past the end.
  for (std::size_t cut = 0; cut < bytes.size(); cut += 7) {
    WireReader shortened(std::string_view(bytes).substr(0, cut));
    EXPECT_THROW(shortened.table(), StateError) << cut;
  }
}

}  // namespace
}  // namespace Travine
