/*
 * Tests how the sampling frequency of a channel is inferred from the contents of its file. The
 * first tests fix the shared rules: how keys are normalized, which numbers are usable and how a
 * map of parameters is searched. The later ones apply them to MAT, table, raw and HDF5 data, where
 * parameters come before time stamps and, in nested data, those nearer the channel win. A period
 * or a time-stamp spacing is turned into a frequency by its reciprocal, and an empty optional
 * means that nothing usable was found.
 */
#include "app/signal_io/fs_inference.h"

#include <gtest/gtest.h>
#include <hdf5.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "signal_io/record_values.h"
#include "support/test_support.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5_test_files.h"

namespace kestrion {
namespace {

using Travine::Array;
using Travine::Shape;
using Travine::Value;
using Travine::ValueMap;

using kestrion_test::map_of;
using kestrion_test::reals;
using kestrion_test::vec;

// Surrounding blanks and trailing slashes go first, then the text up to the last slash or
// backslash, and the rest is lowercased with spaces and hyphens as underscores. A dot is kept, so
// "a.b" stays one key.
TEST(FsKeys, Normalization) {
  for (const auto& [key, normalized] : std::vector<std::pair<std::string, std::string>>{
           {"Sampling Frequency", "sampling_frequency"},
           {"sampling-frequency", "sampling_frequency"},
           {"/group/Sampling_Frequency", "sampling_frequency"},
           {" \\grp\\FS// ", "fs"},
           {"Fs", "fs"},
           {"a.b", "a.b"},
           {"", ""}}) {
    EXPECT_EQ(_normalize_param_key(key), normalized) << key;
  }
}

// A dot separates parts here, unlike in _normalize_param_key: "rec.timestamps" matches through its
// last part, while "timestamp.x" ends in x and does not.
TEST(FsKeys, TimestampNames) {
  for (const char* name : {"timestamp", "TimeStamps", "Time Stamp", "time-stamps", "data/timestamp",
                           "rec.timestamps", "g\\Timestamp"}) {
    EXPECT_TRUE(_is_timestamp_name(name)) << name;
  }
  // The last part has to match as a whole, so an added prefix or suffix such as "my_" or "_ms"
  // rules a name out.
  for (const char* name : {"time", "t", "timestamp.x", "my_timestamp", "timestamps_ms", ""}) {
    EXPECT_FALSE(_is_timestamp_name(name)) << name;
  }
}

TEST(FsKeys, UsableNumbers) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // An empty optional never equals a number, so these comparisons also prove that a value was
  // returned.
  EXPECT_EQ(_numeric_scalar(Value(500)), 500.0);
  // 2^63 is beyond the signed 64-bit range but, as a power of two, exact as a double, so unsigned
  // values must not pass through a signed type.
  EXPECT_EQ(_numeric_scalar(Value(std::uint64_t{1} << 63)), 9223372036854775808.0);
  EXPECT_EQ(_numeric_scalar(Value(0.5)), 0.5);
  EXPECT_EQ(_numeric_scalar(Value(Array::scalar(std::int16_t{250}))), 250.0);
  EXPECT_EQ(_numeric_scalar(Value(Array::from_vector(std::vector<float>{8000.0f}, Shape{1, 1}))),
            8000.0);
  EXPECT_EQ(_numeric_scalar(Value(Array::from_values({Value(44100)}))), 44100.0);
  // A usable number is real, finite and above zero, and an array must hold exactly one element.
  // Booleans, numeric text and complex numbers are refused, even 5+0i, and wrapping them in an
  // array does not help.
  const std::vector<Value> unusable = {Value(0),
                                       Value(-5),
                                       Value(nan),
                                       Value(inf),
                                       Value(true),
                                       Value("1000"),
                                       Value(std::complex<double>(5, 0)),
                                       vec({1, 2}),
                                       Value(),
                                       Value(ValueMap{}),
                                       Value(Array::from_bool_bytes({1}, Shape{})),
                                       Value(Array::from_texts({"7"}))};
  for (std::size_t i = 0; i < unusable.size(); ++i) {
    EXPECT_FALSE(_numeric_scalar(unusable[i]).has_value()) << "case " << i;
  }
}

TEST(FsKeys, ParametersOfAMap) {
  EXPECT_EQ(_fs_from_mapping(map_of({{"Sampling Rate", Value(250.0)}})), 250.0);
  // A period key yields the reciprocal: 0.001 gives 1000.
  EXPECT_EQ(_fs_from_mapping(map_of({{"dt", Value(0.001)}})), 1000.0);
  EXPECT_EQ(_fs_from_mapping(map_of({{"delta-T", Value(0.5)}})), 2.0);
  // A frequency key wins over a period key; the frequency keys in their listed order.
  EXPECT_EQ(_fs_from_mapping(map_of({{"dt", Value(0.5)}, {"samplerate", Value(8.0)}})), 8.0);
  // FS wins although sample_rate is entered first, because the search follows the list of known
  // keys and not the order of the map.
  EXPECT_EQ(_fs_from_mapping(map_of({{"sample_rate", Value(3.0)}, {"FS", Value(7.0)}})), 7.0);
  // Unusable values are passed over as if missing.
  for (const Value& bad : {Value(0.0), Value(-5.0), Value(std::nan("")), Value(INFINITY),
                           Value(true), Value("1000")}) {
    // The unusable fs does not end the search, which goes on to the period: 1 / 0.01 = 100.
    EXPECT_EQ(_fs_from_mapping(map_of({{"fs", bad}, {"ts", Value(0.01)}})), 100.0);
    EXPECT_FALSE(_fs_from_mapping(map_of({{"fs", bad}})).has_value());
  }
  // Keys that normalize alike: the later entry replaces the earlier one.
  EXPECT_EQ(_fs_from_mapping(map_of({{"fs", Value(10.0)}, {"FS", Value(20.0)}})), 20.0);
  // Replacement happens before the check for usable values, so the later 0 hides the good 10 and
  // nothing is found.
  EXPECT_FALSE(_fs_from_mapping(map_of({{"fs", Value(10.0)}, {"Fs", Value(0.0)}})).has_value());
  // A period so short that its reciprocal overflows is not usable.
  EXPECT_FALSE(_fs_from_mapping(map_of({{"dt", Value(1e-320)}})).has_value());
  EXPECT_FALSE(_fs_from_mapping(ValueMap{}).has_value());
  // A value that is not a map gives an empty result instead of an error.
  EXPECT_FALSE(_fs_from_mapping(vec()).has_value());
  EXPECT_EQ(_fs_from_mapping(Value(map_of({{"fs", Value(5)}}))), 5.0);
}

// Bracketed indexes are dropped along with any dots or commas they might hold, and empty parts
// from leading, doubled or trailing dots vanish. What remains are the names to follow down through
// nested maps.
TEST(FsKeys, ChannelNameParts) {
  EXPECT_EQ(_channel_name_parts("s.data"), (std::vector<std::string>{"s", "data"}));
  EXPECT_EQ(_channel_name_parts("c[0]"), (std::vector<std::string>{"c"}));
  EXPECT_EQ(_channel_name_parts("m[:,2]"), (std::vector<std::string>{"m"}));
  EXPECT_EQ(_channel_name_parts("a.b[1].c[2,:]"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(_channel_name_parts(".x..y."), (std::vector<std::string>{"x", "y"}));
}

// Wraps a record with placeholder path and name. Tests change a table and wrap it again, so each
// lookup sees the table as it stands at that call.
LoadedSignal loaded(SignalRecord record) {
  return LoadedSignal{"/data/file.x", "x", std::move(record), ""};
}

// Builds a MAT file in memory, so the lookups run without reading anything from disk. The
// variables given here form the top-level scope.
Travine::MatFile mat_file(ValueMap variables) {
  Travine::MatFile f;
  f.path = "/data/f.mat";
  f.format = "classic";
  f.variables = std::move(variables);
  return f;
}

TEST(MatFs, DeeperParametersWin) {
  const auto file = mat_file(map_of({
      {"fs", Value(Array::scalar(2000.0))},
      {"x", vec()},
      {"s", Value(map_of({{"fs", Value(500.0)},
                          {"data", vec()},
                          {"inner", Value(map_of({{"dt", Value(0.1)}, {"y", vec()}}))}}))},
      {"p", Value(map_of({{"dt", Value(0.001)}, {"v", vec()}}))},
      {"c", Value(Travine::Sequence{vec(), vec()})},
  }));
  EXPECT_EQ(_fs_from_mat(file, "x"), 2000.0);
  EXPECT_EQ(_fs_from_mat(file, "m[:,1]"), 2000.0);  // not a variable: the top-level value
  EXPECT_EQ(_fs_from_mat(file, "s.data"), 500.0);
  // The innermost map on the path has dt = 0.1, which gives 10 and beats the 500 of s and the 2000
  // at the top.
  EXPECT_EQ(_fs_from_mat(file, "s.inner.y"), 10.0);
  // Depth counts before the kind of key: the period in p wins over the top-level frequency,
  // although within one map a frequency would win over a period.
  EXPECT_EQ(_fs_from_mat(file, "p.v"), 1000.0);
  // The index is dropped and c is a sequence with no parameters of its own, so the top-level value
  // applies.
  EXPECT_EQ(_fs_from_mat(file, "c[1]"), 2000.0);
}

// Fs sits in a one-element array of generic values. _numeric_scalar accepts such an array, but it
// is not among the scalar parameters, which are searched first.
TEST(MatFs, ScalarParametersBeforeOtherVariables) {
  // Among all variables the later Fs (7) would replace fs; the scalar parameters hold only fs.
  auto file = mat_file(
      map_of({{"fs", Value(3)}, {"Fs", Value(Array::from_values({Value(7.0)}))}, {"x", vec()}}));
  EXPECT_EQ(_fs_from_mat(file, "x"), 3.0);
  // Without scalar parameters, all top-level variables are searched.
  file = mat_file(map_of({{"Fs", Value(Array::from_values({Value(7.0)}))}, {"x", vec()}}));
  EXPECT_EQ(_fs_from_mat(file, "x"), 7.0);
}

TEST(MatFs, TimeStampsOfTheDeepestScopeThatHasThem) {
  const auto file = mat_file(map_of({
      {"timestamp", vec({0, 0.5, 1})},
      {"x", vec()},
      {"s", Value(map_of({{"timestamps", vec({0, 0.01})},
                          {"data", vec()},
                          {"t", Value(map_of({{"data", vec()}}))}}))},
      {"q", Value(map_of({{"data", vec()}}))},
  }));
  EXPECT_EQ(_fs_from_mat(file, "s.data"), 100.0);
  // The map t has no time stamps, so those of the enclosing s apply: a spacing of 0.01 gives 100.
  EXPECT_EQ(_fs_from_mat(file, "s.t.data"), 100.0);
  // Neither q nor its data offers time stamps, so the top-level ones with a spacing of 0.5 give 2.
  EXPECT_EQ(_fs_from_mat(file, "q.data"), 2.0);
  EXPECT_EQ(_fs_from_mat(file, "x"), 2.0);
  // Parameters anywhere along the path come before any time stamps.
  const auto with_fs =
      mat_file(map_of({{"s", Value(map_of({{"timestamps", vec({0, 0.01})}, {"data", vec()}}))},
                       {"fs", Value(40.0)}}));
  // The time stamps in s are nearer and would give 100, yet the top-level fs of 40 is taken.
  EXPECT_EQ(_fs_from_mat(with_fs, "s.data"), 40.0);
  EXPECT_FALSE(_fs_from_mat(mat_file(map_of({{"x", vec()}})), "x").has_value());
}

TEST(TableFs, ParametersThenMetaThenTimeStamps) {
  Travine::CsvDataFile csv;
  csv.variables.insert_or_assign("x", reals({1, 2, 3}));
  csv.variables.insert_or_assign("timestamp", reals({1.7e12, 1.7e12 + 4}));
  csv.variable_names = {"x", "timestamp"};
  // The step of 4 is read as milliseconds for stamps of this size: 1 / 0.004 = 250. The small
  // stamps in the MAT tests are read as seconds.
  EXPECT_EQ(_fs_for_channel(loaded(csv), "x"), 250.0);
  csv.meta.insert_or_assign("sample_rate", Value(100));
  EXPECT_EQ(_fs_for_channel(loaded(csv), "x"), 100.0);
  // The sources are added from weakest to strongest, so each new one has to override the last:
  // time stamps 250, then meta 100, then a one-element column 50.
  csv.variables.insert_or_assign("fs", reals({50}));
  EXPECT_EQ(_fs_for_channel(loaded(csv), "x"), 50.0);

  Travine::ParquetDataFile table;
  table.variables.insert_or_assign("v", reals({1, 2}));
  table.variables.insert_or_assign(
      "Time Stamps", Array::from_vector(std::vector<Travine::Datetime64>{{0}, {1'000'000}}));
  table.variable_names = {"v", "Time Stamps"};
  // Datetime64 counts are nanoseconds here: a step of 1,000,000 is 0.001 s, hence 1000.
  EXPECT_EQ(_fs_for_channel(loaded(table), "v"), 1000.0);
  // The name stays in variable_names, so the lookup also has to cope with a listed column that has
  // no data.
  table.variables.erase("Time Stamps");
  EXPECT_FALSE(_fs_for_channel(loaded(table), "v").has_value());
}

TEST(RawFs, TheEnteredFrequency) {
  Travine::RawSignalFile raw;
  raw.signal = Array::from_vector(std::vector<std::int16_t>{1, 2});
  raw.fs = 8000.0;
  EXPECT_EQ(_fs_for_channel(loaded(raw), "signal"), 8000.0);
  // The entered value passes the same test as other parameters, so 0 means no frequency and is not
  // returned as 0.
  raw.fs = 0.0;
  EXPECT_FALSE(_fs_for_channel(loaded(raw), "signal").has_value());
}

// HDF5 files written through the C API, read by the generic reader.
class Hdf5Fs : public ::testing::Test {
 protected:
  // Writes one dataset of doubles. H5S_ALL makes H5Dwrite take as many values as dims describe, so
  // the product of dims must equal values.size() or it reads past the vector. Parent groups must
  // already exist, because default link creation does not make them.
  static void doubles(hid_t file, const std::string& path, std::vector<hsize_t> dims,
                      const std::vector<double>& values) {
    const hid_t space = H5Screate_simple(static_cast<int>(dims.size()), dims.data(), nullptr);
    const hid_t ds = H5Dcreate2(file, path.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT,
                                H5P_DEFAULT);
    H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
    H5Dclose(ds);
    H5Sclose(space);
  }
  static void double_attr(hid_t file, const std::string& path, const std::string& name,
                          double value) {
    // H5Oopen opens groups and datasets alike, so one helper can annotate the root, a group or a
    // dataset. The object has to be created before its attribute.
    const hid_t obj = H5Oopen(file, path.c_str(), H5P_DEFAULT);
    const hid_t space = H5Screate(H5S_SCALAR);
    const hid_t attr =
        H5Acreate2(obj, name.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT);
    H5Awrite(attr, H5T_NATIVE_DOUBLE, &value);
    H5Aclose(attr);
    H5Sclose(space);
    H5Oclose(obj);
  }
  // Call this after the block that writes the file has ended, so that the H5TestFile object is
  // destroyed before the same file is opened for reading.
  Travine::Hdf5Contents read(const std::string& name) {
    return Travine::read_hdf5_quantities(dir / name, std::nullopt, false);
  }
  // GoogleTest builds a new fixture object for each test, so the tests do not share this directory
  // or its files.
  kestrion_test::TempDir dir;
};

TEST_F(Hdf5Fs, AttributesAlongThePathDeeperWin) {
  {
    kestrion_test::H5TestFile f(dir / "a.h5");
    f.group("g");
    f.group("g/h");
    doubles(f.id(), "y", {4}, {1, 2, 3, 4});
    doubles(f.id(), "g/x", {4}, {1, 2, 3, 4});
    doubles(f.id(), "g/h/z", {4}, {1, 2, 3, 4});
    // The 20 x 2 matrix is later addressed by column as "g/m[:,0]", and its 40 values match the
    // two dimensions.
    doubles(f.id(), "g/m", {20, 2}, std::vector<double>(40, 1.0));
    doubles(f.id(), "g/v", {3}, {1, 2, 3});
    double_attr(f.id(), "/", "fs", 100);
    double_attr(f.id(), "g", "Sampling Frequency", 200);
    double_attr(f.id(), "g/h", "dt", 0.002);
    double_attr(f.id(), "g/m", "fs", 999);
    double_attr(f.id(), "g/v", "fs", 300);
    double_attr(f.id(), "y", "fs", -1);  // not usable: the file's value stays
  }
  const auto c = read("a.h5");
  EXPECT_EQ(_fs_from_hdf5(c, "y"), 100.0);
  EXPECT_EQ(_fs_from_hdf5(c, "g/x"), 200.0);
  // Three levels offer a value: 100 at the root, 200 in g and a period of 0.002 in g/h. The
  // deepest one wins, giving 1 / 0.002 = 500.
  EXPECT_EQ(_fs_from_hdf5(c, "g/h/z"), 500.0);
  EXPECT_EQ(_fs_from_hdf5(c, "g/m[:,0]"), 200.0);  // the matrix's own attributes are not seen
  // The vector's own attribute is the deepest level of its path, so 300 replaces the 200 of g.
  EXPECT_EQ(_fs_from_hdf5(c, "g/v"), 300.0);
}

// The dataset lies in meta, which is not on the path of x, and still supplies the frequency. It
// holds one element, and its name matches after the group prefix and the case are removed.
TEST_F(Hdf5Fs, DatasetsNamedLikeParametersCount) {
  {
    kestrion_test::H5TestFile f(dir / "b.h5");
    f.group("meta");
    doubles(f.id(), "meta/Sample_Rate", {1}, {64});
    doubles(f.id(), "x", {3}, {1, 2, 3});
  }
  EXPECT_EQ(_fs_from_hdf5(read("b.h5"), "x"), 64.0);
}

TEST_F(Hdf5Fs, TimeStampsBesideTheDatasetThenAnywhere) {
  {
    kestrion_test::H5TestFile f(dir / "c.h5");
    f.group("g");
    f.group("k");
    doubles(f.id(), "g/x", {3}, {1, 2, 3});
    doubles(f.id(), "g/timestamp", {3}, {0, 0.01, 0.02});
    doubles(f.id(), "k/x", {3}, {1, 2, 3});
    // Equal stamps give a spacing of 0, which has no usable reciprocal, so this dataset matches by
    // name but yields no frequency.
    doubles(f.id(), "k/time_stamps", {2}, {5, 5});  // no positive spacing
    doubles(f.id(), "top", {3}, {1, 2, 3});
  }
  const auto c = read("c.h5");
  EXPECT_EQ(_fs_from_hdf5(c, "g/x"), 100.0);
  // Without this check the next comparison would also pass if both pointers were null.
  ASSERT_NE(_hdf5_group_timestamp(c, "g/x"), nullptr);
  EXPECT_EQ(_hdf5_group_timestamp(c, "g/x"), c.quantities.find("g/timestamp"));
  // The dataset top sits at the root, and time stamps inside subgroups do not count as being
  // beside it.
  EXPECT_EQ(_hdf5_group_timestamp(c, "top"), nullptr);
  // Nothing usable beside k/x, nor beside top: the first time-stamp dataset of the file.
  EXPECT_EQ(_fs_from_hdf5(c, "k/x"), 100.0);
  // The stamps found elsewhere are those of g, spaced 0.01 apart, which gives 100.
  EXPECT_EQ(_fs_from_hdf5(c, "top"), 100.0);
}

TEST_F(Hdf5Fs, NothingToInferFrom) {
  {
    kestrion_test::H5TestFile f(dir / "d.h5");
    doubles(f.id(), "x", {3}, {1, 2, 3});
    // A zero attribute is as good as none, and with no time stamps in the file the search ends
    // empty.
    double_attr(f.id(), "x", "fs", 0);
  }
  EXPECT_FALSE(_fs_from_hdf5(read("d.h5"), "x").has_value());
}

}  // namespace
}  // namespace kestrion
