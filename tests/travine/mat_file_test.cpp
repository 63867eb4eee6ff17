// The MAT reader: classic Level 5 files built byte by byte here (so hostile ones can be made
// too), a small v7.3 fixture, the record's sorting of variables, dotted paths, value texts and the
// printed summary.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <sstream>

#include "mat_level5_bytes.h"
#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/mat/mat_file.h"
#include "travine/registry/data_vectors.h"

namespace {

using kestrion_test::TempDir;
using kestrion_test::write_file;
using Travine::ErrorKind;
using Travine::Value;

using namespace kestrion_test::level5_bytes;

// dt = 1e-4, x = 1x1000 doubles, name = 'wave'.
std::string dt_x_name_file() {
  // The values run from 0 to 499.5 in steps of 0.5, which binary floating point holds exactly, so
  // tests can compare x[999] with 499.5 without a tolerance. The cut-off test also depends on the
  // size: 1000 doubles make the x element 8056 bytes long.
  std::vector<double> x(1000);
  for (int i = 0; i < 1000; ++i) x[i] = i * 0.5;
  return level5(matrix(DOUBLE_CLASS, {1, 1}, "dt", doubles({1e-4})) +
                matrix(DOUBLE_CLASS, {1, 1000}, "x", doubles(x)) + char_row("name", "wave"));
}

class MatFileTest : public MatFilesTest {
 protected:
  // DATA_VECTORS is shared by the whole process, and a read that registers its file leaves an
  // entry there. Without this, the "signal" entry could outlive its test and break
  // FindAndLoadFolders, which expects the registry to be empty.
  void TearDown() override { Travine::clear_data_vectors(); }
};

TEST_F(MatFileTest, DtXNameFileSortsItsVariablesAndRegistersArraysAndScalars) {
  const auto path = write("signal.mat", dt_x_name_file());
  // The second argument is left out here, which lets the read register the file in DATA_VECTORS
  // under its stem, "signal". The other reads in these tests pass false to leave the registry
  // alone.
  const Travine::MatFile f = Travine::read_mat_file(path);
  EXPECT_EQ(f.format, "classic");
  EXPECT_EQ(f.variable_names(), (std::vector<std::string>{"dt", "x", "name"}));
  const auto params = f.scalar_parameters();
  // "name" comes back with zero dimensions like dt, yet it is text, so it counts neither as a
  // scalar parameter here nor as an array variable below.
  ASSERT_EQ(params.keys(), std::vector<std::string>{"dt"});
  EXPECT_EQ(params.at("dt").as_real(), 1e-4);
  const auto arrays = f.array_variables();
  ASSERT_EQ(arrays.keys(), std::vector<std::string>{"x"});
  const Travine::Array& x = arrays.at("x");
  // The file declares 1 x 1000; the dimension of length 1 is squeezed away.
  EXPECT_EQ(x.shape(), Travine::Shape{1000});
  EXPECT_EQ(x.dtype().name(), "float64");
  EXPECT_EQ(x.at<double>(999), 499.5);
  const Travine::Array& name = f.variables.at("name").as_array();
  EXPECT_EQ(name.ndim(), 0);
  EXPECT_EQ(name.dtype().name(), "<U4");
  EXPECT_EQ(name.text_at(0), "wave");
  EXPECT_EQ(f.meta.keys(), (std::vector<std::string>{"__header__", "__version__", "__globals__"}));

  const auto& entry = Travine::DATA_VECTORS.at("signal");
  EXPECT_EQ(entry.keys(), (std::vector<std::string>{"dt", "x", "name"}));
  EXPECT_EQ(entry.at("dt").ndim(), 0);
  // The registry entry and the loaded file refer to the same bytes, so registering a large array
  // does not duplicate it, and a write through one would show in the other.
  EXPECT_TRUE(entry.at("x").shares_storage_with(x));

  std::ostringstream out;
  Travine::print_mat_summary(f, true, 3, out);
  const std::string eq(72, '='), dash(72, '-');
  // The whole text is compared, so spacing, section order and rule width all count. The range uses
  // the short number form (min=0) while previewed elements keep their decimal point (0.0). With a
  // preview of 3 out of 1000 elements, the list ends in "...".
  EXPECT_EQ(out.str(),
            eq +
                "\n"
                "File   : " +
                path.string() +
                "\n"
                "Format : classic\n"
                "Vars   : 3\n" +
                dash +
                "\n"
                "MATLAB file metadata\n"
                "  __header__: 'MATLAB 5.0 MAT-file, written by the Kestrion tests'\n"
                "  __version__: '1.0'\n"
                "  __globals__: cell length=0\n" +
                dash +
                "\n"
                "Scalar / parameter variables\n"
                "  dt: 0.0001\n" +
                dash +
                "\n"
                "Array / waveform variables\n"
                "  x: array shape=(1000,) dtype=float64 min=0 max=499.5 [0.0, 0.5, 1.0, ...]\n" +
                dash +
                "\n"
                "Other variables (structs, cells, strings, ...)\n"
                "  name: array shape=() dtype=<U4 value='wave'\n" +
                eq + "\n");
}

TEST_F(MatFileTest, NumericDataKeepsTheStoredElementType) {
  // A double matrix of small whole numbers saved as uint8, a logical vector, and a compressed
  // double matrix stored as int16: shapes are squeezed, 2-D keeps MATLAB's row/column order.
  std::vector<std::uint8_t> small = {1, 2, 3, 4, 5, 6};  // 2x3 column-major: [1 3 5; 2 4 6]
  // 300 does not fit in 8 bits and -3 needs a sign, so reading these with the wrong width or
  // signedness would change the values.
  std::vector<std::int16_t> wide = {-3, 300, 7};
  // Three of these are declared DOUBLE_CLASS but store narrower data; the element type expected
  // below is that of the stored data, not of the class. The flag 0x200 is what turns the uint8
  // bytes of "flags" into bool.
  const auto path = write(
      "types.mat", level5(matrix(DOUBLE_CLASS, {2, 3}, "small", element(UINT8, raw(small))) +
                          matrix(9, {1, 3}, "flags",
                                 element(UINT8, raw(std::vector<std::uint8_t>{1, 0, 1})), 0x200) +
                          compressed(matrix(DOUBLE_CLASS, {3, 1}, "wide", element(3, raw(wide)))) +
                          matrix(DOUBLE_CLASS, {1, 3}, "signed",
                                 element(INT8, raw(std::vector<std::int8_t>{-128, -1, 127})))));
  const auto f = Travine::read_mat_file(path, false);
  const auto& s = f.variables.at("small").as_array();
  EXPECT_EQ(s.dtype().name(), "uint8");
  EXPECT_EQ(s.shape(), (Travine::Shape{2, 3}));
  // The index given to at counts row by row (row * 3 + column), while the file stores column by
  // column (row + 2 * column). Index 1 is therefore the third stored value, and index 3 the
  // second.
  EXPECT_EQ(s.at<std::uint8_t>(1), 3);  // row 0, column 1
  EXPECT_EQ(s.at<std::uint8_t>(3), 2);  // row 1, column 0
  const auto& flags = f.variables.at("flags").as_array();
  EXPECT_EQ(flags.dtype().name(), "bool");
  EXPECT_EQ(flags.shape(), Travine::Shape{3});
  const auto& w = f.variables.at("wide").as_array();
  EXPECT_EQ(w.dtype().name(), "int16");
  EXPECT_EQ(w.at<std::int16_t>(1), 300);
  const auto& i8 = f.variables.at("signed").as_array();
  EXPECT_EQ(i8.dtype().name(), "int8");
  // These are both ends of int8 and -1; read as unsigned bytes, -128 and -1 would come out as 128
  // and 255.
  EXPECT_EQ(i8.at<std::int8_t>(0), -128);
  EXPECT_EQ(i8.at<std::int8_t>(1), -1);
  EXPECT_EQ(i8.at<std::int8_t>(2), 127);
}

TEST_F(MatFileTest, Level4MatrixValuesComeBackInMatlabsRowAndColumnOrder) {
  // Level 4: type 0 (little-endian full double), 2 rows, 3 columns, no imaginary part, the name
  // with its NUL, then the data column by column: [1 2 3; 4 5 6].
  const std::string bytes = raw(std::vector<std::int32_t>{0, 2, 3, 0, 2}) + std::string("m\0", 2) +
                            raw(std::vector<double>{1, 4, 2, 5, 3, 6});
  const auto f = Travine::read_mat_file(write("level4.mat", bytes), false);
  const auto& m = f.variables.at("m").as_array();
  ASSERT_EQ(m.shape(), (Travine::Shape{2, 3}));
  // real_at(k) counts in row-major order whatever the storage layout. The stored order is 1, 4, 2,
  // 5, 3, 6, so a reader that ignored the column order would give that sequence here instead of 1
  // to 6.
  std::vector<double> row_major;
  for (std::int64_t k = 0; k < m.size(); ++k) row_major.push_back(m.real_at(k));
  EXPECT_EQ(row_major, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST_F(MatFileTest, StructsCellsAndDottedPaths) {
  // Values nested in a struct or cell carry an empty name of their own; the field list given to
  // struct_body names them. That makes the 4 reachable as s.a.b.
  const std::string inner = matrix(
      STRUCT, {1, 1}, "", struct_body({"b"}, {matrix(DOUBLE_CLASS, {1, 1}, "", doubles({4}))}));
  const std::string s =
      matrix(STRUCT, {1, 1}, "s", struct_body({"a", "z"}, {inner, char_row("", "hi")}));
  const std::string c =
      matrix(CELL, {1, 2}, "c", matrix(DOUBLE_CLASS, {1, 1}, "", doubles({1})) + char_row("", "t"));
  const std::string v = matrix(DOUBLE_CLASS, {1, 2}, "v", doubles({1, 2}));
  const auto path = write("nested.mat", level5(s + c + v));
  const auto f = Travine::read_mat_file(path, false);
  EXPECT_EQ(f.get("s.a.b").as_real(), 4.0);
  EXPECT_EQ(f.variables.at("c").as_sequence().size(), 2u);
  // Containers are described by their size or field names only, without going down into their
  // contents.
  EXPECT_EQ(Travine::_format_mat_value(f.variables.at("c")), "cell length=2");
  EXPECT_EQ(Travine::_format_mat_value(f.variables.at("s")), "struct with 2 field(s): {a, z}");
  // The message gives the missing part, 'x', as well as the full path asked for, and lists the
  // fields of the struct where the lookup stopped.
  EXPECT_TRAVINE_ERROR(f.get("s.x"), ErrorKind::MissingKey,
                       "Field 'x' not found in struct 's.x'. Available fields: ['a', 'z']");
  // v exists but is an array, which has no fields at all, so the kind is TypeError rather than the
  // MissingKey given for an absent field.
  EXPECT_TRAVINE_ERROR(f.get("v.x"), ErrorKind::TypeError,
                       "Cannot resolve field 'x' on non-struct value of type array");
  EXPECT_TRAVINE_ERROR(Travine::get_mat_variable("w", f), ErrorKind::MissingKey,
                       "Variable 'w' not found. Available: ['s', 'c', 'v']");
  // The file's own variables are also reachable through a path.
  EXPECT_EQ(Travine::list_mat_variables(path), (std::vector<std::string>{"s", "c", "v"}));
}

TEST_F(MatFileTest, EmptyShapesReadWithoutAnElementPerClaimedRow) {
  // A 2x3 struct array without fields (repmat(struct(), 2, 3)) and a 1x1 one: the elements are
  // empty maps, and their fields take no bytes in the file.
  const std::string none = struct_body({}, {});
  const auto path = write("fieldless.mat", level5(matrix(STRUCT, {2, 3}, "many", none) +
                                                  matrix(STRUCT, {1, 1}, "one", none)));
  const auto f = Travine::read_mat_file(path, false);
  const auto& many = f.variables.at("many").as_sequence();
  // A struct array becomes a sequence with one map per element, 2 * 3 = 6, whereas the 1 x 1
  // struct below is a map directly. Since no element takes bytes in the file, the count cannot be
  // checked against the data present.
  ASSERT_EQ(many.size(), 6u);
  for (const auto& item : many) EXPECT_TRUE(item.as_map().empty());
  EXPECT_TRUE(f.variables.at("one").as_map().empty());
  // Level 4 text of 67 million rows and no columns (big-endian type 1001): no texts at all.
  const std::string text =
      raw(std::vector<std::uint32_t>{0xe9030000u, 0x00000004u, 0, 0, 0x02000000u}) +
      std::string("M\0", 2);
  // The words above are written byte-swapped on a little-endian machine: 0x00000004 is read as
  // 0x04000000, or 67108864 rows, and 0x02000000 as a name length of 2, NUL included. With zero
  // columns the result has to be empty, not one empty text per row.
  const auto rows = Travine::read_mat_file(write("rows.mat", text), false);
  EXPECT_EQ(rows.variables.at("M").as_array().size(), 0);
}

TEST_F(MatFileTest, HostileFilesFailWithTypedErrorsBeforeAllocating) {
  // 100000 x 100000 doubles declared, 8 bytes present.
  const auto huge =
      write("huge.mat", level5(matrix(DOUBLE_CLASS, {100000, 100000}, "x", doubles({1}))));
  // 100000 * 100000 is 10^10 elements, about 80 GB as doubles, so the count has to be compared
  // with the 8 bytes present before storage is requested. Byte 184 is where the data element
  // starts, counted from the start of the file.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(huge, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: array of 10000000000 elements holds only 8 bytes of "
                       "float64 (at byte 184): " +
                           huge.string());
  // The same inside a compressed variable: the place is in the inflated bytes of that variable.
  const auto huge_packed =
      write("huge_packed.mat",
            level5(compressed(matrix(DOUBLE_CLASS, {100000, 100000}, "x", doubles({1})))));
  // Offset 56 is the same place as 184 in the plain file: 184 less the 128-byte header. Inside a
  // compressed variable, offsets count from the start of the inflated bytes, and the message adds
  // where the compressed element lies.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(huge_packed, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: array of 10000000000 elements holds only 8 bytes of "
                       "float64 (at byte 56 of the variable compressed at byte 128): " +
                           huge_packed.string());
  // A compressed element whose stream inflates far past the size its content declares.
  std::string bomb_matrix = matrix(DOUBLE_CLASS, {1, 1}, "x", doubles({1}));
  // The zeros are added after matrix() has written its tag, so the tag still declares 64 bytes
  // while the stream now holds 8 MiB more. Zeros compress very well, which keeps the file itself
  // small.
  bomb_matrix += std::string(8 << 20, '\0');
  const auto bomb = write("bomb.mat", level5(compressed(bomb_matrix)));
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(bomb, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: compressed variable inflates past its declared 64 "
                       "bytes (in the variable compressed at byte 128): " +
                           bomb.string());
  // A tiny compressed element that claims a gigabyte of content.
  std::string liar = matrix(DOUBLE_CLASS, {1, 1}, "x", doubles({1}));
  const std::uint32_t claimed = 1u << 30;
  // The tag's first four bytes are the type and the next four the length, so writing at offset 4
  // changes only the declared length and leaves the content intact.
  std::memcpy(liar.data() + 4, &claimed, 4);
  const auto lying = write("liar.mat", level5(compressed(liar)));
  // The 8 subtracted is the compressed element's own tag, leaving the length of the stream.
  // Deflate gains at most about 1032 to 1, so a stream this short cannot hold 1073741824 bytes,
  // and the claim can be refused without inflating to that size.
  EXPECT_TRAVINE_ERROR(
      Travine::read_mat_file(lying, false), ErrorKind::InvalidValue,
      "Malformed MAT-file: compressed variable of " + std::to_string(compressed(liar).size() - 8) +
          " bytes declares 1073741824 bytes of content (in the variable compressed at byte 128): " +
          lying.string());
  // A cell that declares more elements than its bytes can hold.
  const auto cells = write("cells.mat", level5(matrix(CELL, {1000000, 1000}, "c", "")));
  // The cell has no contents, yet declares 1000000 * 1000 = 10^9 elements. Each stored element
  // would need at least a tag, so the count is impossible for the bytes at hand.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(cells, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: cell array of 1000000000 elements does not fit its "
                       "element (at byte 168): " +
                           cells.string());
  // A char array declaring 10^15 characters over three stored ones: the blanks that would
  // complete it are refused before any is made.
  const auto chars = write(
      "chars.mat", level5(matrix(CHAR, {100000, 100000, 100000}, "s",
                                 element(UINT16, raw(std::vector<std::uint16_t>{'a', 'b', 'c'})))));
  // Text shorter than its dimensions is accepted and padded, so this is refused for its size and
  // the message lacks the "Malformed MAT-file" prefix. The figures are 100000^3 = 10^15 characters
  // at 16 bytes each.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(chars, false), ErrorKind::InvalidValue,
                       "char array of 1000000000000000 characters needs 16000000000000000 bytes, "
                       "more than this machine can give: " +
                           chars.string());
  // The x element's tag is at byte 200 and its content starts at 208, so a file cut at 300 bytes
  // leaves 300 - 208 = 92 of the 8056 declared.
  const auto truncated = write("cut.mat", dt_x_name_file().substr(0, 300));
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(truncated, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: data element of 8056 bytes runs past the end of its "
                       "container (92 bytes left) (at byte 200): " +
                           truncated.string());
}

TEST_F(MatFileTest, TextShorterThanItsDimensionsIsCompletedWithBlanks) {
  // Makes a char data element holding just the given UTF-16 units, so that a test can store fewer
  // characters than the matrix around it declares.
  const auto units = [](const std::u16string& text) {
    return element(UINT16, raw(std::vector<std::uint16_t>(text.begin(), text.end())));
  };
  // As MATLAB wrote it: a struct whose char field declares 1 x 1 over an empty data element.
  const std::string matlab_struct =
      matrix(STRUCT, {1, 1}, "s",
             struct_body({"unit", "gain"}, {matrix(CHAR, {1, 1}, "", element(UINT16, "")),
                                            matrix(DOUBLE_CLASS, {1, 1}, "", doubles({2.5}))}));
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "compressed" : "uncompressed");
    const auto f = Travine::read_mat_file(
        write("matlab.mat", level5(packed ? compressed(matlab_struct) : matlab_struct)), false);
    // The value is kept in a local because the array reference taken from it on the next line must
    // not outlive it.
    const Value field = f.get("s.unit");
    const Travine::Array& unit = field.as_array();
    // The text length comes from the declared 1 x 1, not from the empty data, so the result is one
    // blank rather than an empty text.
    EXPECT_EQ(unit.dtype().name(), "<U1");
    EXPECT_EQ(unit.text_at(0), " ");
    EXPECT_EQ(f.get("s.gain").as_real(), 2.5);
  }
  // Rows run along the second dimension: "abcd" stored for 2 x 3 is "ac " over "bd ".
  const auto grid = Travine::read_mat_file(
      write("grid.mat", level5(matrix(CHAR, {2, 3}, "g", units(u"abcd")) +
                               matrix(CHAR, {1, 1000000}, "long", units(u"abc")))),
      false);
  const Travine::Array& g = grid.variables.at("g").as_array();
  // The second dimension becomes the length of the texts, leaving one text per row. The units fill
  // the 2 x 3 grid by columns: a and b in the first, c and d in the second, and blanks in the
  // third.
  ASSERT_EQ(g.shape(), Travine::Shape{2});
  EXPECT_EQ(g.text_at(0), "ac ");
  EXPECT_EQ(g.text_at(1), "bd ");
  const Travine::Array& long_row = grid.variables.at("long").as_array();
  // Three units are stored out of 1000000 declared, so 999997 blanks complete the row.
  EXPECT_EQ(long_row.text_at(0), "abc" + std::string(999997, ' '));
  // Numbers are not made up: a numeric array short of its dimensions stays an error.
  const auto numbers =
      write("numbers.mat", level5(matrix(DOUBLE_CLASS, {1, 3}, "x", doubles({1, 2}))));
  // Three doubles need 24 bytes and only 16 are stored. Padding as for text would put invented
  // numbers into the data.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(numbers, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: array of 3 elements holds only 16 bytes of float64 (at "
                       "byte 184): " +
                           numbers.string());
}

TEST_F(MatFileTest, PathAndExtensionChecks) {
  const std::string bytes = dt_x_name_file();
  // The extension is compared without regard to case.
  EXPECT_NO_THROW(Travine::read_mat_file(write("data.MAT", bytes), false));
  const auto bak = write("data.mat.bak", bytes);
  // Only the last extension counts: ".mat" earlier in the name does not make this a MAT-file, even
  // though its bytes are a valid one.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(bak, false), ErrorKind::InvalidValue,
                       "Expected a .mat file, got: " + bak.string());
  // A folder and a missing path share the FileNotFound kind; only the message tells them apart, so
  // code that must distinguish them cannot go by the kind.
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(dir_.path(), false), ErrorKind::FileNotFound,
                       "Not a file: " + dir_.path().string());
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(dir_ / "none.mat", false), ErrorKind::FileNotFound,
                       "Path not found: " + (dir_ / "none.mat").string());
  // The name passes the extension check, so this error comes from looking at the content.
  const auto junk = write("junk.mat", "not a MAT-file at all, just some text that is long enough");
  EXPECT_TRAVINE_ERROR(Travine::read_mat_file(junk, false), ErrorKind::InvalidValue,
                       "Malformed MAT-file: unknown MAT-file type: " + junk.string());
}

TEST_F(MatFileTest, FindAndLoadFolders) {
  write("b.mat", dt_x_name_file());
  write("a.mat", dt_x_name_file());
  write("notes.txt", "x");
  std::filesystem::create_directory(dir_ / "sub");
  write("sub/c.mat", dt_x_name_file());
  // b.mat was written before a.mat, so finding a.mat first shows that the result is sorted by
  // name. notes.txt fails the pattern, and sub/c.mat is left out unless the third argument asks
  // for subfolders, which brings the count to 3.
  const auto flat = Travine::find_mat_files(dir_.path());
  ASSERT_EQ(flat.size(), 2u);
  EXPECT_EQ(flat[0].filename(), "a.mat");
  EXPECT_EQ(Travine::find_mat_files(dir_.path(), "*.mat", true).size(), 3u);
  const auto loaded = Travine::load_mat_files(dir_.path());
  EXPECT_EQ(loaded.size(), 2u);
  // Loading a folder returns the files without registering any of them, unlike read_mat_file with
  // its default argument.
  EXPECT_TRUE(Travine::DATA_VECTORS.empty());
  // A pattern that matches nothing is an error when loading, so a mistyped pattern does not pass
  // for an empty folder.
  EXPECT_TRAVINE_ERROR(Travine::load_mat_files(dir_.path(), "*.h5"), ErrorKind::FileNotFound,
                       "No files matching '*.h5' under " + dir_.path().string());
  EXPECT_TRAVINE_ERROR(Travine::find_mat_files(dir_ / "a.mat"), ErrorKind::NotADirectory,
                       "Not a folder: " + (dir_ / "a.mat").string());
}

TEST(MatValueText, FormsOfEachKind) {
  // A float32 is shown through its double value: 0.1f is not exactly 0.1, and the digits show what
  // is really stored.
  EXPECT_EQ(Travine::_format_mat_value(Travine::Array::scalar(0.1f)),
            "array shape=() dtype=float32 value=0.10000000149011612");
  EXPECT_EQ(
      Travine::_format_mat_value(Travine::Array(Travine::DType(Travine::DTypeKind::Int16), {0})),
      "array shape=(0,) dtype=int16 (empty)");
  // Long text is cut to 80 characters between the quotes: 77 of its own plus the three dots.
  EXPECT_EQ(Travine::_format_mat_value(Value(std::string(90, 'a'))),
            "'" + std::string(77, 'a') + "...'");
  EXPECT_EQ(Travine::_format_mat_value(Value(true)), "True");
  const double nan = std::nan("");
  // NaN is left out of the range but still shown in the preview. The two also format numbers
  // differently: 2e+06 in the range, 2000000.0 in the list.
  EXPECT_EQ(
      Travine::_format_mat_value(Travine::Array::from_vector(std::vector<double>{nan, 1e-5, 2e6})),
      "array shape=(3,) dtype=float64 min=1e-05 max=2e+06 [nan, 1e-05, 2000000.0]");
  EXPECT_EQ(Travine::_format_mat_value(Travine::Array::from_vector(std::vector<double>{nan, nan})),
            "array shape=(2,) dtype=float64 min=nan max=nan [nan, nan]");
  Travine::ValueMap fields;
  // Fifteen fields exceed the twelve names that are listed, so f0 to f11 appear and "..." stands
  // for the remaining three, while the count still says 15.
  for (int i = 0; i < 15; ++i) fields.insert_or_assign("f" + std::to_string(i), Value(i));
  EXPECT_EQ(Travine::_format_mat_value(Value(fields)),
            "struct with 15 field(s): {f0, f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, ...}");
  EXPECT_EQ(Travine::_format_mat_value(Value(Travine::Absent{})), "none: None");
  EXPECT_EQ(
      Travine::_format_mat_value(Value(Travine::OtherValue{"function", "MATLAB function handle"})),
      "function: MATLAB function handle");
}

// The range a summary line shows: the lowest and highest element that is not NaN, the first in
// row-major order of equal ones (which tells -0 from 0), whatever the layout and element type.
TEST(MatValueText, RangesFollowTheElementsInRowMajorOrder) {
  using Travine::Array;
  // Cuts the " min=... max=..." part out of the summary line; the preview's " [" marks its end. A
  // line without a range is returned whole, so a failed comparison shows what was printed instead.
  const auto range_of = [](const Array& a) {
    const std::string text = Travine::_format_mat_value(a, 0);
    const auto at = text.find(" min=");
    return at == std::string::npos ? text : text.substr(at, text.find(" [") - at);
  };
  // Element by element, as the rule reads.
  const auto expected = [](const Array& a) {
    // Stays empty until an element that is not NaN turns up, which is how an array of NaNs alone
    // ends up as nan for both ends.
    std::optional<std::pair<double, double>> r;
    for (std::int64_t k = 0; k < a.size(); ++k) {
      const double x = a.real_at(k);
      if (std::isnan(x)) continue;
      if (!r) r = {x, x};
      // The comparisons are strict, so of equal elements the first one met stays. Since -0.0 < 0.0
      // is false, the sign of a zero extreme depends on which zero comes first; using <= here
      // would break the rule being checked.
      if (x < r->first) r->first = x;
      if (x > r->second) r->second = x;
    }
    return r ? " min=" + Travine::general_form(r->first) +
                   " max=" + Travine::general_form(r->second)
             : std::string(" min=nan max=nan");
  };
  const double nan = std::nan("");
  std::mt19937_64 gen(5);
  std::vector<double> noisy(7 * 5);
  for (auto& x : noisy) x = std::uniform_real_distribution<double>(-3, 3)(gen);
  // In the 7 x 5 matrix below, stored position 3 is row 3 of column 0, and 20 = 6 + 7 * 2 is row 6
  // of column 2. The single column taken in the cases therefore has a NaN too, as its last
  // element.
  noisy[3] = nan;
  noisy[20] = nan;
  // A 7 x 5 matrix as the reader makes it: column-major strides over the stored order.
  const Array column_major(Travine::DType(Travine::DTypeKind::Float64), {7, 5}, {1, 7}, 0,
                           Travine::Storage::adopt(std::vector<double>(noisy)));
  // Strides {1, 3} make the rows (1, 0), (-0, 2) and (0, 3). Row by row the first zero is
  // therefore 0, though -0 is stored before it; in the transpose, row-major order equals stored
  // order and -0 comes first.
  const Array zeros(Travine::DType(Travine::DTypeKind::Float64), {3, 2}, {1, 3}, 0,
                    Travine::Storage::adopt(std::vector<double>{1, -0.0, 0.0, 0.0, 2, 3}));
  const struct {
    const char* what;
    Array array;
    const char* text;  // nullptr: only as the rule gives
  } cases[] = {
      {"column-major reals with NaNs", column_major, nullptr},
      {"a column of it (a strided view)", column_major.take(1, 2), nullptr},
      {"its transpose", column_major.transpose(), nullptr},
      // Stored -0 first, but 0 comes first in row-major order; transposed, -0 does.
      {"zeros of both signs, 0 first", zeros, " min=0 max=3"},
      {"zeros of both signs, -0 first", zeros.transpose(), " min=-0 max=3"},
      {"float32 NaNs only", Array::from_vector(std::vector<float>{NAN, NAN, NAN, NAN, NAN}),
       " min=nan max=nan"},
      {"int64 extremes",
       Array::from_vector(std::vector<std::int64_t>{5, INT64_MAX, -3, INT64_MIN, 0, 9, 1}),
       nullptr},
      {"uint64 and uint8",
       Array::from_vector(std::vector<std::uint64_t>{UINT64_MAX, 0, 17, 3, 4, 5}), nullptr},
      {"int16 column-major",
       Array(Travine::DType(Travine::DTypeKind::Int16), {2, 3}, {1, 2}, 0,
             Travine::Storage::adopt(std::vector<std::int16_t>{-7, 300, -32768, 4, 5, 32767})),
       " min=-32768 max=32767"},
      {"infinities count",
       Array::from_vector(std::vector<float>{1, INFINITY, -INFINITY, NAN, 2, 3, 4, 5, 6}),
       " min=-inf max=inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases with a literal text are held to it, which also guards against a mistake in the
    // expected lambda; the rest are compared with the element-by-element result.
    EXPECT_EQ(range_of(c.array), c.text ? std::string(c.text) : expected(c.array));
  }
}

TEST_F(MatFileTest, ScalarParametersPrintSortedWithoutRegardToCase) {
  // Plain byte order would put B and C before a, and file order would start with B, so only a sort
  // that ignores case gives the sequence expected below.
  const auto path = write("p.mat", level5(matrix(DOUBLE_CLASS, {1, 1}, "B", doubles({2})) +
                                          matrix(DOUBLE_CLASS, {1, 1}, "a", doubles({1})) +
                                          matrix(DOUBLE_CLASS, {1, 1}, "C", doubles({3}))));
  std::ostringstream out;
  Travine::print_mat_summary(path, false, 8, out);
  EXPECT_NE(out.str().find("Scalar / parameter variables\n  a: 1.0\n  B: 2.0\n  C: 3.0\n"),
            std::string::npos)
      << out.str();
  // The false passed as second argument leaves the metadata section out.
  EXPECT_EQ(out.str().find("MATLAB file metadata"), std::string::npos);
}

TEST(MatV73, DetectsTheHeaderAndDecodesMatlabConventions) {
  const auto path = std::filesystem::path(KESTRION_SOURCE_DIR) / "tests/data/mat_v73_small.mat";
  EXPECT_TRUE(Travine::_is_v73_mat(path));
  const auto f = Travine::read_mat_file(path, false);
  EXPECT_EQ(f.format, "v7.3");
  EXPECT_EQ(f.variable_names(),
            (std::vector<std::string>{"c", "dt", "flags", "grid", "m", "s", "word"}));
  EXPECT_EQ(f.variables.at("dt").as_array().ndim(), 0);
  EXPECT_EQ(f.scalar_parameters().at("dt").as_real(), 1e-4);
  const auto& m = f.variables.at("m").as_array();
  EXPECT_EQ(m.shape(), (Travine::Shape{3, 4}));
  // Stored as 4 rows of 3 (MATLAB's columns), so row 0, column 1 of the matrix is stored 3.
  EXPECT_EQ(m.at<double>(1), 3.0);
  // Index 4 is row 1, column 0, the second stored element. Together with the check above, this
  // fails if the matrix is handed back in stored order.
  EXPECT_EQ(m.at<double>(4), 1.0);
  // Char data of a v7.3 file is read here as a text value, whereas the classic reader gives a
  // zero-dimensional text array.
  EXPECT_EQ(f.variables.at("word").as_text(), "abc");
  EXPECT_EQ(f.variables.at("grid").as_text(), "abcdef");
  EXPECT_EQ(f.variables.at("flags").as_array().dtype().name(), "uint8");
  EXPECT_EQ(f.get("s.b.c").as_array().dtype().name(), "int16");
  const auto& cell = f.variables.at("c").as_sequence();
  ASSERT_EQ(cell.size(), 2u);
  EXPECT_EQ(cell[0].as_array().shape(), Travine::Shape{2});
  EXPECT_EQ(cell[1].as_text(), "x");
  // The file's internal group goes into meta, so it stays out of the variable names checked above.
  EXPECT_EQ(f.meta.at("#refs#").as_text(), "internal group with keys=['a', 'b']");
  EXPECT_TRUE(f.meta.at("__v73__").as_bool());
}

TEST(MatV73, ADatasetDeclaringFarMoreThanTheFileHoldsIsNotRead) {
  // 2**50 float64 values declared in chunks never written.
  TempDir dir;
  // The fixture is copied under a .mat name because read_mat_file refuses other extensions.
  std::filesystem::copy_file(
      std::filesystem::path(KESTRION_SOURCE_DIR) / "tests/data/hdf5/huge_declared.h5",
      dir / "huge.mat");
  const auto f = Travine::read_mat_file(dir / "huge.mat", false);
  const Value& huge = f.variables.at("huge");
  // The declared size, 2^50 values of 8 bytes, is 2^53 bytes. The dataset becomes a placeholder
  // describing the problem instead of making the read throw, so the file as a whole still loads.
  ASSERT_EQ(huge.kind(), Value::Kind::Other);
  EXPECT_EQ(Travine::_format_mat_value(huge),
            "dataset: dataset of shape (1125899906842624,) declares more data than the file holds");
}

// A struct that contains itself, and a chain of 40 structs each linking the next twice: decoding
// every path would never end (the chain alone has 2^40 paths). Each object is decoded once; one met
// again inside itself reads as the depth limit's marker.
TEST(MatV73, GroupsLinkedInCyclesOrManyTimesAreDecodedOnce) {
  const auto path = std::filesystem::path(KESTRION_SOURCE_DIR) / "tests/data/mat_v73_links.mat";
  const auto f = Travine::read_mat_file(path, false);
  EXPECT_EQ(f.get("loop.x").as_array().real_at(0), 1.0);
  // The marker stands where the group is met again inside itself, while its ordinary field x above
  // is still decoded.
  EXPECT_EQ(f.get("loop.self").as_text(), "<max recursion depth>");
  // Two different routes three links down must both give a full struct: being reached more than
  // once is not a cycle, so the marker must not appear here.
  EXPECT_EQ(Travine::_format_mat_value(f.get("chain.left.right.left")),
            "struct with 2 field(s): {left, right}");
  EXPECT_EQ(Travine::_format_mat_value(f.get("chain.right.left.right")),
            "struct with 2 field(s): {left, right}");
}

TEST(MatV73, ClassicFilesAreNotTakenForHdf5) {
  TempDir dir;
  write_file(dir / "x.mat", dt_x_name_file());
  // The name ends in .mat just as the v7.3 fixture's does, so the answer has to come from the
  // file's content.
  EXPECT_FALSE(Travine::_is_v73_mat(dir / "x.mat"));
}

}  // namespace
