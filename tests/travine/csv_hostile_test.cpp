// Hostile and malformed CSV input: every case ends in a typed error or a correct result.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <random>

#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/csv/csv_data_file.h"
#include "travine/csv/csv_dialect.h"

namespace Travine {
namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;

class CsvHostileTest : public ::testing::Test {
 protected:
  std::filesystem::path file(const std::string& bytes) {
    const auto p = dir / ("h" + std::to_string(counter++) + ".csv");
    write_file(p, bytes);
    return p;
  }
  static CsvDataFile read(const std::filesystem::path& p, const std::string& encoding = "utf-8",
                          const std::optional<std::string>& delimiter = std::nullopt) {
    return read_csv_file(p, std::nullopt, delimiter, std::nullopt, encoding, std::nullopt, false);
  }
  // Reads and checks that the record is consistent, or that the failure is a typed error.
  static void read_or_typed_error(const std::filesystem::path& p, const std::string& encoding,
                                  const std::optional<std::string>& delimiter = std::nullopt) {
    try {
      const CsvDataFile f = read(p, encoding, delimiter);
      for (const auto& [name, array] : f.variables) EXPECT_EQ(array.size(), f.n_samples()) << name;
      EXPECT_EQ(f.meta.at("n_rows").as_int(), f.n_samples());
    } catch (const TravineError&) {
    }
  }
  TempDir dir;
  int counter = 0;
};

TEST_F(CsvHostileTest, A200MegabyteLineIsOneTextCell) {
  constexpr std::size_t n = std::size_t{200} << 20;
  const auto p = dir / "long.csv";
  {
    std::ofstream out(p, std::ios::binary);
    out << "v\n";
    const std::string chunk(std::size_t{1} << 20, 'x');
    for (std::size_t i = 0; i < n / chunk.size(); ++i) out << chunk;
    out << "\n";
  }
  const CsvDataFile f = read(p);
  ASSERT_EQ(f.n_samples(), 1);
  const Array v = f.get("v");
  const Value& cell = v.data<Value>()[0];
  ASSERT_TRUE(cell.is_text());
  EXPECT_EQ(cell.as_text().size(), n);
}

TEST_F(CsvHostileTest, ALineOfMillionsOfFieldsIsRefused) {
  std::string line(2 * (MAX_CSV_COLUMNS + 5), ',');
  const auto p = file("# wide\n" + line + "\n");
  const std::string message = "Too many columns in line 2 of " + p.string() + ": more than 1048576";
  EXPECT_TRAVINE_ERROR(read(p), ErrorKind::InvalidValue, message);
  std::string words;
  for (std::size_t i = 0; i <= MAX_CSV_COLUMNS; ++i) words += "w ";
  const auto spaced = file(words + "\n");
  EXPECT_TRAVINE_ERROR(read(spaced), ErrorKind::InvalidValue,
                       "Too many columns in line 1 of " + spaced.string() + ": more than 1048576");
}

TEST_F(CsvHostileTest, AHeaderOf100000Columns) {
  std::string header;
  std::string row;
  for (int i = 0; i < 100000; ++i) {
    header += (i ? ",c" : "c") + std::to_string(i);
    row += (i ? "," : "") + std::to_string(i);
  }
  const CsvDataFile f = read(file(header + "\n" + row + "\n" + row + "\n"));
  ASSERT_EQ(f.n_variables(), 100000);
  EXPECT_EQ(f.variable_names.back(), "c99999");
  EXPECT_EQ(f.get("c99999").value_at(1), Value(99999));
}

// The peak resident memory of this process in bytes, after the peak is set back to the present
// when `reset`; nullopt where the system does not offer that.
std::optional<std::size_t> peak_resident_bytes(bool reset) {
  if (reset) {
    std::ofstream clear("/proc/self/clear_refs");
    if (!(clear << "5" << std::flush)) return std::nullopt;
  }
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
  }
  return std::nullopt;
}

// A wide row must cost each column little more than its values and its place in the record: the
// memory of a read grows by a bounded amount per column, not by room reserved for rows that are
// not there.
TEST_F(CsvHostileTest, AWideRowCostsLittleMemoryPerColumn) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's allocator changes what memory costs";
#endif
  constexpr int COLUMNS = 200000;
  std::string header;
  std::string row;
  for (int i = 0; i < COLUMNS; ++i) {
    header += (i ? ",c" : "c") + std::to_string(i);
    row += (i ? "," : "") + std::to_string(i % 1000);
  }
  const auto p = file(header + "\n" + row + "\n");
  header.clear();
  header.shrink_to_fit();
  row.clear();
  row.shrink_to_fit();
  const auto before = peak_resident_bytes(true);
  if (!before) GTEST_SKIP() << "the peak resident memory cannot be reset here";
  const CsvDataFile f = read(p);
  const auto after = peak_resident_bytes(false);
  ASSERT_EQ(f.n_variables(), COLUMNS);
  EXPECT_EQ(f.get("c199999").value_at(0), Value(999));
  const std::size_t per_column = (*after - *before) / COLUMNS;
  // About 540 bytes: the record's array with its shape and strides, the name in four places, the
  // dtypes entry and the index slots, and the parser's columns they replace (values share one
  // block). A storage per column, the parser's dtypes map beside the record's or a second copy of
  // the parsed columns each add 100 or more; reserving room for a few dozen rows per column, as
  // once happened, makes it 1400 or more.
  EXPECT_LT(per_column, 700u) << "bytes of peak memory per column";
}

TEST_F(CsvHostileTest, FilesOfOnlyQuotes) {
  const CsvDataFile six = read(file("\"\"\"\"\"\""));
  EXPECT_EQ(six.variable_names, std::vector<std::string>{"\"\""});
  EXPECT_EQ(six.n_samples(), 0);
  const auto five = file("\"\"\"\"\"");
  EXPECT_TRAVINE_ERROR(read(five), ErrorKind::InvalidValue,
                       "Unterminated quoted field starting in line 1 of " + five.string());
  for (int n = 1; n <= 12; ++n) {
    read_or_typed_error(file(std::string(static_cast<std::size_t>(n), '"')), "utf-8");
    read_or_typed_error(file(std::string(static_cast<std::size_t>(n), '"') + "\n\"\"\n"), "utf-8");
  }
}

TEST_F(CsvHostileTest, CarriageReturnsAlone) {
  const auto lone = file("\r");
  EXPECT_TRAVINE_ERROR(read(lone), ErrorKind::InvalidValue,
                       "No CSV content rows found in: " + lone.string());
  const CsvDataFile f = read(file("x\r1\r\r2\r"));
  EXPECT_EQ(f.n_samples(), 2);
  EXPECT_EQ(f.get("x").value_at(1), Value(2));
}

TEST_F(CsvHostileTest, NulBytesAreOrdinaryCharacters) {
  const std::string bytes("a,b\n1,\0\0x\n2,\0\n", 15);
  const CsvDataFile f = read(file(bytes));
  EXPECT_EQ(f.get("b").value_at(0), Value(std::string("\0\0x", 3)));
  EXPECT_EQ(quoted_form(f.get("b").value_at(1).as_text()), "'\\x00'");
}

TEST_F(CsvHostileTest, RandomByteStreams) {
  std::mt19937 rng(20261215);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string alphabet = ",;\"\n\r# \ta1.e-Tx\xc3\xa9\xff";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 60; ++round) {
    std::string noise(4096, '\0');
    for (char& c : noise) c = static_cast<char>(byte(rng));
    const auto p = file(noise);
    read_or_typed_error(p, "utf-8");
    read_or_typed_error(p, "latin-1");
    std::string csvish(2048, '\0');
    for (char& c : csvish) c = alphabet[pick(rng)];
    const auto q = file(csvish);
    read_or_typed_error(q, "latin-1");
    read_or_typed_error(q, "latin-1", "\\s+");
    read_or_typed_error(q, "utf-8", ";");
  }
}

}  // namespace
}  // namespace Travine
