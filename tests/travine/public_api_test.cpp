// A program built on Travine's public headers alone: this target links only the library, with
// neither HDF5, matio nor the compression libraries on its include path, and reads and writes
// files through travine.h.

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "travine/travine.h"

namespace {

namespace fs = std::filesystem;

class PublicApi : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "travine-public-api-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(PublicApi, ReadsWritesAndFailsWithTypedErrors) {
  Travine::silence_hdf5_for_process();
  const fs::path csv = dir_ / "run.csv";
  std::ofstream(csv) << "t,x\n0,1.5\n1,2.5\n";
  const Travine::CsvDataFile table = Travine::read_csv_file(csv);
  ASSERT_EQ(table.variable_names, (std::vector<std::string>{"t", "x"}));

  const fs::path h5 = Travine::write_csv_to_hdf5(table, dir_ / "run.h5");
  const Travine::ParquetDataFile back = Travine::read_hdf5_file(h5);
  EXPECT_EQ(back.variables.at("x").value_at(1).as_real(), 2.5);

  std::ofstream(dir_ / "broken.parquet") << "PAR1 not really PAR1";
  try {
    (void)Travine::read_parquet_file(dir_ / "broken.parquet");
    FAIL() << "a broken Parquet file was read";
  } catch (const Travine::TravineError& e) {
    EXPECT_EQ(e.kind(), Travine::ErrorKind::InvalidValue);
  }
}

}  // namespace
