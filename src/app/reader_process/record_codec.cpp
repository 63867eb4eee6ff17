/*
 * Turns a signal into a message and a list of byte pieces, and turns the two back into a signal.
 * Encoder walks the record depth first and Decoder reads the same fields in the same order, so a
 * change to one side needs its match on the other. A storage is numbered when first met and later
 * arrays name it by that number, which keeps sharing between arrays intact. Plain array bytes stay
 * out of the message: they go as pieces of the region or as a range of the source file. The
 * decoder reports malformed input as RecordMessageError.
 */
#include "app/reader_process/record_codec.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "app/reader_process/file_ranges.h"

namespace kestrion {

namespace {

using Travine::Array;
using Travine::DType;
using Travine::DTypeKind;
using Travine::OrderedMap;
using Travine::Storage;
using Travine::Value;
using Travine::ValueMap;

constexpr std::string_view MESSAGE_MAGIC = "KREC";
// The decoder refuses any other number, so a change to the order or form of the fields needs a new
// one; otherwise an old message would be misread instead of refused.
constexpr std::uint8_t MESSAGE_VERSION = 2;

// These values are part of the message. storage_ref takes FileRange as the highest valid tag, so a
// tag added after it must also move that check.
enum class StorageTag : std::uint8_t { Bytes = 0, Objects = 1, FileRange = 2 };

constexpr std::size_t MAX_NDIM = 64;
constexpr std::uint64_t MAX_TEXT_WIDTH = std::uint64_t{1} << 24;
// Leaves room in int64 for the element count, which array() multiplies up one dimension at a time.
constexpr std::int64_t MAX_ELEMENTS = std::int64_t{1} << 62;
// Deep enough for any nesting of structs and cells a file holds; shallow enough for the stack.
constexpr int MAX_DEPTH = 512;

// Rounds up to the next multiple: with an alignment of 64, 65 becomes 128 and 64 stays 64.
std::size_t align_up(std::size_t n) {
  return (n + REGION_ALIGNMENT - 1) / REGION_ALIGNMENT * REGION_ALIGNMENT;
}

// Used once: signal() fills the message and the pieces, then finish() moves both out. Pieces and
// index hold plain pointers into the signal's storages, so the signal must stay alive and
// unchanged until the caller has written the pieces.
class Encoder {
 public:
  Encoder(std::size_t region_start, std::optional<SourceFileId> source)
      : region_end_(align_up(region_start)), source_(source) {}

  void signal(const TransferredSignal& t) {
    for (char c : MESSAGE_MAGIC) w_.u8(static_cast<std::uint8_t>(c));
    w_.u8(MESSAGE_VERSION);
    w_.text(t.signal.path.string());
    w_.text(t.signal.format);
    w_.text(t.signal.summary);
    // The position of the record's type in the variant is its kind on the wire. Decoder::record
    // switches on the same numbers, 0 to 4, so reordering the variant's types changes the format.
    w_.u8(static_cast<std::uint8_t>(t.signal.data.index()));
    std::visit([this](const auto& record) { this->record(record); }, t.signal.data);
    w_.u8(t.vectors ? 1 : 0);
    if (t.vectors) arrays(*t.vectors);
  }

  EncodedSignal finish() && {
    // Offsets only grow, so the last piece ends the region. Without pieces the end is 0, not
    // region_start, and the caller has to allow for that.
    const std::size_t end = pieces_.empty() ? 0 : pieces_.back().offset + pieces_.back().nbytes;
    return EncodedSignal{w_.take(), std::move(pieces_), end};
  }

 private:
  void record(const Travine::RawSignalFile& r) {
    w_.text(r.path.string());
    array(r.signal);
    w_.f64(r.fs);
    w_.text(r.dtype_name);
    map(r.meta);
  }
  void record(const Travine::ParquetDataFile& r) {
    w_.text(r.path.string());
    arrays(r.variables);
    texts(r.variable_names);
    map(r.meta);
  }
  void record(const Travine::CsvDataFile& r) {
    w_.text(r.path.string());
    arrays(r.variables);
    texts(r.variable_names);
    // An optional field goes as a presence byte and then, if set, its content. This byte says
    // whether header names follow; has_header is a separate field of the record.
    w_.u8(r.header ? 1 : 0);
    if (r.header) texts(*r.header);
    w_.u8(r.has_header ? 1 : 0);
    texts(r.comments);
    w_.text(r.delimiter);
    map(r.meta);
  }
  void record(const Travine::Hdf5Contents& r) {
    w_.text(r.path.string());
    map(r.quantities);
    w_.varint(r.attributes.size());
    for (const auto& [path, attrs] : r.attributes) {
      w_.text(path);
      map(attrs);
    }
    texts(r.groups);
    map(r.meta);
  }
  void record(const Travine::MatFile& r) {
    w_.text(r.path.string());
    w_.text(r.format);
    map(r.variables);
    map(r.meta);
  }

  void texts(const std::vector<std::string>& items) {
    w_.varint(items.size());
    for (const auto& s : items) w_.text(s);
  }
  void arrays(const OrderedMap<Array>& items) {
    w_.varint(items.size());
    for (const auto& [name, a] : items) {
      w_.text(name);
      array(a);
    }
  }
  void map(const ValueMap& items) {
    w_.varint(items.size());
    for (const auto& [name, v] : items) {
      w_.text(name);
      value(v);
    }
  }

  // The kind goes first because it decides how the decoder reads what follows. Sequences and maps
  // come back here for their items, and arrays of objects do so through storage().
  void value(const Value& v) {
    w_.u8(static_cast<std::uint8_t>(v.kind()));
    switch (v.kind()) {
      case Value::Kind::Absent:
        break;
      case Value::Kind::Bool:
        w_.u8(v.as_bool() ? 1 : 0);
        break;
      case Value::Kind::Int:
        w_.svarint(v.as_int());
        break;
      case Value::Kind::UInt:
        w_.varint(v.as_uint());
        break;
      case Value::Kind::Real:
        w_.f64(v.as_real());
        break;
      case Value::Kind::Complex:
        w_.f64(v.as_complex().real());
        w_.f64(v.as_complex().imag());
        break;
      case Value::Kind::Text:
        w_.text(v.as_text());
        break;
      case Value::Kind::Bytes:
        w_.text(v.as_bytes().data);
        break;
      case Value::Kind::Timestamp:
        w_.svarint(v.as_timestamp().ns);
        w_.text(v.as_timestamp().zone);
        break;
      case Value::Kind::Array:
        array(v.as_array());
        break;
      case Value::Kind::Sequence:
        w_.varint(v.as_sequence().size());
        for (const Value& item : v.as_sequence()) value(item);
        break;
      case Value::Kind::Map:
        map(v.as_map());
        break;
      case Value::Kind::Other:
        w_.text(v.as_other().type_name);
        w_.text(v.as_other().text);
        break;
    }
  }

  // One dimension count serves both the shape and the strides. Strides are signed, since a view
  // may run backwards, and like the offset they count elements, not bytes: check_span compares
  // them with the storage's size in elements.
  void array(const Array& a) {
    w_.u8(static_cast<std::uint8_t>(a.dtype().kind()));
    w_.varint(a.dtype().width());
    w_.varint(a.shape().size());
    for (std::int64_t n : a.shape()) w_.varint(static_cast<std::uint64_t>(n));
    for (std::int64_t s : a.strides()) w_.svarint(s);
    w_.svarint(a.offset());
    storage(a.storage(), a.dtype().is_object());
  }

  // A storage met before is referred to by its index; a new one is defined where it is first met.
  void storage(const std::shared_ptr<Storage>& s, bool objects) {
    // The key is the storage's address, so two arrays over the same storage, such as a matrix and
    // one of its columns, send the bytes once and share them again after decoding.
    if (auto it = index_.find(s.get()); it != index_.end()) {
      w_.varint(it->second);
      return;
    }
    w_.varint(index_.size());
    // Numbered before its contents are written, because an object storage may hold arrays with
    // storages of their own: if the outer one is 0, the first new one inside is 1. The decoder
    // registers storages in the same order.
    index_.emplace(s.get(), index_.size());
    if (objects) {
      w_.u8(static_cast<std::uint8_t>(StorageTag::Objects));
      // Elements are Value objects that mean nothing as raw bytes in another process, so they are
      // encoded one by one.
      const std::size_t count = s->nbytes() / sizeof(Value);
      const auto* values = reinterpret_cast<const Value*>(s->data());
      w_.varint(count);
      for (std::size_t i = 0; i < count; ++i) value(values[i]);
      return;
    }
    // A range can stand in for the bytes only if it lies in the requested file, the one the
    // application has open. Storage mapped from another file, or any storage when no source is
    // given, goes as bytes.
    if (const auto& range = s->file_range();
        range && source_ && source_->is(range->device, range->inode)) {
      w_.u8(static_cast<std::uint8_t>(StorageTag::FileRange));
      w_.varint(range->device);
      w_.varint(range->inode);
      w_.varint(range->offset);
      w_.varint(s->nbytes());
      return;
    }
    w_.u8(static_cast<std::uint8_t>(StorageTag::Bytes));
    // Aligning leaves gaps between pieces: with an alignment of 64, a first storage of 100 bytes
    // at 64 ends at 164 and the next starts at 192.
    const std::size_t offset = align_up(region_end_);
    w_.varint(offset);
    w_.varint(s->nbytes());
    // Records where the bytes are without copying them; write_signal_reply reads them from the
    // storage later.
    pieces_.push_back(RegionPiece{offset, s->data(), s->nbytes()});
    region_end_ = offset + s->nbytes();
  }

  WireWriter w_;
  std::unordered_map<const Storage*, std::size_t> index_;
  std::vector<RegionPiece> pieces_;
  std::size_t region_end_;
  std::optional<SourceFileId> source_;
};

// Reads the message strictly from front to back, so the order of the calls on r_ is the format
// itself. The region is kept by reference and must outlive the decoder.
class Decoder {
 public:
  Decoder(std::string_view message, const ReceivedRegion& region) : r_(message), region_(region) {}

  // The reads of the source file's ranges the decoded arrays wait for; none when there are none.
  FileRangeReads* file_range_reads() const noexcept { return reads_; }

  TransferredSignal signal() {
    for (char c : MESSAGE_MAGIC) {
      if (r_.u8() != static_cast<std::uint8_t>(c)) throw RecordMessageError("not a record message");
    }
    if (r_.u8() != MESSAGE_VERSION) throw RecordMessageError("unknown message version");
    TransferredSignal out;
    out.signal.path = r_.text();
    out.signal.format = r_.text();
    out.signal.summary = r_.text();
    out.signal.data = record(r_.u8());
    if (flag()) out.vectors = arrays();
    // Leftover bytes mean that the two sides disagree about the layout, even if all fields read so
    // far looked valid.
    if (!r_.at_end()) throw RecordMessageError("bytes after the record");
    return out;
  }

 private:
  // Entered by every recursive step, so that nesting in a hostile message cannot exhaust the stack.
  struct DepthGuard {
    // Levels count calls, not containers: a map within a map takes one level in value() and one in
    // map(), so 512 levels allow 256 nested maps. When this throws, the destructor does not run
    // and the count stays raised, which does no harm because the exception ends the decoding.
    explicit DepthGuard(int& depth) : depth_(depth) {
      if (++depth_ > MAX_DEPTH) throw RecordMessageError("values nested too deeply");
    }
    ~DepthGuard() { --depth_; }
    int& depth_;
  };

  // Each field is read in a statement of its own, in the order in which the encoder's record()
  // overload for that type writes it.
  Travine::SignalRecord record(std::uint8_t kind) {
    switch (kind) {
      case 0: {
        Travine::RawSignalFile r;
        r.path = r_.text();
        r.signal = array();
        r.fs = r_.f64();
        r.dtype_name = r_.text();
        r.meta = map();
        return r;
      }
      case 1: {
        Travine::ParquetDataFile r;
        r.path = r_.text();
        r.variables = arrays();
        r.variable_names = texts();
        r.meta = map();
        return r;
      }
      case 2: {
        Travine::CsvDataFile r;
        r.path = r_.text();
        r.variables = arrays();
        r.variable_names = texts();
        if (flag()) r.header = texts();
        r.has_header = flag();
        r.comments = texts();
        r.delimiter = r_.text();
        r.meta = map();
        return r;
      }
      case 3: {
        Travine::Hdf5Contents r;
        r.path = r_.text();
        r.quantities = map();
        const std::size_t n = r_.count(2);
        for (std::size_t i = 0; i < n; ++i) {
          std::string path = r_.text();
          // The path is read before the call because C++ does not fix the order in which arguments
          // are evaluated; read inside the call, the map could be taken from the path's bytes.
          // arrays() and map() read their names first for the same reason.
          r.attributes.insert_or_assign(std::move(path), map());
        }
        r.groups = texts();
        r.meta = map();
        return r;
      }
      case 4: {
        Travine::MatFile r;
        r.path = r_.text();
        r.format = r_.text();
        r.variables = map();
        r.meta = map();
        return r;
      }
      default:
        throw RecordMessageError("unknown record kind " + std::to_string(kind));
    }
  }

  bool flag() {
    const std::uint8_t b = r_.u8();
    if (b > 1) throw RecordMessageError("flag out of range");
    return b == 1;
  }

  std::vector<std::string> texts() {
    std::vector<std::string> out(r_.count(1));
    for (auto& s : out) s = r_.text();
    return out;
  }
  OrderedMap<Array> arrays() {
    OrderedMap<Array> out;
    const std::size_t n = r_.count(2);
    for (std::size_t i = 0; i < n; ++i) {
      std::string name = r_.text();
      out.insert_or_assign(std::move(name), array());
    }
    return out;
  }
  ValueMap map() {
    DepthGuard guard(depth_);
    ValueMap out;
    const std::size_t n = r_.count(2);
    for (std::size_t i = 0; i < n; ++i) {
      std::string name = r_.text();
      out.insert_or_assign(std::move(name), value());
    }
    return out;
  }

  // An unlisted kind matches no case and reaches the throw at the end. There is no default branch,
  // so a compiler can warn when a new kind is not handled here.
  Value value() {
    DepthGuard guard(depth_);
    const std::uint8_t kind = r_.u8();
    switch (static_cast<Value::Kind>(kind)) {
      case Value::Kind::Absent:
        return Value();
      case Value::Kind::Bool:
        return Value(flag());
      case Value::Kind::Int:
        return Value(r_.svarint());
      case Value::Kind::UInt: {
        // Values that fit int64 are always held as Int; anything else here was forged.
        const std::uint64_t u = r_.varint();
        if (u <= static_cast<std::uint64_t>(INT64_MAX))
          throw RecordMessageError("unsigned value in signed range");
        return Value(u);
      }
      case Value::Kind::Real:
        return Value(r_.f64());
      case Value::Kind::Complex: {
        // Real part first, as written; a local fixes the order that two reads within one argument
        // list would leave open.
        const double re = r_.f64();
        return Value(std::complex<double>(re, r_.f64()));
      }
      case Value::Kind::Text:
        return Value(r_.text());
      case Value::Kind::Bytes:
        return Value(Travine::Bytes{r_.text()});
      case Value::Kind::Timestamp: {
        const std::int64_t ns = r_.svarint();
        return Value(Travine::Timestamp{ns, r_.text()});
      }
      case Value::Kind::Array:
        return Value(array());
      case Value::Kind::Sequence: {
        Travine::Sequence items(r_.count(1));
        for (auto& item : items) item = value();
        return Value(std::move(items));
      }
      case Value::Kind::Map:
        return Value(map());
      case Value::Kind::Other: {
        std::string type_name = r_.text();
        return Value(Travine::OtherValue{std::move(type_name), r_.text()});
      }
    }
    throw RecordMessageError("unknown value kind " + std::to_string(kind));
  }

  DType dtype() {
    const std::uint8_t kind = r_.u8();
    if (kind > static_cast<std::uint8_t>(DTypeKind::Bytes))
      throw RecordMessageError("unknown element type");
    const std::uint64_t width = r_.varint();
    const bool sized = kind == static_cast<std::uint8_t>(DTypeKind::Unicode) ||
                       kind == static_cast<std::uint8_t>(DTypeKind::Bytes);
    // Only Unicode and Bytes elements carry a width; for the other kinds it must be 0. The limit
    // also ensures that the cast to 32 bits below loses nothing.
    if (width > (sized ? MAX_TEXT_WIDTH : 0))
      throw RecordMessageError("element width out of range");
    return DType(static_cast<DTypeKind>(kind), static_cast<std::uint32_t>(width));
  }

  Array array() {
    DepthGuard guard(depth_);
    const DType type = dtype();
    const std::size_t ndim = r_.count(2);
    if (ndim > MAX_NDIM) throw RecordMessageError("too many dimensions");
    Travine::Shape shape(ndim);
    std::int64_t size = 1;
    for (auto& n : shape) {
      const std::uint64_t v = r_.varint();
      if (v > static_cast<std::uint64_t>(MAX_ELEMENTS))
        throw RecordMessageError("dimension too large");
      n = static_cast<std::int64_t>(v);
      // Divides instead of multiplying, so the test itself cannot overflow: after a dimension of
      // 2^40, one of 2^30 is refused because 2^40 exceeds 2^62 / 2^30 = 2^32. A zero dimension
      // skips the division and makes the size 0, after which the size test passes for the rest.
      if (n != 0 && size > MAX_ELEMENTS / n) throw RecordMessageError("array too large");
      size *= n;
    }
    std::vector<std::int64_t> strides(ndim);
    for (auto& s : strides) s = r_.svarint();
    const std::int64_t offset = r_.svarint();
    // Returns an index, not a reference, because decoding nested objects can grow storages_ and
    // move its elements. The reference below is taken once that growth is over.
    const std::size_t index = storage_ref(type.is_object());
    const std::shared_ptr<Storage>& storage = storages_[index];
    const std::size_t itemsize = type.is_object() ? sizeof(Value) : type.itemsize();
    // An item size of 0 would divide by zero here, so the span is not checked for it.
    if (itemsize != 0) check_span(shape, strides, offset, storage->nbytes() / itemsize);
    if (type.is_bool()) check_bool_bytes(*storage);
    return Array(type, std::move(shape), std::move(strides), offset, storage);
  }

  // Every element the view can reach lies within the storage.
  static void check_span(const Travine::Shape& shape, const std::vector<std::int64_t>& strides,
                         std::int64_t offset, std::size_t capacity) {
    // A zero in any dimension means that no element is ever reached, so the strides do not matter.
    const bool empty =
        std::any_of(shape.begin(), shape.end(), [](std::int64_t n) { return n == 0; });
    // Lowest and highest element index the view touches: negative strides lower lo, positive ones
    // raise hi. Five elements read backwards from offset 4 with stride -1 give lo 0 and hi 4,
    // which needs a capacity of 5. A 64-bit stride times a dimension of up to 2^62 needs the 128
    // bits.
    __int128 lo = offset;
    __int128 hi = offset;
    if (!empty) {
      for (std::size_t d = 0; d < shape.size(); ++d) {
        const __int128 reach = static_cast<__int128>(strides[d]) * (shape[d] - 1);
        (reach < 0 ? lo : hi) += reach;
      }
    }
    // The last valid index is capacity - 1, but an empty view may also sit just past the end, at
    // capacity itself.
    const __int128 limit = static_cast<__int128>(capacity) - (empty ? 0 : 1);
    if (lo < 0 || hi > limit) throw RecordMessageError("array view outside its storage");
  }

  static void check_bool_bytes(const Storage& s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    if (std::any_of(bytes, bytes + s.nbytes(), [](std::uint8_t b) { return b > 1; })) {
      throw RecordMessageError("boolean array holds other bytes");
    }
  }

  // An index below the count names a known storage, one equal to the count defines the next, and a
  // higher one is refused. With two storages known, 0 and 1 refer back, 2 defines and 3 is an
  // error.
  std::size_t storage_ref(bool objects) {
    const std::uint64_t index = r_.varint();
    if (index < storages_.size()) {
      // Plain bytes viewed as Value objects would be taken for live objects, so a storage keeps
      // the element kind it was defined with.
      if (object_storage_[index] != objects)
        throw RecordMessageError("storage of another element kind");
      return index;
    }
    if (index != storages_.size()) throw RecordMessageError("storage index out of order");
    const auto tag = static_cast<StorageTag>(r_.u8());
    // The first test pairs the Objects tag with object arrays; the second catches unknown tags,
    // which the first lets through for plain arrays.
    if ((tag == StorageTag::Objects) != objects || tag > StorageTag::FileRange) {
      throw RecordMessageError("storage of another element kind");
    }
    if (tag == StorageTag::FileRange) {
      storages_.push_back(file_range());
      object_storage_.push_back(false);
      return index;
    }
    if (objects) {
      const std::size_t count = r_.count(1);
      auto storage = Storage::allocate_objects(count);
      // Registered before its elements are read, so that storages defined inside them get the
      // later indexes the encoder gave them.
      storages_.push_back(storage);
      object_storage_.push_back(true);
      auto* values = reinterpret_cast<Value*>(storage->mutable_data());
      for (std::size_t i = 0; i < count; ++i) values[i] = value();
      return index;
    }
    const std::uint64_t offset = r_.varint();
    const std::uint64_t nbytes = r_.varint();
    // Alignment keeps elements at addresses that suit their type. The offset is compared before
    // the subtraction, which therefore cannot wrap.
    if (offset % REGION_ALIGNMENT != 0 || offset > region_.nbytes ||
        nbytes > region_.nbytes - offset) {
      throw RecordMessageError("array bytes outside the region");
    }
    // A view of the region, not a copy. The release function does nothing itself; its capture
    // holds the region's owner for as long as the storage needs it.
    storages_.push_back(std::make_shared<Storage>(region_.data + offset, nbytes,
                                                  [keep_alive = region_.keep_alive] {}));
    object_storage_.push_back(false);
    return index;
  }

  // The storage a range of the source file is read into.
  std::shared_ptr<Storage> file_range() {
    const std::uint64_t device = r_.varint();
    const std::uint64_t inode = r_.varint();
    const std::uint64_t offset = r_.varint();
    const std::uint64_t nbytes = r_.varint();
    if (!region_.source) throw RecordMessageError("file range without a source file");
    const OpenedSourceFile& file = *region_.source;
    // The reader mapped the file at its path then; another file there now holds other bytes.
    if (!file.is(device, inode))
      throw RecordMessageError("the file was replaced while it was read");
    if (!file.holds(offset, nbytes)) throw RecordMessageError("file range outside the file");
    // Own reads are set up at the first range, and only if the caller passed none; later ranges
    // join the same set.
    if (reads_ == nullptr) reads_ = &own_reads_.emplace(file.fd);
    try {
      return reads_->start(offset, static_cast<std::size_t>(nbytes));
    } catch (const Travine::TravineError& e) {
      // Turned into the error used for all bad replies, so that callers of read_reply have one
      // type to handle.
      throw RecordMessageError(e.what());
    }
  }

  WireReader r_;
  const ReceivedRegion& region_;
  std::vector<std::shared_ptr<Storage>> storages_;
  std::vector<bool> object_storage_;
  int depth_ = 0;
  // Initialized from region_, which must therefore stay declared above it.
  FileRangeReads* reads_ = region_.reads;
  std::optional<FileRangeReads> own_reads_;
};

}  // namespace

EncodedSignal encode_signal(const TransferredSignal& transferred, std::size_t region_start,
                            std::optional<SourceFileId> source) {
  Encoder encoder(region_start, source);
  encoder.signal(transferred);
  return std::move(encoder).finish();
}

TransferredSignal decode_signal(std::string_view message, const ReceivedRegion& region) {
  Decoder decoder(message, region);
  TransferredSignal out = decoder.signal();
  // Waits once for all ranges after the whole message is decoded, not for each in turn. It must
  // come before the return, as the decoder may own the reads and the arrays' bytes are not
  // complete until then.
  if (FileRangeReads* reads = decoder.file_range_reads()) reads->finish();
  return out;
}

}  // namespace kestrion
