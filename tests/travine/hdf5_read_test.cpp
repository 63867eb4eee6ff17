// Element types, attribute decoding, names and hostile input of the HDF5 readers.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "hdf5_test_files.h"
#include "support/test_support.h"
#include "travine/core/text_forms.h"
#include "travine/hdf5/h5_as_str.h"
#include "travine/hdf5/h5_attrs.h"
#include "travine/hdf5/h5_handle.h"
#include "travine/hdf5/h5_safe_name.h"
#include "travine/hdf5/hdf5_quantities.h"
#include "travine/hdf5/hdf5_table.h"
#include "travine/registry/data_vectors.h"

namespace Travine {
namespace {

using kestrion_test::hdf5_fixture;
using kestrion_test::TempDir;
using kestrion_test::write_file;

// Checks what the HDF5 readers make of stored types, attributes and names, and that damaged,
// oversized or cyclic files end in a typed error or a finite walk. Values are turned into text by
// the helper below, so that tables of expected strings can cover many element types. Inputs are
// fixture files, files written through the HDF5 library, or such files with bytes cut or changed
// before being read again. The tests on bad files share a fixture that empties the global
// registry, as several of them assert that nothing was registered. A closing test covers the guard
// that silences the library's error printing.
std::string elements(const Value& v) {
  if (!v.is_array()) return value_form(v);
  const Array& a = v.as_array();
  std::string out;
  for (std::int64_t k = 0; k < a.size(); ++k) {
    if (k) out += ", ";
    // Object elements are values of their own kind and are formed as such, which gives text its
    // quotes; other elements are formed by the array's dtype.
    out += a.dtype().is_object() ? value_form(a.value_at(k)) : element_form(a, k);
  }
  return out;
}

// The fixture file is read once for the whole suite and shared read-only, without registration.
class Hdf5TypesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    contents_ =
        new Hdf5Contents(read_hdf5_quantities(hdf5_fixture("types.h5"), std::nullopt, false));
  }
  // Frees what SetUpTestSuite allocated; the static pointer owns the contents between the two
  // calls.
  static void TearDownTestSuite() { delete contents_; }
  static const Hdf5Contents& contents() { return *contents_; }
  static Hdf5Contents* contents_;
};
// A static data member that is not inline needs this definition outside the class.
Hdf5Contents* Hdf5TypesTest::contents_ = nullptr;

// One dataset of types.h5 with its expected dtype name, shape and elements, the last as the text
// that elements() makes.
struct TypeCase {
  const char* name;
  const char* dtype;
  const char* shape;
  const char* values;
};

// Big-endian data come out under the plain dtype name, and invalid UTF-8 in text becomes the
// replacement character instead of an error.
TEST_F(Hdf5TypesTest, ArraysComeWithTheElementTypesOfTheStoredTypes) {
  const TypeCase cases[] = {
      {"int8", "int8", "(3,)", "-128, 0, 127"},
      {"int16", "int16", "(3,)", "-32768, 0, 32767"},
      {"int32", "int32", "(3,)", "-2147483648, 0, 2147483647"},
      {"int64", "int64", "(3,)", "-9223372036854775808, 0, 9223372036854775807"},
      {"uint8", "uint8", "(3,)", "0, 0, 255"},
      {"uint16", "uint16", "(3,)", "0, 0, 65535"},
      {"uint32", "uint32", "(3,)", "0, 0, 4294967295"},
      {"uint64", "uint64", "(3,)", "0, 0, 18446744073709551615"},
      {"float16", "float16", "(3,)", "0.5, -1.25, 65500.0"},
      {"float32", "float32", "(3,)", "0.1, -2.5, inf"},
      {"float64", "float64", "(3,)", "0.1, nan, -1e+300"},
      {"float64_be", "float64", "(2,)", "1.5, -2.0"},
      {"int32_be", "int32", "(3,)", "1, -2, 300000"},
      {"complex64", "complex64", "(2,)", "(1+2j), (-0-0.5j)"},
      {"complex128", "complex128", "(1,)", "(3-4j)"},
      {"complex_realimag", "complex128", "(1,)", "(1+2j)"},
      {"bool", "bool", "(3,)", "True, False, True"},
      {"enum", "uint8", "(3,)", "0, 7, 1"},
      {"fixed_ascii", "object", "(3,)", "'ab', 'hello', ''"},
      {"vlen_utf8", "object", "(3,)", "'grüße', '', 'x'"},
      {"vlen_ascii", "object", "(2,)", "'one', 'two'"},
      {"vlen_bad_utf8", "object", "(1,)", "'ok\xEF\xBF\xBD'"},
      {"kind_string", "object", "(2,)", "'a', 'bé'"},
      {"matrix", "int16", "(2, 3, 4)", ""},
      {"empty", "float64", "(0,)", ""},
      {"empty_2d", "int32", "(3, 0)", ""},
      {"array_elem", "float32", "(2, 3)", "0.0, 1.0, 2.0, 3.0, 4.0, 5.0"},
      {"compound", "object", "(2,)",
       "{'id': 1, 'value': 2.5, 'tag': b'ab'}, {'id': -3, 'value': 0.0, 'tag': b'c'}"},
      {"vlen_int", "object", "(2,)", "array([1, 2, 3], dtype=int32), array([], dtype=int32)"},
      {"refs", "object", "(2,)", "<HDF5 object reference>, <HDF5 object reference>"},
      {"time_ns", "datetime64[ns]", "(2,)", "1970-01-01 00:00:00, 1970-01-01 00:00:01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Value& v = contents().get(c.name);
    ASSERT_TRUE(v.is_array());
    EXPECT_EQ(v.as_array().dtype().name(), c.dtype);
    EXPECT_EQ(shape_form(v.as_array().shape()), c.shape);
    // The matrix has 2 * 3 * 4 = 24 elements and an empty text in the table, so its values are
    // checked by index below. For the two empty arrays the empty text is the real expectation.
    if (std::string(c.name) != "matrix") {
      EXPECT_EQ(elements(v), c.values);
    }
  }
  const Array& m = contents().get("matrix").as_array();
  // Elements hold their own flat index, so the last of the 24 is 23.
  EXPECT_EQ(m.at<std::int16_t>(23), 23);
  EXPECT_EQ(m.at<std::int16_t>(5), 5);
}

// Scalars are checked through the summary lines, which show the type and the value together. The
// time scalar stays a plain integer, 86400 s * 10^9 = 86400000000000 ns, while the time_ns array
// above becomes datetime64[ns].
TEST_F(Hdf5TypesTest, ScalarsAndOtherValuesFollowTheValueRules) {
  const struct {
    const char* name;
    const char* line;
  } cases[] = {
      {"scalar_float", "type=float64, value=8000.0"},
      {"scalar_int", "type=int32, value=-7"},
      {"scalar_bool", "type=bool, value=True"},
      {"scalar_text", "type=text, value='int16'"},
      {"scalar_bytes", "type=text, value='raw'"},
      {"time_scalar", "type=int, value=86400000000000"},
      {"null", "type=none, value=None"},
      {"opaque", "type=void, value=b'\\x01\\x02'"},
  };
  std::ostringstream out;
  print_hdf5_quantities(contents(), std::nullopt, false, out);
  for (const auto& c : cases) {
    // The closing newline is part of the search, so a longer value that merely starts with the
    // expected one does not match.
    EXPECT_NE(out.str().find(std::string("    - ") + c.name + ": " + c.line + "\n"),
              std::string::npos)
        << c.name << "\n"
        << out.str();
  }
}

// The time-stamp units without a "kind" make integers time stamps in both readers; reals only in
// the generic reader, which takes the values as integers (truncated).
TEST(Hdf5TimeStampUnits, OnARealDatasetWithoutKindTheTwoReadersDiffer) {
  TempDir dir;
  const auto path = dir / "units.h5";
  {
    // The inner block ends the writer's life before either reader opens the file.
    kestrion_test::H5TestFile f(path);
    f.group("variables");
    f.float64s("variables/t", {1.5, -2.75});
    f.text_attr("variables/t", "units", "ns since 1970-01-01");
  }
  // The table reader needs the variables group and names the column by its leaf, t; the generic
  // reader uses the full path.
  const ParquetDataFile table = read_hdf5_file(path, std::nullopt, std::nullopt, false);
  const Array& t = table.variables.at("t");
  EXPECT_EQ(t.dtype().name(), "float64");
  EXPECT_EQ(elements(Value(t)), "1.5, -2.75");
  const Value generic = read_hdf5_quantities(path, std::nullopt, false).get("variables/t");
  ASSERT_TRUE(generic.is_array());
  EXPECT_EQ(generic.as_array().dtype().name(), "datetime64[ns]");
  // Truncation goes toward zero: 1.5 gives 1 ns and -2.75 gives -2 ns, where rounding down would
  // give -3.
  EXPECT_EQ(generic.as_array().at<Datetime64>(0).ns, 1);
  EXPECT_EQ(generic.as_array().at<Datetime64>(1).ns, -2);
}

// Stored bytes become text, scalars plain values and text arrays sequences. Numeric arrays stay
// arrays, even with one element, as shape shows.
TEST(Hdf5Attributes, DecodeToPlainValuesInNameOrder) {
  const Hdf5Contents c = read_hdf5_quantities(hdf5_fixture("structure.h5"), std::nullopt, false);
  const ValueMap& root = c.attributes.at("");
  EXPECT_EQ(root.keys(), (std::vector<std::string>{"fixed", "flag", "gains", "labels", "ratio",
                                                   "shape", "title", "version"}));
  EXPECT_EQ(root.at("fixed"), Value("fixed bytes"));
  EXPECT_EQ(root.at("flag"), Value(true));
  EXPECT_EQ(root.at("ratio"), Value(0.5));
  EXPECT_EQ(root.at("version"), Value(3));
  EXPECT_EQ(root.at("title"), Value("structure fixture"));
  EXPECT_EQ(root.at("labels"), Value(Sequence{Value("a"), Value("b")}));
  EXPECT_EQ(value_form(root.at("shape")), "array([1000])");
  EXPECT_EQ(value_form(root.at("gains")), "array([0.5, 2.0], dtype=float32)");
  // The root's attributes are also found in the meta map, equal to the entry under the empty key.
  EXPECT_EQ(c.meta.at("root_attributes"), Value(root));
}

TEST(Hdf5Attributes, DecodeRulesForRawValues) {
  // The byte 0xff cannot occur in UTF-8 and is replaced by U+FFFD, whose encoding is EF BF BD.
  EXPECT_EQ(_decode_h5_attr_value(Value(Bytes{"ab\xff"})), Value("ab\xEF\xBF\xBD"));
  // An array without dimensions is unwrapped to the plain value it holds.
  EXPECT_EQ(_decode_h5_attr_value(Value(Array::scalar(2.5))), Value(2.5));
  EXPECT_EQ(_decode_h5_attr_value(Value(Array::scalar(std::int16_t{-3}))), Value(-3));
  // Text arrays are flattened: shape (2, 1) gives a sequence of two texts, not nested ones, and
  // bytes are decoded along the way.
  EXPECT_EQ(_decode_h5_attr_value(
                Value(Array::from_values({Value(Bytes{"x"}), Value("y")}).reshape({2, 1}))),
            Value(Sequence{Value("x"), Value("y")}));
  EXPECT_EQ(_decode_h5_attr_value(Value(Array::from_values({Value(Bytes{"z"})}).reshape(Shape{}))),
            Value("z"));
  const Array ints = Array::from_vector(std::vector<std::int64_t>{1, 2});
  // Numeric arrays pass through sharing their storage, so a change to one would show in the other.
  EXPECT_TRUE(_decode_h5_attr_value(Value(ints)).as_array().shares_storage_with(ints));
  EXPECT_EQ(_decode_h5_attr_value(Value("text")), Value("text"));
}

TEST(Hdf5Text, AsStrDecodesBytesAndFormsOtherValues) {
  EXPECT_EQ(_h5_as_str(Value(Bytes{"gr\xc3\xbc\xc3\x9f"})), "grüß");
  // 0x80 is a continuation byte with no lead byte before it, so it alone is replaced and its
  // neighbours are kept.
  EXPECT_EQ(_h5_as_str(Value(Bytes{"a\x80z"})), "a\xEF\xBF\xBDz");
  EXPECT_EQ(_h5_as_str(Value(1.5)), "1.5");
  EXPECT_EQ(_h5_as_str(Value(7)), "7");
  EXPECT_EQ(_h5_as_str(Value(true)), "True");
  EXPECT_EQ(_h5_as_str(Value("kept")), "kept");
}

// Each separator or control character gives one underscore, and underscores are not trimmed, so a
// closing carriage return leaves one at the end. Spaces and dots go from the ends only, and a name
// with nothing left becomes "unnamed".
TEST(Hdf5SafeName, ReplacesSeparatorsAndTrimsSpacesAndDots) {
  const std::pair<const char*, const char*> cases[] = {
      {"a/b", "a_b"},          {"a:b", "a_b"},       {"a\\b", "a_b"},
      {"x\ny\tz\r", "x_y_z_"}, {" .name. ", "name"}, {"mic 1/left", "mic 1_left"},
      {"...", "unnamed"},      {"", "unnamed"},      {"a. b", "a. b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(_safe_h5_name(in), out) << in;
}

// Gives each test its own temporary directory and an empty registry.
class Hdf5HostileTest : public ::testing::Test {
 protected:
  void SetUp() override { clear_data_vectors(); }
  void TearDown() override { clear_data_vectors(); }
  TempDir dir;
};

// A file without the HDF5 signature, an empty one included, gets one message; a cut file that
// still starts with the signature gets another, naming its actual length.
TEST_F(Hdf5HostileTest, NonHdf5AndTruncatedFilesGiveHdf5Errors) {
  const auto text = dir / "notes.h5";
  write_file(text, "this is not an HDF5 file\n");
  EXPECT_TRAVINE_ERROR(read_hdf5_quantities(text), ErrorKind::InvalidValue,
                       "unable to open file: file signature not found");
  EXPECT_TRAVINE_ERROR(read_hdf5_file(text), ErrorKind::InvalidValue,
                       "unable to open file: file signature not found");
  const auto empty = dir / "empty.h5";
  write_file(empty, "");
  EXPECT_TRAVINE_ERROR(list_hdf5_quantities(empty), ErrorKind::InvalidValue,
                       "unable to open file: file signature not found");

  std::ifstream in(hdf5_fixture("types.h5"), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The cuts range from 100 bytes to a single byte missing, so even the smallest loss has to be
  // noticed.
  for (std::size_t cut : {std::size_t{100}, std::size_t{3000}, bytes.size() - 1}) {
    SCOPED_TRACE(cut);
    const auto part = dir / "part.h5";
    write_file(part, std::string_view(bytes).substr(0, cut));
    try {
      read_hdf5_quantities(part);
      ADD_FAILURE() << "read a truncated file";
    } catch (const Hdf5Error& e) {
      // rfind with position 0 tests for a prefix: the message has to start with this text, and
      // what the library adds after it is left open.
      EXPECT_EQ(std::string(e.what()).rfind(
                    "unable to open file: truncated file: eof = " + std::to_string(cut), 0),
                0u)
          << e.what();
    }
  }
  // None of the failed reads above may leave a partial entry behind.
  EXPECT_TRUE(DATA_VECTORS.empty());
}

// The fixture declares 2^50 float64 values, and 2^50 * 8 = 2^53 = 9007199254740992 bytes, so the
// size has to be compared with the available memory before any allocation. The expected text stops
// at the bracket because the amount after it depends on the machine.
TEST_F(Hdf5HostileTest, ADeclaredSizeBeyondMemoryIsRefusedBeforeAllocating) {
  const auto path = hdf5_fixture("huge_declared.h5");
  try {
    read_hdf5_quantities(path);
    ADD_FAILURE() << "read an 8 PiB dataset";
  } catch (const InvalidValueError& e) {
    // Chunks never written are the fill value: legitimately large, bounded by the memory available.
    EXPECT_EQ(std::string(e.what()).rfind(
                  "Dataset '/huge' of shape (1125899906842624,) needs 9007199254740992 "
                  "bytes, more than the memory available (",
                  0),
              0u)
        << e.what();
  }
  // Taking inventory reads no values, so it works.
  const Hdf5Contents c = read_hdf5_quantities(path, std::nullopt, true, std::nullopt, false);
  EXPECT_EQ(c.dataset_names(), std::vector<std::string>{"huge"});
  // The dataset is listed, but its value is absent because the last argument of the read is false.
  EXPECT_TRUE(c.get("huge").is_absent());
  const auto info = list_hdf5_quantities_info(path);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].shape, Shape{1125899906842624});
  EXPECT_EQ(info[0].dtype, "float64");
  EXPECT_TRUE(DATA_VECTORS.empty());
}

TEST_F(Hdf5HostileTest,
       ContiguousDataRunningPastTheFileAreRefusedWhileUnwrittenDataAreTheFillValue) {
  // A 10 KiB file whose "lying" dataset declares 2**30 float64 values (8 GiB) stored contiguously.
  const auto path = hdf5_fixture("contiguous_storage.h5");
  // Behind byte 2048 the file has 10056 - 2048 = 8008 bytes, room for 1001 values, not 2^30.
  // Contiguous data can be checked against the file's length like this; chunked data, which may be
  // unwritten, cannot.
  EXPECT_TRAVINE_ERROR(
      read_hdf5_quantities(path, std::vector<std::string>{"lying"}), ErrorKind::InvalidValue,
      "Dataset '/lying' of shape (1073741824,) declares 1073741824 elements of 8 bytes, more "
      "than the file holds (10056 bytes, the data starting at byte 2048)");
  // Selecting by name leaves the lying dataset unread, so the other one in the same file still
  // loads, filled with its fill value 1.5.
  const Hdf5Contents c = read_hdf5_quantities(path, std::vector<std::string>{"unwritten"}, false);
  EXPECT_EQ(elements(c.get("unwritten")), "1.5, 1.5, 1.5, 1.5");
  EXPECT_TRUE(DATA_VECTORS.empty());
}

// A float64 dataset "x" of three values with an int64 attribute "shape", written by the library.
void write_dataset_with_attribute(const std::filesystem::path& path) {
  const hid_t file = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
  const hsize_t three = 3;
  const hid_t space = H5Screate_simple(1, &three, nullptr);
  // The file type is given as little-endian explicitly, so the stored type message has the same
  // bytes on every machine, which the byte search in the test below relies on.
  const hid_t set =
      H5Dcreate2(file, "x", H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
  const double values[3] = {1.0, 2.0, 3.0};
  H5Dwrite(set, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values);
  const hid_t scalar = H5Screate(H5S_SCALAR);
  const hid_t attr = H5Acreate2(set, "shape", H5T_STD_I64LE, scalar, H5P_DEFAULT, H5P_DEFAULT);
  const std::int64_t three_values = 3;
  H5Awrite(attr, H5T_NATIVE_INT64, &three_values);
  // Every identifier is closed before the file is read back as raw bytes: by default the library
  // keeps a file open while objects in it are.
  H5Aclose(attr);
  H5Sclose(scalar);
  H5Dclose(set);
  H5Sclose(space);
  H5Fclose(file);
}

TEST_F(Hdf5HostileTest, NumberTypesWhoseBitsLieOutsideTheirBytesAreRefused) {
  // The HDF5 library converts such numbers bit by bit over the declared precision, reading and
  // writing far past the values: a damaged file must not reach it.
  const auto good = dir / "good.h5";
  write_dataset_with_attribute(good);
  const std::string bytes = kestrion_test::read_file(good);
  // Each type message as the library writes it: class and version, flags, size, bit offset,
  // precision, and for floats the fields (sign at bit 63: exponent at 52, 11 bits; mantissa at 0,
  // 52 bits; bias 1023).
  const std::string int64_type("\x10\x08\x00\x00\x08\x00\x00\x00\x00\x00\x40\x00", 12);
  // The length is passed because the bytes include zeros, at which the constructor for plain C
  // strings would stop.
  const std::string float64_type("\x11\x20\x3f\x00\x08\x00\x00\x00\x00\x00\x40\x00\x34\x0b\x00\x34",
                                 16);
  // One changed byte in one type message, with the complete error expected for it.
  struct Case {
    const char* what;
    // Refers to one of the two strings above, which outlive the table.
    const std::string& type;
    std::size_t at;  // the byte of the message changed
    char value;
    std::string message;
  };
  // Numbers are little-endian, so byte 11 is the high byte of the precision: 0xff over 0x40 gives
  // 0xff40 = 65344 bits, and 0x01 gives 0x0140 = 320. Byte 8 is the low byte of the bit offset,
  // and 64 bits from bit 1 end outside 8 bytes. Byte 15 is the mantissa's width: 0x41 = 65 bits
  // exceed the 64 of the type.
  const std::vector<Case> cases = {
      {"an attribute's precision", int64_type, 11, '\xff',
       "Attribute 'shape' of '/x': its integer type of 8 bytes declares 65344 bits from bit 0 (a "
       "damaged type)"},
      {"an attribute's bit offset", int64_type, 8, '\x01',
       "Attribute 'shape' of '/x': its integer type of 8 bytes declares 64 bits from bit 1 (a "
       "damaged type)"},
      {"a dataset's precision", float64_type, 11, '\x01',
       "Dataset '/x': its float type of 8 bytes declares 320 bits from bit 0 (a damaged type)"},
      {"a dataset's mantissa", float64_type, 15, '\x41',
       "Dataset '/x': its float type of 8 bytes has fields beyond its 64 bits (a damaged type)"},
  };
  // The undamaged file has to read first; otherwise the errors below could come from something
  // other than the changed byte.
  EXPECT_EQ(elements(read_hdf5_quantities(good).get("x")), "1.0, 2.0, 3.0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Finds the first place where the message occurs; the assertion stops the test before npos
    // could be used as an index.
    const std::size_t message = bytes.find(c.type);
    ASSERT_NE(message, std::string::npos);
    // Starts from the good bytes each time, so damage does not add up over the cases.
    std::string damaged = bytes;
    damaged[message + c.at] = c.value;
    const auto path = dir / "damaged.h5";
    write_file(path, damaged);
    EXPECT_TRAVINE_ERROR(read_hdf5_quantities(path), ErrorKind::InvalidValue, c.message);
  }
}

TEST_F(Hdf5HostileTest, CyclesOfHardAndSoftLinksAreWalkedOnce) {
  // structure.h5 links g1/deeper/root_again back to the root (hard) and g1/loop to /g1 (soft).
  EXPECT_EQ(list_hdf5_quantities(hdf5_fixture("structure.h5")),
            (std::vector<std::string>{"a_top", "g1/deeper/z", "g1/x", "g1/y", "g2/x"}));

  // A soft link cycle of a file written here: a -> b -> a, plus a group linking to its parent.
  const auto path = dir / "cycle.h5";
  {
    kestrion_test::H5TestFile f(path);
    f.group("g");
    f.int64s("g/v", {1});
    // The target comes first and the new link's name after it. A soft link stores only a path, so
    // it can point to /b before that exists.
    H5Lcreate_soft("/b", f.id(), "a", H5P_DEFAULT, H5P_DEFAULT);
    H5Lcreate_soft("/a", f.id(), "b", H5P_DEFAULT, H5P_DEFAULT);
    H5Lcreate_soft("/g", f.id(), "g/up", H5P_DEFAULT, H5P_DEFAULT);
    // A hard link needs an existing object, here the group itself, which makes g its own member.
    H5Lcreate_hard(f.id(), "/g", f.id(), "g/self", H5P_DEFAULT, H5P_DEFAULT);
  }
  const Hdf5Contents c = read_hdf5_quantities(path, std::nullopt, false);
  // The group is reported once under its first path, not again as g/up or g/self.
  EXPECT_EQ(c.groups, std::vector<std::string>{"g"});
  EXPECT_EQ(c.dataset_names(), std::vector<std::string>{"g/v"});
  // The link named a leads to no dataset, so it fails like an unknown name. The wording is that of
  // a selection because the lookup was given a path rather than contents.
  EXPECT_TRAVINE_ERROR(
      get_hdf5_quantity("a", path), ErrorKind::MissingKey,
      "Requested quantities not found or ambiguous: ['a']. Available paths: ['g/v']");
}

// A missing path and a directory have their own error kinds and messages, so neither appears as a
// failure of the HDF5 library.
TEST_F(Hdf5HostileTest, PathChecksComeFirst) {
  EXPECT_TRAVINE_ERROR(read_hdf5_quantities(dir / "nope.h5"), ErrorKind::FileNotFound,
                       "Path not found: " + path_form(dir / "nope.h5"));
  EXPECT_TRAVINE_ERROR(read_hdf5_file(dir.path()), ErrorKind::IsADirectory,
                       "Expected an HDF5 file, got a directory: " + path_form(dir.path()));
  EXPECT_TRAVINE_ERROR(list_hdf5_variables(dir.path()), ErrorKind::IsADirectory,
                       "Expected an HDF5 file, got a directory: " + path_form(dir.path()));
  EXPECT_TRAVINE_ERROR(list_hdf5_quantities(dir.path()), ErrorKind::IsADirectory,
                       "Expected an HDF5 file, got a directory: " + path_form(dir.path()));
}

// Every storage layout reads its values; only contiguous data written in the file itself are
// mapped from it when mapping is on (external and compact data, chunks and unwritten data are
// read).
TEST_F(Hdf5HostileTest, EveryLayoutReadsItsValuesAndOnlyDataInTheFileAreMapped) {
  const std::vector<double> values = {1.5, 2.5, 3.5, 4.5};
  const auto external = dir / "external.bin";
  // The external file holds the bare values without any header: 4 * 8 = 32 bytes.
  write_file(external,
             std::string_view(reinterpret_cast<const char*>(values.data()), values.size() * 8));
  const auto path = dir / "layouts.h5";
  {
    kestrion_test::H5TestFile f(path);
    const hsize_t n = values.size();
    const hid_t space = H5Screate_simple(1, &n, nullptr);
    // Creates one dataset of four values; set_layout adjusts the creation properties, and write
    // says whether the values go in through the library.
    const auto dataset = [&](const char* name, auto&& set_layout, bool write) {
      const hid_t dcpl = H5Pcreate(H5P_DATASET_CREATE);
      set_layout(dcpl);
      // The fill value differs from all four data values, so a dataset read as unwritten by
      // mistake would show.
      const double fill = 0.25;
      H5Pset_fill_value(dcpl, H5T_NATIVE_DOUBLE, &fill);
      const hid_t ds =
          H5Dcreate2(f.id(), name, H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
      if (write) H5Dwrite(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data());
      H5Dclose(ds);
      H5Pclose(dcpl);
    };
    // With no layout set, the library stores the data contiguously, the one case here that can be
    // mapped.
    dataset(
        "contiguous", [](hid_t) {}, true);
    dataset(
        "compact", [](hid_t p) { H5Pset_layout(p, H5D_COMPACT); }, true);
    dataset(
        "chunked",
        [](hid_t p) {
          // Chunks of 2 split the four values over two chunks.
          const hsize_t c = 2;
          H5Pset_chunk(p, 1, &c);
        },
        true);
    dataset(
        "external", [&](hid_t p) { H5Pset_external(p, external.c_str(), 0, values.size() * 8); },
        false);
    // With late allocation no storage exists until the first write, which does not come, so the
    // reader has to supply 0.25 four times.
    dataset(
        "unwritten", [](hid_t p) { H5Pset_alloc_time(p, H5D_ALLOC_TIME_LATE); }, false);
    H5Sclose(space);
  }
  // Both settings have to give the same values; what differs is whether the storage refers to the
  // file.
  for (const bool mapping : {false, true}) {
    SCOPED_TRACE(mapping ? "mapping file data" : "reading file data");
    map_file_data(mapping);
    const Hdf5Contents c = read_hdf5_quantities(path, std::nullopt, false);
    // The setting is not tied to this read, so it is switched off again before the checks to keep
    // later reads unaffected.
    map_file_data(false);
    for (const char* name : {"contiguous", "compact", "chunked", "external", "unwritten"}) {
      SCOPED_TRACE(name);
      const Array& a = c.get(name).as_array();
      EXPECT_EQ(elements(c.get(name)),
                std::string(name) == "unwritten" ? "0.25, 0.25, 0.25, 0.25" : "1.5, 2.5, 3.5, 4.5");
      // A file range marks mapped storage, expected for one of the ten combinations of setting and
      // layout.
      EXPECT_EQ(a.storage()->file_range().has_value(),
                mapping && std::string(name) == "contiguous");
    }
  }
}

TEST(Hdf5Conformance, MatlabV73FilesReadWithTheGenericReader) {
  // MATLAB v7.3 files are HDF5 files behind a 512-byte header, full of references and char data.
  const auto folder = kestrion_test::shared_testdata_dir() / "matlab-v73";
  // The empty path is tested as well, because appending to it would give a relative folder that
  // might exist in the working directory.
  if (kestrion_test::shared_testdata_dir().empty() || !std::filesystem::is_directory(folder)) {
    GTEST_SKIP() << "no third-party MAT v7.3 files";
  }
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mat") continue;
    SCOPED_TRACE(entry.path().string());
    ++files;
    const Hdf5Contents c = read_hdf5_quantities(entry.path(), std::nullopt, false);
    EXPECT_GT(c.n_quantities(), 0);
    // Every dataset has to load, including kinds without a plain numeric type.
    EXPECT_EQ(c.meta.at("n_loaded"), c.meta.at("n_datasets"));
    std::ostringstream sink;
    // The text is not compared; printing just has to get through each value and attribute without
    // an exception.
    print_hdf5_quantities(c, std::nullopt, true, sink);
  }
  // A folder without any .mat file fails here instead of passing with nothing read.
  EXPECT_GT(files, 0);
}

// The library's automatic error handler is saved, checked to be null while the guard lives, and
// compared again after the block, where the guard's destructor has run.
TEST(Hdf5ErrorSilencer, RestoresThePreviousHandler) {
  H5E_auto2_t before = nullptr;
  void* data = nullptr;
  H5Eget_auto2(H5E_DEFAULT, &before, &data);
  {
    h5::ErrorSilencer quiet;
    H5E_auto2_t inside = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &inside, &data);
    // A null handler means that the library prints no error stack by itself.
    EXPECT_EQ(inside, nullptr);
  }
  H5E_auto2_t after = nullptr;
  H5Eget_auto2(H5E_DEFAULT, &after, &data);
  EXPECT_EQ(after, before);
}

}  // namespace
}  // namespace Travine
