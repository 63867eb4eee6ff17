// Large compressed Level 5 variables: a numeric array alone in one is inflated straight into its
// own storage, values that need converting (complex parts, logicals) through a small buffer, and
// several are inflated on two threads. What comes back must be what the same matrix gives stored
// uncompressed, and a damaged one must fail as it always has, the first in file order winning.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <type_traits>

#include "mat_level5_bytes.h"
#include "support/test_support.h"
#include "travine/core/storage.h"
#include "travine/mat/mat_file.h"
#include "travine/mat/mat_level5.h"

namespace {

using Travine::Array;
using Travine::ErrorKind;
using namespace kestrion_test::level5_bytes;

constexpr std::uint32_t COMPLEX = 0x800;
constexpr std::uint32_t LOGICAL = 0x200;

// `count` values of type T that do not compress (so the variable stays large compressed): reals
// in [-1, 1), integers over their whole range.
template <typename T>
std::vector<T> random_vector(std::size_t count, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::vector<T> v(count);
  if constexpr (std::is_floating_point_v<T>) {
    std::uniform_real_distribution<T> pick(-1, 1);
    for (auto& x : v) x = pick(gen);
  } else {
    for (auto& x : v) x = static_cast<T>(gen());
  }
  return v;
}

template <typename T>
std::string random_values(std::size_t count, unsigned seed) {
  return raw(random_vector<T>(count, seed));
}

// Every element equal, in the same element type and shape.
::testing::AssertionResult same_array(const Array& got, const Array& want) {
  if (got.dtype() != want.dtype()) {
    return ::testing::AssertionFailure() << got.dtype().name() << " vs " << want.dtype().name();
  }
  if (got.shape() != want.shape()) return ::testing::AssertionFailure() << "shapes differ";
  for (std::int64_t k = 0; k < got.size(); ++k) {
    if (!(got.value_at(k) == want.value_at(k)))
      return ::testing::AssertionFailure() << "element " << k << " differs";
  }
  return ::testing::AssertionSuccess();
}

// An array whose bytes are all its own: storage of exactly its size, taken whole from huge pages,
// rather than a view into an inflated buffer or a vector's copy.
bool in_storage_of_its_own(const Array& a) {
  const auto& storage = a.storage();
  return storage->nbytes() == static_cast<std::size_t>(a.size()) * a.dtype().itemsize() &&
         reinterpret_cast<std::uintptr_t>(storage->data()) % Travine::HUGE_PAGE_BYTES == 0;
}

class MatCompressedTest : public MatFilesTest {
 protected:
  template <typename Z, typename Re, typename Im>
  void expect_complex_parts(std::uint32_t cls, std::uint32_t re_type, std::uint32_t im_type,
                            std::size_t n, const char* dtype);
};

TEST_F(MatCompressedTest, LargeArraysReadAsTheirUncompressedForm) {
  // Each at least 2 MiB once read.
  constexpr std::int32_t N = 300000;
  struct Case {
    const char* what;
    std::string matrix;
    const char* dtype;
  };
  const Case cases[] = {
      {"double matrix",
       matrix(DOUBLE_CLASS, {N / 100, 100}, "m", element(DOUBLE, random_values<double>(N, 1))),
       "float64"},
      {"int16 row",
       matrix(INT16_CLASS, {1, 4 * N}, "r", element(INT16, random_values<std::int16_t>(4 * N, 2))),
       "int16"},
      {"double stored as int16",
       matrix(DOUBLE_CLASS, {4 * N, 1}, "w", element(INT16, random_values<std::int16_t>(4 * N, 3))),
       "int16"},
      {"complex double",
       matrix(DOUBLE_CLASS, {1, N}, "z",
              element(DOUBLE, random_values<double>(N, 4)) +
                  element(DOUBLE, random_values<double>(N, 5)),
              COMPLEX),
       "complex128"},
      {"complex double, parts stored as int16 and int32",
       matrix(DOUBLE_CLASS, {1, N}, "zi",
              element(INT16, random_values<std::int16_t>(N, 6)) +
                  element(INT32, random_values<std::int32_t>(N, 7)),
              COMPLEX),
       "complex128"},
      {"complex single",
       matrix(SINGLE_CLASS, {2 * N, 1}, "zs",
              element(SINGLE, random_values<float>(2 * N, 8)) +
                  element(SINGLE, random_values<float>(2 * N, 9)),
              COMPLEX),
       "complex64"},
      {"logical",
       matrix(UINT8_CLASS, {8 * N, 1}, "b", element(UINT8, random_values<std::uint8_t>(8 * N, 10)),
              LOGICAL),
       "bool"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto plain = Travine::read_mat_file(write("plain.mat", level5(c.matrix)), false);
    const auto packed =
        Travine::read_mat_file(write("packed.mat", level5(compressed(c.matrix))), false);
    ASSERT_EQ(packed.variable_names(), plain.variable_names());
    const Array& got = packed.variables.front().second.as_array();
    EXPECT_EQ(got.dtype().name(), c.dtype);
    EXPECT_TRUE(same_array(got, plain.variables.front().second.as_array()));
    EXPECT_TRUE(in_storage_of_its_own(got));
  }
}

// A 2 x n/2 complex matrix from parts stored as Re and Im, read plain and compressed: element
// (i, j) must be re[i + 2j] + im[i + 2j]·i, so a swap of the parts, a lost sign or a shifted
// order all show.
template <typename Z, typename Re, typename Im>
void MatCompressedTest::expect_complex_parts(std::uint32_t cls, std::uint32_t re_type,
                                             std::uint32_t im_type, std::size_t n,
                                             const char* dtype) {
  const std::vector<Re> re = random_vector<Re>(n, 30);
  const std::vector<Im> im = random_vector<Im>(n, 31);
  const auto columns = static_cast<std::int32_t>(n / 2);
  const std::string m = matrix(cls, {2, columns}, "z",
                               element(re_type, raw(re)) + element(im_type, raw(im)), COMPLEX);
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "compressed" : "uncompressed");
    const auto f =
        Travine::read_mat_file(write("complex.mat", level5(packed ? compressed(m) : m)), false);
    const Array& z = f.variables.at("z").as_array();
    ASSERT_EQ(z.dtype().name(), dtype);
    ASSERT_EQ(z.shape(), (Travine::Shape{2, columns}));
    std::size_t wrong = 0;
    for (std::int64_t i = 0; i < 2; ++i) {
      for (std::int64_t j = 0; j < columns; ++j) {
        const auto k = static_cast<std::size_t>(i + 2 * j);
        const Z want(static_cast<typename Z::value_type>(re[k]),
                     static_cast<typename Z::value_type>(im[k]));
        if (z.at<Z>(i * columns + j) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

TEST_F(MatCompressedTest, ComplexPartsKeepTheirPlaceSignAndOrder) {
  using C128 = std::complex<double>;
  using C64 = std::complex<float>;
  // Small ones are parsed from the inflated element; large ones streamed into their storage.
  for (const std::size_t n : {std::size_t{6}, std::size_t{300000}}) {
    SCOPED_TRACE(n);
    expect_complex_parts<C128, double, double>(DOUBLE_CLASS, DOUBLE, DOUBLE, n, "complex128");
    expect_complex_parts<C64, float, float>(SINGLE_CLASS, SINGLE, SINGLE, n, "complex64");
    expect_complex_parts<C128, std::int16_t, std::int32_t>(DOUBLE_CLASS, INT16, INT32, n,
                                                           "complex128");
  }
}

TEST_F(MatCompressedTest, DamagedLargeVariablesFailAsTheyAlwaysHave) {
  const std::string m =
      matrix(DOUBLE_CLASS, {1, 300000}, "x", element(DOUBLE, random_values<double>(300000, 11)));
  const std::string packed = compressed(m);
  // The matrix tag declaring 8 bytes more or fewer than its stream holds.
  const auto declaring = [&](std::int64_t delta) {
    std::string lying = m;
    const auto declared =
        static_cast<std::uint32_t>(static_cast<std::int64_t>(m.size()) - 8 + delta);
    std::memcpy(lying.data() + 4, &declared, 4);
    return compressed(lying);
  };
  struct Case {
    const char* what;
    std::string element;
    std::string message;
  };
  std::string flipped = packed;
  flipped[flipped.size() / 2] ^= 0x20;
  std::string bad_checksum = packed;
  bad_checksum.back() ^= 0x01;
  // The stream cut short, its tag saying what is really there.
  std::string cut = packed.substr(0, packed.size() - 1000);
  const auto cut_size = static_cast<std::uint32_t>(cut.size() - 8);
  std::memcpy(cut.data() + 4, &cut_size, 4);
  const Case cases[] = {
      {"a byte changed inside", flipped,
       "compressed variable is corrupt (bad zlib data or checksum)"},
      {"a wrong checksum", bad_checksum,
       "compressed variable is corrupt (bad zlib data or checksum)"},
      {"the stream cut short", cut, "compressed variable is corrupt (bad zlib data or checksum)"},
      {"content declared 8 bytes short", declaring(-8),
       "compressed variable inflates past its declared " + std::to_string(m.size() - 16) +
           " bytes"},
      {"content declared 8 bytes long", declaring(8),
       "compressed variable inflates to " + std::to_string(m.size()) + " bytes, not the declared " +
           std::to_string(m.size() + 8)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = write("damaged.mat", level5(c.element));
    EXPECT_TRAVINE_ERROR(Travine::read_mat_file(path, false), ErrorKind::InvalidValue,
                         "Malformed MAT-file: " + c.message +
                             " (in the variable compressed at byte 128): " + path.string());
  }
}

TEST_F(MatCompressedTest, SeveralLargeVariablesKeepFileOrderAndTheFirstErrorWins) {
  std::vector<std::string> matrices;
  std::vector<std::string> variables;
  for (int k = 0; k < 5; ++k) {
    matrices.push_back(matrix(DOUBLE_CLASS, {1, 200000}, "v" + std::to_string(k),
                              element(DOUBLE, random_values<double>(200000, 20 + k))));
    variables.push_back(compressed(matrices.back()));
  }
  const std::string small = matrix(DOUBLE_CLASS, {1, 1}, "fs", doubles({48000}));
  std::string packed_body = small;
  std::string plain_body = small;
  for (int k = 0; k < 5; ++k) {
    packed_body += variables[static_cast<std::size_t>(k)];
    plain_body += matrices[static_cast<std::size_t>(k)];
  }
  // Read from bytes in memory, through the same source a mapped file gives.
  const auto bytes = std::make_shared<std::string>(level5(packed_body));
  const Travine::MappedFile source(bytes, reinterpret_cast<const std::byte*>(bytes->data()),
                                   bytes->size());
  const auto contents = Travine::read_level5_mat(source);
  const auto plain = Travine::read_mat_file(write("plain.mat", level5(plain_body)), false);
  EXPECT_EQ(contents.variables.keys(),
            (std::vector<std::string>{"fs", "v0", "v1", "v2", "v3", "v4"}));
  EXPECT_EQ(contents.variables.at("fs").as_real(), 48000.0);
  for (const char* name : {"v0", "v1", "v2", "v3", "v4"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        same_array(contents.variables.at(name).as_array(), plain.variables.at(name).as_array()));
  }

  // v1 fails late (its checksum), v3 at once (its zlib header): whichever is met first in time,
  // v1's error is the one reported.
  std::string late = variables[1];
  late.back() ^= 0x01;
  std::string early = variables[3];
  early[8] = '\0';
  // The error names the faulty variable's place in the file, after the 128-byte header.
  const std::string second_variable_at = std::to_string(128 + small.size() + variables[0].size());
  const auto path = write(
      "two_faults.mat", level5(small + variables[0] + late + variables[2] + early + variables[4]));
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(path, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: compressed variable is corrupt (bad zlib data or "
                       "checksum) (in the variable "
                       "compressed at byte " +
                           second_variable_at + "): " + path.string());
  const auto only_early = write("early_fault.mat", level5(small + variables[0] + early));
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(only_early, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: compressed variable does not inflate (zlib: incorrect "
                       "header check) (in the "
                       "variable compressed at byte " +
                           second_variable_at + "): " + only_early.string());
}

// The summary of a file given by path streams its large real and integer arrays rather than holding
// them; its text must be, character for character, that of the same file read whole.
TEST_F(MatCompressedTest, SummaryOfAFileStreamsLargeArraysToTheSameText) {
  constexpr std::int32_t N = 300000;
  constexpr std::int32_t ROWS = N / 100;
  // Values of one sign with both zeros among them, placed so that the first zero in row-major
  // order (-0, at row 0 of column 1) is not the first in the column-major stream (0, at row 1 of
  // column 0): the extreme shown is -0.
  auto with_zeros = [&](double sign) {
    std::vector<double> v = random_vector<double>(N, 40);
    for (auto& x : v) x = sign * (std::abs(x) + 0.5);
    v[1] = 0.0;
    v[ROWS] = -0.0;
    return raw(v);
  };
  std::vector<double> nans(N, std::nan(""));
  std::vector<double> some_nans = random_vector<double>(N, 41);
  for (std::size_t k = 0; k < some_nans.size(); k += 7) some_nans[k] = std::nan("");
  struct Case {
    const char* what;
    std::string matrix;
    bool streamed;
  };
  const Case cases[] = {
      {"double matrix, previewed across its columns",
       matrix(DOUBLE_CLASS, {ROWS, 100}, "m", element(DOUBLE, random_values<double>(N, 1))), true},
      {"int16 row",
       matrix(INT16_CLASS, {1, 4 * N}, "r", element(INT16, random_values<std::int16_t>(4 * N, 2))),
       true},
      {"double stored as int32, squeezed from three dimensions",
       matrix(DOUBLE_CLASS, {100, 1, 4 * N / 100}, "w",
              element(INT32, random_values<std::int32_t>(4 * N, 3))),
       true},
      {"single",
       matrix(SINGLE_CLASS, {2 * N, 1}, "s", element(SINGLE, random_values<float>(2 * N, 4))),
       true},
      {"uint64",
       matrix(UINT64_CLASS, {N, 1}, "u", element(UINT64, random_values<std::uint64_t>(N, 5))),
       true},
      {"lowest is -0", matrix(DOUBLE_CLASS, {ROWS, 100}, "lo", element(DOUBLE, with_zeros(1))),
       true},
      {"highest is -0", matrix(DOUBLE_CLASS, {ROWS, 100}, "hi", element(DOUBLE, with_zeros(-1))),
       true},
      {"all NaN (compresses, so not large)",
       matrix(DOUBLE_CLASS, {N, 1}, "nan", element(DOUBLE, raw(nans))), false},
      {"some NaN", matrix(DOUBLE_CLASS, {N, 1}, "some", element(DOUBLE, raw(some_nans))), true},
      {"complex double, read whole",
       matrix(DOUBLE_CLASS, {1, N}, "z",
              element(DOUBLE, random_values<double>(N, 6)) +
                  element(DOUBLE, random_values<double>(N, 7)),
              COMPLEX),
       false},
      {"logical, read whole",
       matrix(UINT8_CLASS, {8 * N, 1}, "b", element(UINT8, random_values<std::uint8_t>(8 * N, 8)),
              LOGICAL),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto path = write("summary.mat", level5(compressed(c.matrix)));
    const Travine::MappedFile file(path);
    EXPECT_EQ(Travine::read_level5_mat_for_summary(file, 8).texts.size(), c.streamed ? 1u : 0u);
    const Travine::MatFile whole = Travine::read_mat_file(path, false);
    for (const std::int64_t preview : {0, 8, 30}) {
      std::ostringstream streamed;
      std::ostringstream held;
      Travine::print_mat_summary(path, true, preview, streamed);
      Travine::print_mat_summary(whole, true, preview, held);
      EXPECT_EQ(streamed.str(), held.str()) << "preview " << preview;
    }
  }

  // A later variable of the same name replaces a streamed one, its text too.
  const std::string large =
      compressed(matrix(DOUBLE_CLASS, {1, N}, "x", element(DOUBLE, random_values<double>(N, 9))));
  const auto replaced =
      write("replaced.mat", level5(large + matrix(DOUBLE_CLASS, {1, 3}, "x", doubles({1, 2, 3}))));
  std::ostringstream streamed;
  std::ostringstream held;
  Travine::print_mat_summary(replaced, true, 8, streamed);
  Travine::print_mat_summary(Travine::read_mat_file(replaced, false), true, 8, held);
  EXPECT_EQ(streamed.str(), held.str());
  EXPECT_NE(streamed.str().find("x: array shape=(3,) dtype=float64 min=1 max=3 [1.0, 2.0, 3.0]"),
            std::string::npos)
      << streamed.str();
}

}  // namespace
