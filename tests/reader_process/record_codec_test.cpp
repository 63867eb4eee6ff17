/*
 * Checks the codec that turns a loaded signal into a message plus a region of array bytes, and
 * back. Most tests build or read a record, encode it, copy the pieces to their offsets with
 * lay_out, decode, and compare field by field with the same_* helpers. Others damage the message,
 * the region or the source file's identity and expect RecordMessageError. Arrays mapped from a
 * file can travel as file ranges instead, which the decoding side then reads through its own
 * descriptor; FileRangeReads is tested for that at the end.
 */
#include "app/reader_process/record_codec.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>

#include "app/reader_process/file_ranges.h"
#include "support/test_support.h"
#include "travine/core/storage.h"
#include "travine/core/value.h"

namespace kestrion {
namespace {

using Travine::Array;
using Travine::Sequence;
using Travine::Shape;
using Travine::Value;
using Travine::ValueMap;

const std::filesystem::path DATA = std::filesystem::path(KESTRION_SOURCE_DIR) / "tests" / "data";

// The region as the application receives it: one owned, aligned buffer holding every piece.
struct Region {
  // Ownership is shared so that decoded arrays can keep the buffer alive after the Region is gone.
  std::shared_ptr<std::vector<std::byte>> bytes;
  ReceivedRegion view() const {
    // The buffer is passed as data, size and owner. The empty optional means no source file is
    // open, so a message that refers to file ranges is refused through this view.
    return ReceivedRegion{bytes->data(), bytes->size(), bytes, std::nullopt, nullptr};
  }
};

Region lay_out(const EncodedSignal& encoded) {
  // One extra alignment unit keeps the vector non-empty even when the message has no array bytes.
  auto bytes = std::make_shared<std::vector<std::byte>>(encoded.region_bytes + REGION_ALIGNMENT);
  for (const RegionPiece& piece : encoded.pieces) {
    // Empty pieces are skipped because memcpy requires valid pointers even when it copies zero
    // bytes.
    if (piece.nbytes != 0) std::memcpy(bytes->data() + piece.offset, piece.data, piece.nbytes);
  }
  return Region{bytes};
}

::testing::AssertionResult same_value(const Value& a, const Value& b, const std::string& where);

::testing::AssertionResult same_array(const Array& a, const Array& b, const std::string& where) {
  // Equal shapes mean equal sizes, so after this check the loop can use the same index in both
  // arrays.
  if (a.dtype() != b.dtype() || a.shape() != b.shape()) {
    return ::testing::AssertionFailure()
           << where << ": " << a.dtype().name() << " vs " << b.dtype().name();
  }
  for (std::int64_t k = 0; k < a.size(); ++k) {
    // Elements go back through same_value, so arrays of nested values are compared to any depth
    // and NaN elements match.
    if (auto r = same_value(a.value_at(k), b.value_at(k), where + "[" + std::to_string(k) + "]");
        !r)
      return r;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult same_map(const ValueMap& a, const ValueMap& b,
                                    const std::string& where) {
  // With equal keys, b.at(key) below finds every key of a.
  if (a.keys() != b.keys()) return ::testing::AssertionFailure() << where << ": keys differ";
  for (const auto& [key, v] : a) {
    if (auto r = same_value(v, b.at(key), where + "." + key); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// Structural equality with arrays compared element by element (NaN equals NaN).
::testing::AssertionResult same_value(const Value& a, const Value& b, const std::string& where) {
  // Kinds are compared before values, so an integer that came back as a real fails even if the
  // numbers agree.
  if (a.kind() != b.kind()) return ::testing::AssertionFailure() << where << ": kinds differ";
  switch (a.kind()) {
    case Value::Kind::Real:
      // NaN == NaN is false, so two NaNs are accepted here. Any other pair of reals leaves the
      // switch and is compared by == below.
      if (std::isnan(a.as_real()) && std::isnan(b.as_real())) return ::testing::AssertionSuccess();
      break;
    case Value::Kind::Array:
      return same_array(a.as_array(), b.as_array(), where);
    case Value::Kind::Sequence: {
      if (a.as_sequence().size() != b.as_sequence().size())
        return ::testing::AssertionFailure() << where << ": lengths";
      for (std::size_t i = 0; i < a.as_sequence().size(); ++i) {
        // The helpers extend `where` with a dot for map keys, brackets for array elements and
        // braces for sequence items. A failure then reads like "variables.struct.deeper{2}" and
        // points at the exact value.
        if (auto r = same_value(a.as_sequence()[i], b.as_sequence()[i],
                                where + "{" + std::to_string(i) + "}");
            !r) {
          return r;
        }
      }
      return ::testing::AssertionSuccess();
    }
    case Value::Kind::Map:
      return same_map(a.as_map(), b.as_map(), where);
    default:
      break;
  }
  if (a == b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << where << ": values differ";
}

::testing::AssertionResult same_arrays(const Travine::OrderedMap<Array>& a,
                                       const Travine::OrderedMap<Array>& b,
                                       const std::string& where) {
  if (a.keys() != b.keys()) return ::testing::AssertionFailure() << where << ": names differ";
  for (const auto& [name, array] : a) {
    if (auto r = same_array(array, b.at(name), where + "." + name); !r) return r;
  }
  return ::testing::AssertionSuccess();
}

// Every field of the two records, whatever their kind.
::testing::AssertionResult same_record(const SignalRecord& a, const SignalRecord& b) {
  // Records of different kinds must stop here, because std::get<R>(b) below would throw for them.
  if (a.index() != b.index()) return ::testing::AssertionFailure() << "record kinds differ";
  return std::visit(
      [&](const auto& x) -> ::testing::AssertionResult {
        using R = std::decay_t<decltype(x)>;
        const R& y = std::get<R>(b);
        if (x.path != y.path) return ::testing::AssertionFailure() << "paths differ";
        // The branches use members that only some record types have, so if constexpr is needed to
        // discard the others at compile time. The final else is the MAT record; a new record type
        // would land there too.
        if constexpr (std::is_same_v<R, Travine::RawSignalFile>) {
          if (x.fs != y.fs || x.dtype_name != y.dtype_name)
            return ::testing::AssertionFailure() << "raw fields";
          if (auto r = same_array(x.signal, y.signal, "signal"); !r) return r;
        } else if constexpr (std::is_same_v<R, Travine::ParquetDataFile>) {
          if (x.variable_names != y.variable_names) return ::testing::AssertionFailure() << "names";
          if (auto r = same_arrays(x.variables, y.variables, "variables"); !r) return r;
        } else if constexpr (std::is_same_v<R, Travine::CsvDataFile>) {
          if (x.variable_names != y.variable_names || x.header != y.header ||
              x.has_header != y.has_header || x.comments != y.comments ||
              x.delimiter != y.delimiter) {
            return ::testing::AssertionFailure() << "CSV fields";
          }
          if (auto r = same_arrays(x.variables, y.variables, "variables"); !r) return r;
        } else if constexpr (std::is_same_v<R, Travine::Hdf5Contents>) {
          if (x.groups != y.groups || x.attributes.keys() != y.attributes.keys()) {
            return ::testing::AssertionFailure() << "HDF5 fields";
          }
          // Attributes form a map per object path. The paths were compared above, so at(path)
          // finds each one.
          for (const auto& [path, attrs] : x.attributes) {
            if (auto r = same_map(attrs, y.attributes.at(path), "attributes " + path); !r) return r;
          }
          if (auto r = same_map(x.quantities, y.quantities, "quantities"); !r) return r;
        } else {
          if (x.format != y.format) return ::testing::AssertionFailure() << "MAT format";
          if (auto r = same_map(x.variables, y.variables, "variables"); !r) return r;
        }
        return same_map(x.meta, y.meta, "meta");
      },
      a);
}

// Every kind of value, nested, with views that share storage.
ValueMap every_value_kind() {
  // This array is stored again below as a column, as a transpose and inside a cell, so the encoder
  // meets one storage through several views. Its NaN exercises the special case in same_value.
  const Array matrix = Array::from_vector(std::vector<double>{1, 2, 3, 4, 5, NAN}, Shape{2, 3});
  ValueMap nested{{"deeper", Value(Sequence{Value(1), Value("x"), Value(Travine::Absent{})})}};
  ValueMap m;
  m.insert_or_assign("absent", Value());
  m.insert_or_assign("bool", true);
  m.insert_or_assign("int", std::int64_t{-1234567890123});
  // 18e18 is above the largest signed 64-bit value, about 9.22e18, so a path through a signed
  // integer would change it.
  m.insert_or_assign("uint", std::uint64_t{18'000'000'000'000'000'000u});
  m.insert_or_assign("real", -0.25);
  m.insert_or_assign("complex", std::complex<double>(1.5, -2));
  m.insert_or_assign("text", "Grüße\n\t\"quoted\"");
  // The length 3 is given explicitly because the first byte is a NUL, at which a plain C string
  // would end.
  m.insert_or_assign("bytes", Travine::Bytes{std::string("\0\x01\xff", 3)});
  // The count is far beyond 2^53, where a double no longer holds every integer, so the last digits
  // show whether it travelled as an integer.
  m.insert_or_assign("time", Travine::Timestamp{1'700'000'000'123'456'789, "UTC"});
  m.insert_or_assign("other", Travine::OtherValue{"function_handle", "@(x) x + 1"});
  m.insert_or_assign("matrix", matrix);
  m.insert_or_assign("column", matrix.take(1, 2));
  m.insert_or_assign("transposed", matrix.transpose());
  m.insert_or_assign("texts", Array::from_texts({"a", "bcd", ""}));
  m.insert_or_assign("flags", Array::from_bool_bytes({1, 0, 1}, Shape{3}));
  // There are no bytes to send for this array, but its 0 by 4 shape and its type must still
  // arrive.
  m.insert_or_assign("empty", Array::from_vector(std::vector<float>{}, Shape{0, 4}));
  m.insert_or_assign("cell", Array::from_values({Value(nested), Value(matrix), Value("c")}));
  m.insert_or_assign("struct", nested);
  return m;
}

// Since it carries every value kind, this record also feeds the truncation and garbling tests,
// which thereby reach the decoder's branch for each kind.
Travine::MatFile mat_record() {
  Travine::MatFile mat;
  mat.path = "/data/run.mat";
  mat.format = "classic";
  mat.variables = every_value_kind();
  mat.meta.insert_or_assign("header", "MATLAB 5.0 MAT-file");
  return mat;
}

Travine::ParquetDataFile parquet_record() {
  Travine::ParquetDataFile table;
  table.path = "/data/table.parquet";
  table.variables.insert_or_assign("x", Array::from_vector(std::vector<std::int32_t>{1, 2, 3}));
  // The cells hold a list, a missing value and a map, so a table column has to carry nested values
  // as well as plain numbers.
  table.variables.insert_or_assign("cells",
                                   Array::from_values({Value(Sequence{Value(1), Value(2)}), Value(),
                                                       Value(ValueMap{{"k", Value("v")}})}));
  table.variables.insert_or_assign("when",
                                   Array::from_vector(std::vector<Travine::Datetime64>{
                                       {0}, {Travine::Datetime64::NAT}, {86'400'000'000'000}}));
  // The names are taken from the map, so this line has to follow the last insertion.
  table.variable_names = table.variables.keys();
  table.meta.insert_or_assign("key_value_metadata", ValueMap{{"origin", Value("test")}});
  return table;
}

LoadedSignal loaded(SignalRecord record, const std::string& format) {
  // The path and the summary are read before the record is moved into the result; after the move
  // it may no longer hold them.
  const std::filesystem::path path = std::visit([](const auto& r) { return r.path; }, record);
  std::string summary = summarize_loaded(record);
  return LoadedSignal{path, format, std::move(record), std::move(summary)};
}

TransferredSignal round_trip(const TransferredSignal& in) {
  const EncodedSignal encoded = encode_signal(in, 64);
  // This Region ends with the function. The returned arrays stay valid because they hold its
  // buffer through the owner in the view.
  const Region region = lay_out(encoded);
  return decode_signal(encoded.message, region.view());
}

void expect_round_trip(const TransferredSignal& in) {
  const TransferredSignal out = round_trip(in);
  EXPECT_EQ(out.signal.path, in.signal.path);
  EXPECT_EQ(out.signal.format, in.signal.format);
  EXPECT_EQ(out.signal.summary, in.signal.summary);
  // The summary alone could hide differences, so the records are compared too. The summary is then
  // computed again from the decoded record, since the transferred text would match even if the
  // data did not.
  EXPECT_TRUE(same_record(in.signal.data, out.signal.data));
  // The decoded record prints the same summary as the one read.
  EXPECT_EQ(summarize_loaded(out.signal.data), in.signal.summary);
  // This is an ASSERT because both optionals are dereferenced below.
  ASSERT_EQ(out.vectors.has_value(), in.vectors.has_value());
  if (in.vectors) {
    EXPECT_TRUE(same_arrays(*in.vectors, *out.vectors, "vectors"));
  }
}

// A file read as the reader process reads it, with the registry entry its reader left.
TransferredSignal read_as_reader(const std::filesystem::path& path,
                                 std::optional<double> fs = std::nullopt) {
  TransferredSignal out{read_signal_file(path, fs, "int16", true), std::nullopt};
  // The entry is copied out before clear_signal_cache runs, so the pointer from find() is not used
  // afterwards and the next read starts without this one's cached result.
  if (const Travine::VectorMap* v = Travine::DATA_VECTORS.find(_store_key(path))) out.vectors = *v;
  clear_signal_cache();
  return out;
}

TEST(RecordCodec, BuiltRecordsOfEveryKindRoundTrip) {
  Travine::RawSignalFile raw;
  raw.path = "/data/a.sig";
  raw.signal = Array::from_vector(std::vector<std::int16_t>{1, -2, 32767});
  raw.fs = 100;
  raw.dtype_name = "int16";
  raw.meta.insert_or_assign("fs", 100.0);
  Travine::Hdf5Contents h5;
  h5.path = "/data/b.h5";
  h5.quantities = every_value_kind();
  h5.attributes.insert_or_assign("", ValueMap{{"title", Value("root")}});
  h5.attributes.insert_or_assign("matrix", ValueMap{{"units", Value("V")}, {"scale", Value(2.0)}});
  h5.groups = {"g", "g/h"};
  h5.meta.insert_or_assign("n_groups", std::int64_t{2});

  // CSV records make their round trip in the next test, from a file on disk.
  const std::vector<std::pair<SignalRecord, std::string>> cases = {
      {raw, "sig"}, {parquet_record(), "parquet"}, {h5, "hdf5"}, {mat_record(), "mat"}};
  for (const auto& [record, format] : cases) {
    SCOPED_TRACE(format);
    expect_round_trip(TransferredSignal{loaded(record, format), std::nullopt});
  }
}

TEST(RecordCodec, FilesReadFromDiskRoundTripWithTheirRegistryEntry) {
  kestrion_test::TempDir tmp;
  // The table has a comment line, a header, a time column, a missing number in its second row and
  // a missing label in its third, so gaps of both types must survive.
  kestrion_test::write_file(
      tmp / "run.csv",
      "# comment\ntime,x,label\n2024-01-01 00:00:00,1.5,a\n2024-01-01 00:00:01,,b\n"
      "2024-01-01 00:00:02,3,\n");
  // Six bytes make three little-endian int16 samples: 1, 2 and -1. The explicit length is needed
  // because the data contains NUL bytes.
  kestrion_test::write_file(tmp / "a.sig", std::string("\x01\x00\x02\x00\xff\xff", 6));
  const std::vector<std::pair<std::filesystem::path, std::optional<double>>> files = {
      {tmp / "run.csv", std::nullopt},
      {tmp / "a.sig", 50.0},
      {DATA / "hdf5" / "types.h5", std::nullopt},
      {DATA / "hdf5" / "structure.h5", std::nullopt},
      {DATA / "hdf5" / "table.h5", std::nullopt},
      {DATA / "mat_v73_small.mat", std::nullopt}};
  for (const auto& [path, fs] : files) {
    SCOPED_TRACE(path.string());
    const TransferredSignal in = read_as_reader(path, fs);
    // Without a registry entry the comparison of vectors would be skipped and the test would pass
    // without checking them.
    ASSERT_TRUE(in.vectors.has_value());
    expect_round_trip(in);
  }
}

TEST(RecordCodec, ArraysAreViewsOfTheRegionWithEachStorageOnce) {
  Travine::CsvDataFile csv;
  csv.path = "/data/c.csv";
  // Both columns are views of one storage of 1000 doubles. The record and the registry entry refer
  // to it four times in all, yet it must be sent once, as 1000 * 8 = 8000 bytes.
  const Array matrix = Array::from_vector(std::vector<double>(1000, 1.0), Shape{500, 2});
  csv.variables.insert_or_assign("a", matrix.take(1, 0));
  csv.variables.insert_or_assign("b", matrix.take(1, 1));
  csv.variable_names = {"a", "b"};
  TransferredSignal in{loaded(csv, "csv"), csv.variables};

  const EncodedSignal encoded = encode_signal(in, 64);
  ASSERT_EQ(encoded.pieces.size(), 1u);
  EXPECT_EQ(encoded.pieces[0].offset % REGION_ALIGNMENT, 0u);
  EXPECT_EQ(encoded.pieces[0].nbytes, 8000u);

  // A weak pointer watches the buffer without keeping it alive, so it tells when the last owner
  // has let go.
  std::weak_ptr<std::vector<std::byte>> alive;
  Array kept;
  {
    const Region region = lay_out(encoded);
    alive = region.bytes;
    const TransferredSignal out = decode_signal(encoded.message, region.view());
    const auto& vars = std::get<Travine::CsvDataFile>(out.signal.data).variables;
    EXPECT_TRUE(vars.at("a").shares_storage_with(vars.at("b")));
    EXPECT_TRUE(vars.at("a").shares_storage_with(out.vectors->at("b")));
    // The array's storage starts at the piece's own address in the region, which proves that
    // decoding made no copy.
    EXPECT_EQ(vars.at("a").storage()->data(), region.bytes->data() + encoded.pieces[0].offset);
    // When the scope ends, the Region and the decoded record are destroyed and `kept` is the one
    // remaining user of the buffer.
    kept = vars.at("b");
  }
  // The region lives as long as an array needs it, and no longer.
  EXPECT_FALSE(alive.expired());
  EXPECT_EQ(kept.real_at(499), 1.0);
  kept = Array();
  EXPECT_TRUE(alive.expired());
}

TEST(RecordCodec, EveryTruncatedMessageIsATypedError) {
  const TransferredSignal in{loaded(mat_record(), "mat"), std::nullopt};
  const EncodedSignal encoded = encode_signal(in, 64);
  const Region region = lay_out(encoded);
  // Every proper prefix is tried, from the empty message to one byte short, so each read in the
  // decoder meets the end of its input at some point. The region is complete throughout, which
  // leaves the message as the only cause.
  for (std::size_t n = 0; n < encoded.message.size(); ++n) {
    EXPECT_THROW(decode_signal(std::string_view(encoded.message).substr(0, n), region.view()),
                 RecordMessageError)
        << "length " << n;
  }
  // A trailing byte is refused as well: the decoder must use up the message exactly.
  EXPECT_THROW(decode_signal(encoded.message + "x", region.view()), RecordMessageError);
}

TEST(RecordCodec, GarbledMessagesDecodeOrFailTyped) {
  const TransferredSignal in{loaded(mat_record(), "mat"), std::nullopt};
  const EncodedSignal encoded = encode_signal(in, 64);
  const Region region = lay_out(encoded);
  int failures = 0;
  for (std::size_t i = 0; i < encoded.message.size(); ++i) {
    // The masks flip the lowest bit, the highest bit and all bits of one byte at a time.
    for (unsigned char flip : {0x01, 0x80, 0xff}) {
      std::string garbled = encoded.message;
      garbled[i] = static_cast<char>(garbled[i] ^ flip);
      try {
        (void)decode_signal(garbled, region.view());
      } catch (const RecordMessageError&) {
        // A changed byte may still decode, for instance inside a text, so success is accepted. Any
        // exception of another type escapes this handler and fails the test.
        ++failures;
      }
    }
  }
  EXPECT_GT(failures, 0);
}

TEST(RecordCodec, ArraysOutsideTheRegionAreRefused) {
  const TransferredSignal in{loaded(parquet_record(), "parquet"), std::nullopt};
  const EncodedSignal encoded = encode_signal(in, 64);
  const Region region = lay_out(encoded);
  // Only the stated size shrinks by one byte; the buffer behind it stays whole. The refusal must
  // therefore come from the bounds check and not from a bad memory access.
  ReceivedRegion short_region = region.view();
  short_region.nbytes = encoded.region_bytes - 1;
  EXPECT_THROW(decode_signal(encoded.message, short_region), RecordMessageError);
}

// Hand-made messages: the header of a MAT record followed by `tail`.
std::string mat_message(const std::function<void(WireWriter&)>& tail) {
  // The fields have to be written in the order the decoder reads them. The path appears twice:
  // first for the loaded signal, with its format and summary, then for the MAT record, with its
  // own format. `tail` starts where the number of variables is expected.
  WireWriter w;
  for (char c : std::string("KREC")) w.u8(static_cast<std::uint8_t>(c));
  w.u8(2);
  w.text("/p.mat");
  w.text("mat");
  w.text("summary\n");
  w.u8(4);
  w.text("/p.mat");
  w.text("classic");
  tail(w);
  return w.take();
}

// What a well-formed MAT message holds after its variables: no meta entries, no registry entry.
void end_of_mat_message(WireWriter& w) {
  w.varint(0);
  w.u8(0);
}

TEST(RecordCodec, HostileCountsShapesAndNestingAreRefused) {
  std::vector<std::byte> bytes(256);
  // The region has no owner here; `bytes` lives until the end of the test and so outlasts every
  // decode.
  const ReceivedRegion region{bytes.data(), bytes.size(), nullptr, std::nullopt, nullptr};
  // One float64 array "a" over a new storage of `nbytes` at offset 64, then the rest of a
  // well-formed message, so that only the check a case is named for can refuse it.
  const auto one_array = [](std::uint64_t dim, std::int64_t stride, std::uint64_t nbytes) {
    // The arguments are captured by value because the returned function runs after one_array has
    // returned.
    return [=](WireWriter& w) {
      w.varint(1);
      w.text("a");
      w.u8(static_cast<std::uint8_t>(Value::Kind::Array));
      w.u8(static_cast<std::uint8_t>(Travine::DTypeKind::Float64));
      w.varint(0);
      w.varint(1);
      w.varint(dim);
      // Strides are signed and count elements, not bytes: the accepted case at the end uses stride
      // 1 for three float64 values in 24 bytes.
      w.svarint(stride);
      w.svarint(0);
      w.varint(0);  // a new storage
      w.u8(0);      // of bytes
      w.varint(64);
      w.varint(nbytes);
      end_of_mat_message(w);
    };
  };
  // A float64 takes 8 bytes, so three elements need 24 and do not fit in 16. With stride -1 the
  // second element would sit before the storage. With stride INT64_MAX a byte offset computed as
  // stride * 8 would overflow 64 bits, so the check must not rely on that product. The last array
  // case claims 64 + 1024 bytes of a 256-byte region.
  const struct {
    std::string what;
    std::function<void(WireWriter&)> tail;
    std::string error;  // the check that refuses it
  } cases[] = {
      {"a count beyond the message",
       [](WireWriter& w) {
         // 2^60 is the 1152921504606846976 of the expected error. The count has to be held against
         // the message's length before it is used to reserve memory or to loop.
         w.varint(std::uint64_t{1} << 60);
         end_of_mat_message(w);
       },
       "count 1152921504606846976 beyond the message"},
      {"more elements than the storage holds", one_array(3, 1, 16),
       "array view outside its storage"},
      {"a negative stride reaching before the storage", one_array(3, -1, 64),
       "array view outside its storage"},
      {"a huge stride", one_array(2, INT64_MAX, 64), "array view outside its storage"},
      {"bytes beyond the region", one_array(1, 1, 1024), "array bytes outside the region"},
      {"nesting deeper than the stack allows",
       [](WireWriter& w) {
         constexpr int LEVELS = 100000;
         w.varint(1);
         w.text("deep");
         // Each level is a sequence of one item, so a few bytes per level describe 100000 nested
         // values. A decoder that recursed without a limit could exhaust its stack here, which no
         // exception handler would catch.
         for (int i = 0; i < LEVELS; ++i) {
           w.u8(static_cast<std::uint8_t>(Value::Kind::Sequence));
           w.varint(1);
         }
         w.u8(static_cast<std::uint8_t>(Value::Kind::Absent));
         end_of_mat_message(w);
       },
       "values nested too deeply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The exception is caught by hand because its text matters: with EXPECT_THROW a case would
    // also pass when a different check refused it.
    try {
      (void)decode_signal(mat_message(c.tail), region);
      ADD_FAILURE() << "decoded";
    } catch (const RecordMessageError& e) {
      EXPECT_EQ(std::string(e.what()), "malformed reader reply: " + c.error);
    }
  }
  // The same array within bounds decodes.
  EXPECT_NO_THROW(decode_signal(mat_message(one_array(3, 1, 24)), region));
}

// ---- Arrays mapped from the file being read -----------------------------------------------

SourceFileId id_of(const std::filesystem::path& path) {
  // Device and inode numbers identify a file independently of its path, so a file replaced under
  // the same name is told apart.
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return SourceFileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The file opened as the application opens it, closed with the test.
struct OpenedFile {
  explicit OpenedFile(const std::filesystem::path& path)
      : fd(open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
    struct stat st {};
    EXPECT_EQ(fstat(fd, &st), 0);
    // `source` carries the descriptor's number while this object closes it, so an OpenedFile must
    // outlive each decode that uses its source.
    source = OpenedSourceFile{fd, id_of(path), static_cast<std::uint64_t>(st.st_size)};
  }
  ~OpenedFile() { close(fd); }
  int fd;
  OpenedSourceFile source;
};

std::size_t count_file_ranges(const SignalRecord& record) {
  // Storages are collected by address, so several views of one mapped storage count once.
  std::set<const Travine::Storage*> ranges;
  // A std::function is used because the visitor has to call itself for the items of maps and
  // sequences.
  std::function<void(const Value&)> visit = [&](const Value& v) {
    if (v.is_array()) {
      if (v.as_array().storage()->file_range()) ranges.insert(v.as_array().storage().get());
    } else if (v.is_map()) {
      for (const auto& [key, item] : v.as_map()) visit(item);
    } else if (v.is_sequence()) {
      for (const Value& item : v.as_sequence()) visit(item);
    }
  };
  std::visit(
      [&](const auto& r) {
        // The record kinds are told apart by the member that holds their data: `signal` for raw
        // files, `quantities` for HDF5 and `variables` for the others.
        if constexpr (requires { r.signal; }) {
          visit(r.signal);
        } else if constexpr (requires { r.quantities; }) {
          for (const auto& [name, v] : r.quantities) visit(v);
        } else if constexpr (requires { r.variables; }) {
          for (const auto& [name, v] : r.variables) visit(v);
        }
      },
      record);
  return ranges.size();
}

// Datasets that lie in the file as they read (native byte order, also behind a MAT file's 512-byte
// user block) and raw samples are mapped by the reader, travel as ranges and are read from the file
// by the receiving side; the others (big-endian, booleans, texts) travel as bytes. Either way the
// record equals the one read in-process.
TEST(RecordCodec, MappedDatasetsTravelAsFileRangesAndReadBackIdentical) {
  kestrion_test::TempDir tmp;
  std::string samples;
  // Each sample is written low byte first: 300 = 1 * 256 + 44 becomes the bytes 44 and 1.
  for (int i = 0; i < 3000; ++i)
    samples += std::string{static_cast<char>(i), static_cast<char>(i >> 8)};
  kestrion_test::write_file(tmp / "run.sig", samples);
  const std::vector<std::pair<std::filesystem::path, std::optional<double>>> files = {
      {DATA / "hdf5" / "types.h5", std::nullopt}, {DATA / "hdf5" / "structure.h5", std::nullopt},
      {DATA / "hdf5" / "table.h5", std::nullopt}, {DATA / "hdf5" / "other_layout.h5", std::nullopt},
      {DATA / "mat_v73_small.mat", std::nullopt}, {tmp / "run.sig", 50.0}};
  for (const auto& [path, fs] : files) {
    SCOPED_TRACE(path.string());
    // The reference is read while mapping is off. The switch is global, so it is turned on just
    // for the second read and off again before anything else is read.
    const TransferredSignal expected = read_as_reader(path, fs);
    Travine::map_file_data(true);
    const TransferredSignal mapped = read_as_reader(path, fs);
    Travine::map_file_data(false);
    const std::size_t ranges = count_file_ranges(mapped.signal.data);
    // If nothing had been mapped, the checks below would pass without testing file ranges at all.
    EXPECT_GT(ranges, 0u);

    // Passing the file's identity is what allows the encoder to send ranges. The round trip at the
    // end of the loop omits it, and the same mapped arrays then travel as bytes.
    const EncodedSignal encoded = encode_signal(mapped, 64, id_of(path));
    const Region region = lay_out(encoded);
    const OpenedFile file(path);
    ReceivedRegion received = region.view();
    received.source = file.source;
    const TransferredSignal out = decode_signal(encoded.message, received);
    EXPECT_TRUE(same_record(expected.signal.data, out.signal.data));
    EXPECT_EQ(out.signal.summary, expected.signal.summary);
    // What was read is the application's own memory, not a mapping of the file.
    EXPECT_EQ(count_file_ranges(out.signal.data), 0u);

    // Without the file, in another file, or past the end of a file now shorter: refused.
    EXPECT_THROW(decode_signal(encoded.message, region.view()), RecordMessageError);
    ReceivedRegion replaced = received;
    // The descriptor still refers to the right file; only the stated identity differs, and that
    // must be enough to refuse the message.
    replaced.source->id.inode += 1;
    EXPECT_THROW(decode_signal(encoded.message, replaced), RecordMessageError);
    ReceivedRegion shorter = received;
    // The file on disk is untouched. The stated size of 100 bytes makes the ranges end beyond it,
    // so they are refused by comparison with that size.
    shorter.source->size = 100;
    EXPECT_THROW(decode_signal(encoded.message, shorter), RecordMessageError);
    // Sent without naming the source file, the same arrays travel as bytes.
    const TransferredSignal as_bytes = round_trip(mapped);
    EXPECT_TRUE(same_record(expected.signal.data, as_bytes.signal.data));
  }
}

// Ranges are cut into pieces read on several threads: every byte lands where it belongs, whatever
// the piece boundaries; a range asked for again is read once; a file that ends early is an error.
TEST(FileRangeReads, LargeRangesReadInPiecesLandInPlace) {
  kestrion_test::TempDir tmp;
  // 40 MiB plus 12345 is 41955385 bytes, an odd number, so pieces of any even size leave a shorter
  // one at the end.
  const std::size_t total = (std::size_t{40} << 20) + 12345;
  std::string bytes(total, '\0');
  // The pattern varies with the position in the file, so a piece that lands in the wrong place
  // shows up in the memcmp.
  for (std::size_t i = 0; i < total; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
  kestrion_test::write_file(tmp / "big.bin", bytes);
  const OpenedFile file(tmp / "big.bin");
  // With 0 background threads there is no helper to do the reading, and the data must still be
  // complete when finish() returns.
  for (const unsigned background_threads : {0u, 1u, 3u}) {
    SCOPED_TRACE(background_threads);
    FileRangeReads reads(file.fd, background_threads);
    // An unaligned range crossing several piece boundaries, and a short tail.
    const auto first = reads.start(7, total - 1000 - 7);
    // This range begins where the first one ends: 7 + (total - 1007) = total - 1000.
    const auto tail = reads.start(total - 1000, 1000);
    // Asking for the same range again returns the same storage pointer, not a second buffer.
    EXPECT_EQ(reads.start(7, total - 1000 - 7), first);
    // The storages are handed out by start() before their bytes are known to be there, so their
    // contents may be read only after finish().
    reads.finish();
    EXPECT_EQ(std::memcmp(first->data(), bytes.data() + 7, first->nbytes()), 0);
    EXPECT_EQ(std::memcmp(tail->data(), bytes.data() + total - 1000, tail->nbytes()), 0);
  }
  FileRangeReads past(file.fd, 1);
  // The range runs 1000 bytes past the end of the file. start() accepts it, and the error surfaces
  // in finish(), so callers must not treat a returned storage as proof that the read worked.
  past.start(total - 1000, 2000);
  EXPECT_THROW(past.finish(), RecordMessageError);
}

}  // namespace
}  // namespace kestrion
