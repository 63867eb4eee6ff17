/*
 * Checks how a loaded record becomes a list of channels to plot, from the bottom up.
 * _expand_waveform turns one value into one-dimensional candidates, _collect_waveforms walks
 * structs and cells and builds the names, and list_plot_channels does this for each kind of record
 * and adds the sampling frequency. Most tests are tables of small values with the expected names
 * in order. Several also check that a channel shares storage with its source, so that listing a
 * file does not copy its samples.
 */
#include "app/signal_io/plot_channels.h"

#include <gtest/gtest.h>

#include <complex>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "app/signal_io/channel_samples.h"
#include "signal_io/record_values.h"
#include "support/test_support.h"

namespace kestrion {
namespace {

using Travine::Array;
using Travine::Shape;
using Travine::Value;
using Travine::ValueMap;

// Fills the array with 0, 1, 2 and so on in row-major order, so a value tells where it was stored:
// in a 4 x 3 matrix, row r and column c hold 3r + c.
Array iota_array(Shape shape) {
  std::vector<double> v(static_cast<std::size_t>(Travine::shape_size(shape)));
  std::iota(v.begin(), v.end(), 0.0);
  return Array::from_vector(std::move(v), std::move(shape));
}

using kestrion_test::map_of;
using kestrion_test::vec;

std::vector<std::string> names_of(const std::vector<ChannelCandidate>& candidates) {
  std::vector<std::string> out;
  for (const auto& c : candidates) out.push_back(c.name);
  return out;
}

std::vector<std::string> names_of(const std::vector<PlotChannel>& channels) {
  std::vector<std::string> out;
  for (const auto& c : channels) out.push_back(c.name);
  return out;
}

TEST(ExpandWaveform, MatrixShapes) {
  struct Case {
    Shape shape;
    std::vector<std::string> names;
    std::int64_t samples;
  };
  // A matrix is cut along its longer side when the shorter one has 2 to 16 entries: 1000 x 3 gives
  // three columns, 3 x 1000 three rows. A single row or column keeps the plain name. Seventeen
  // rows or columns, a square matrix, which has no longer side, and three dimensions give one
  // flattened vector, so 17 x 1000 becomes 17000 samples.
  const std::vector<Case> cases = {
      {{1000, 3}, {"m[:,0]", "m[:,1]", "m[:,2]"}, 1000},
      {{3, 1000}, {"m[0,:]", "m[1,:]", "m[2,:]"}, 1000},
      {{1000, 1}, {"m"}, 1000},
      {{1, 1000}, {"m"}, 1000},
      {{17, 1000}, {"m"}, 17000},
      {{1000, 17}, {"m"}, 17000},
      {{5, 5}, {"m"}, 25},
      {{2, 2, 100}, {"m"}, 400},
      {{2}, {"m"}, 2},
  };
  for (const auto& c : cases) {
    const Array m = iota_array(c.shape);
    const auto out = _expand_waveform("m", m);
    EXPECT_EQ(names_of(out), c.names);
    for (const auto& candidate : out) {
      EXPECT_EQ(candidate.array.ndim(), 1) << candidate.name;
      EXPECT_EQ(candidate.array.size(), c.samples) << candidate.name;
      // Cut or flattened, the candidate is a view of m and not a copy.
      EXPECT_TRUE(candidate.array.shares_storage_with(m)) << candidate.name;
    }
  }
  // Sixteen is the last count that is still split; the 17-row case above stays whole.
  const auto sixteen = _expand_waveform("m", iota_array({16, 1000}));
  ASSERT_EQ(sixteen.size(), 16u);
  EXPECT_EQ(sixteen[15].name, "m[15,:]");
}

TEST(ExpandWaveform, ColumnsAndRowsHoldTheirOwnSamples) {
  const Array tall = iota_array({4, 3});  // rows 0 1 2 / 3 4 5 / ...
  const auto columns = _expand_waveform("m", tall);
  // Column 1 of the 4 x 3 matrix is 1, 1 + 3, 1 + 6 and 1 + 9, a view with a stride of 3.
  EXPECT_EQ(samples_as_double(columns[1].array), (std::vector<double>{1, 4, 7, 10}));
  const auto rows = _expand_waveform("w", tall.transpose());  // 3 x 4: rows are tall's columns
  EXPECT_EQ(names_of(rows), (std::vector<std::string>{"w[0,:]", "w[1,:]", "w[2,:]"}));
  EXPECT_EQ(samples_as_double(rows[2].array), (std::vector<double>{2, 5, 8, 11}));
  // A square matrix stored transposed is flattened in row-major order of what it shows.
  const Array square = iota_array({3, 3}).transpose();
  // Reading the storage straight through would give 0 to 8; the first row the transpose shows is
  // 0, 3, 6.
  const auto flat = _expand_waveform("sq", square);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(samples_as_double(flat[0].array), (std::vector<double>{0, 3, 6, 1, 4, 7, 2, 5, 8}));
}

TEST(ExpandWaveform, WhatIsAWaveform) {
  using Travine::Datetime64;
  struct Case {
    std::string what;
    Value value;
    bool waveform;
  };
  const std::vector<Case> cases = {
      {"two samples", vec({1, 2}), true},
      {"booleans", Value(Array::from_bool_bytes({0, 1, 1}, Shape{3})), true},
      {"complex128", Value(Array::from_vector(std::vector<std::complex<double>>{{1, 1}, {2, 0}})),
       true},
      {"int16", Value(Array::from_vector(std::vector<std::int16_t>{1, 2})), true},
      {"float16", Value(Array::from_vector(std::vector<Travine::Float16>{{}, {}})), true},
      {"one sample", vec({1}), false},
      {"zero-dimensional", Value(Array::scalar(4.0)), false},
      {"plain scalar", Value(4.0), false},
      {"text", Value("abc"), false},
      {"text vector", Value(Array::from_texts({"a", "b"})), false},
      {"object vector", Value(Array::from_values({Value(1.0), Value(2.0)})), false},
      {"date-time column", Value(Array::from_vector(std::vector<Datetime64>{{0}, {1}})), false},
      {"sequence", Value(Travine::Sequence{Value(1.0), Value(2.0)}), false},
      {"empty", vec({}), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(_expand_waveform("v", c.value).size(), c.waveform ? 1u : 0u) << c.what;
    if (c.value.is_array()) {
      // The answer depends on more than the element type: the one-sample, zero-dimensional and
      // empty arrays hold float64 like the first case, yet must be refused. Values that are not
      // arrays are left out, since as_array has nothing to give for them.
      EXPECT_EQ(_is_waveform_dtype(c.value.as_array()), c.waveform) << c.what;
    }
  }
}

TEST(CollectWaveforms, StructAndCellNaming) {
  struct Case {
    std::string what;
    std::string name;
    Value value;
    std::vector<std::string> names;
  };
  const Value one_cell = Value(Array::from_values({vec()}));
  // A struct adds ".field" and a cell "[i]", where i counts skipped elements too: with text at
  // position 1 the third vector is c[2]. A one-element cell drops its index. A struct whose single
  // field repeats its own name collapses into it, at any depth shown here, so a.b.b becomes a.b; a
  // second field prevents that. An empty name adds no leading dot.
  const std::vector<Case> cases = {
      {"struct: scalars and time stamps skipped",
       "s",
       Value(map_of({{"fs", Value(500.0)}, {"data", vec()}, {"timestamp", vec()}})),
       {"s.data"}},
      {"struct with its own name as only field", "x", Value(map_of({{"x", vec()}})), {"x"}},
      {"nested: a.b.b becomes a.b",
       "a",
       Value(map_of({{"b", Value(map_of({{"b", vec()}}))}})),
       {"a.b"}},
      {"one field of another name stays", "s", Value(map_of({{"y", vec()}})), {"s.y"}},
      {"two fields, one named like the struct",
       "x",
       Value(map_of({{"x", vec()}, {"y", vec()}})),
       {"x.x", "x.y"}},
      {"cell read as a sequence", "c", Value(Travine::Sequence{vec(), vec()}), {"c[0]", "c[1]"}},
      {"cell as an object array",
       "c",
       Value(Array::from_values({vec(), Value("t"), vec()})),
       {"c[0]", "c[2]"}},
      {"one-element cell", "c", one_cell, {"c"}},
      {"cell inside a struct",
       "s",
       Value(map_of({{"c", Value(Travine::Sequence{vec(), vec()})}})),
       {"s.c[0]", "s.c[1]"}},
      {"struct array elements",
       "r",
       Value(Travine::Sequence{Value(map_of({{"v", vec()}})), Value(map_of({{"v", vec()}}))}),
       {"r[0].v", "r[1].v"}},
      {"matrix field",
       "s",
       Value(map_of({{"m", Value(iota_array({10, 2}))}})),
       {"s.m[:,0]", "s.m[:,1]"}},
      {"metadata fields skipped, by exact name",
       "s",
       Value(map_of({{"source_path", vec()}, {"mat_format", vec()}, {"Source_Path", vec()}})),
       {"s.Source_Path"}},
      {"no name: the field names alone",
       "",
       Value(map_of({{"a", vec()}, {"b", vec()}})),
       {"a", "b"}},
      {"no name, single field: no collapse", "", Value(map_of({{"a", vec()}})), {"a"}},
      {"empty struct", "s", Value(ValueMap{}), {}},
      {"empty cell", "c", Value(Array::from_values({})), {}},
      {"text", "t", Value("abc"), {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(names_of(_collect_waveforms(c.name, c.value)), c.names) << c.what;
  }
}

TEST(StructItems, OnlyStructsHaveFields) {
  const Value s(map_of({{"b", vec()}, {"a", vec()}}));
  // The expected order is the order of insertion, not the alphabet, and channel lists depend on
  // it.
  EXPECT_EQ(_struct_items(s).keys(), (std::vector<std::string>{"b", "a"}));
  EXPECT_TRUE(_struct_items(vec()).empty());
  // A sequence of structs has no fields of its own; its elements are reached by index instead.
  EXPECT_TRUE(_struct_items(Value(Travine::Sequence{s})).empty());
}

// Wraps a bare record as if it had been read from path. The format "x" belongs to no reader, and
// the channels below come out all the same, so the listing goes by the record type held in data.
// The default path has a folder and a space for the file_name check.
LoadedSignal loaded(SignalRecord record, const std::string& path = "/data/run 1/rec.x") {
  return LoadedSignal{path, "x", std::move(record), ""};
}

TEST(ListPlotChannels, RawFile) {
  Travine::RawSignalFile raw;
  raw.signal = Array::from_vector(std::vector<std::int16_t>{1, 2, 3});
  raw.fs = 48000.0;
  const auto channels = list_plot_channels(loaded(raw));
  ASSERT_EQ(channels.size(), 1u);
  const PlotChannel& c = channels[0];
  EXPECT_EQ(c.path, std::filesystem::path("/data/run 1/rec.x"));
  EXPECT_EQ(c.file_name, "rec.x");
  EXPECT_EQ(c.name, "signal");
  EXPECT_EQ(c.n_samples, 3);
  EXPECT_EQ(c.dtype, "int16");
  EXPECT_TRUE(c.array.shares_storage_with(raw.signal));
  EXPECT_EQ(c.fs, 48000.0);

  // One sample makes no curve, so the file has no channels at all, not one channel of length 1.
  raw.signal = Array::from_vector(std::vector<std::int16_t>{1});
  EXPECT_TRUE(list_plot_channels(loaded(raw)).empty());
}

TEST(ListPlotChannels, MatFileWithScopesAndMetadata) {
  Travine::MatFile mat;
  mat.path = "/data/m.mat";
  mat.format = "classic";
  // Five of the nine variables give a channel. The scalar fs is too short, and n_files,
  // source_path and timestamp are skipped by name although they are long enough. Source_Path
  // stays, because the metadata names are matched with their case.
  mat.variables = map_of({
      {"fs", Value(Array::scalar(2000.0))},
      {"n_files", Value(Array::from_vector(std::vector<std::int64_t>{1, 2}))},
      {"source_path", vec()},
      {"Source_Path", vec()},
      {"timestamp", vec()},
      {"x", vec()},
      {"flags", Value(Array::from_bool_bytes({1, 0}, Shape{2}))},
      {"s", Value(map_of({{"fs", Value(500.0)}, {"data", vec()}, {"timestamps", vec()}}))},
      {"p", Value(map_of({{"dt", Value(0.001)}, {"p", vec()}}))},
  });
  const auto channels = list_plot_channels(loaded(mat));
  EXPECT_EQ(names_of(channels),
            (std::vector<std::string>{"Source_Path", "x", "flags", "s.data", "p"}));
  std::vector<std::optional<double>> fs;
  for (const auto& c : channels) fs.push_back(c.fs);
  // The nearest scope decides: the first three channels take the file's fs of 2000, s.data takes
  // the 500 inside its own struct, and p takes 1 / 0.001 = 1000 from the dt beside it.
  EXPECT_EQ(fs, (std::vector<std::optional<double>>{2000.0, 2000.0, 2000.0, 500.0, 1000.0}));
  EXPECT_EQ(channels[2].dtype, "bool");
}

TEST(ListPlotChannels, CsvFileAsTheReaderGivesIt) {
  kestrion_test::TempDir dir;
  const auto path = dir / "log.csv";
  // The stamps in the first column lie one millisecond apart, hence 1000 for all channels; the
  // time column steps by 1 and does not set the rate. The three spellings of a time stamp and the
  // text column are not plotted, while time itself is.
  kestrion_test::write_file(path,
                            "timestamp,time,Time Stamp,rec.timestamps,value,label,on\n"
                            "2024-03-01T12:00:00.000Z,0,1,1,0.5,a,true\n"
                            "2024-03-01T12:00:00.001Z,1,2,2,0.25,b,false\n"
                            "2024-03-01T12:00:00.002Z,2,3,3,0.125,c,true\n");
  const auto record = Travine::read_csv_file(path, std::nullopt, std::nullopt, std::nullopt,
                                             "utf-8", std::nullopt, false);
  const auto channels = list_plot_channels(loaded(record, path.string()));
  EXPECT_EQ(names_of(channels), (std::vector<std::string>{"time", "value", "on"}));
  for (const auto& c : channels) {
    EXPECT_EQ(c.fs, 1000.0) << c.name;
    EXPECT_EQ(c.file_name, "log.csv");
    EXPECT_TRUE(c.array.shares_storage_with(*record.variables.find(c.name))) << c.name;
  }
  EXPECT_EQ(channels[1].dtype, "float64");
  EXPECT_EQ(channels[2].dtype, "bool");
}

TEST(ListPlotChannels, TableColumnsInVariableOrder) {
  Travine::ParquetDataFile table;
  table.variables.insert_or_assign("b", Array::from_vector(std::vector<float>{1, 2}));
  table.variables.insert_or_assign("a", Array::from_vector(std::vector<std::int32_t>{1, 2}));
  table.variables.insert_or_assign("TimeStamps", Array::from_vector(std::vector<double>{0, 0.5}));
  // The channels follow this list and not the order of insertion, which began with b. "missing"
  // has no column and is passed over. TimeStamps is not plotted, but its step of 0.5 gives the
  // rate of 2.
  table.variable_names = {"a", "TimeStamps", "b", "missing"};
  const auto channels = list_plot_channels(loaded(table));
  EXPECT_EQ(names_of(channels), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(channels[0].fs, 2.0);
}

TEST(ListPlotChannels, Hdf5DatasetsByPath) {
  Travine::Hdf5Contents h5;
  h5.quantities.insert_or_assign("g/m", Value(iota_array({50, 2})));
  h5.quantities.insert_or_assign("g/timestamp", vec({0, 0.01}));
  h5.quantities.insert_or_assign("g/label", Value("abc"));
  h5.quantities.insert_or_assign("g/fs_note", Value());
  h5.quantities.insert_or_assign("v", vec());
  h5.attributes.insert_or_assign("", map_of({{"fs", Value(10.0)}}));
  h5.attributes.insert_or_assign("g/m", map_of({{"fs", Value(99.0)}}));
  h5.attributes.insert_or_assign("v", map_of({{"fs", Value(30.0)}}));
  const auto channels = list_plot_channels(loaded(h5));
  EXPECT_EQ(names_of(channels), (std::vector<std::string>{"g/m[:,0]", "g/m[:,1]", "v"}));
  // The pieces of g/m take the 10 given for the whole file under the empty path, not the 99 on the
  // dataset itself nor the 100 its neighbouring time stamps would give. The unsplit dataset v
  // takes its own 30.
  EXPECT_EQ(channels[0].fs, 10.0);
  EXPECT_EQ(channels[2].fs, 30.0);
}

}  // namespace
}  // namespace kestrion
