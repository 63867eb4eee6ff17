/*
 * Decodes the column chunks of a Parquet file into levels and values that grow from one row group
 * to the next. read_column_chunk checks the chunk's metadata against the file, then walks its
 * pages in order and passes each to a PageDecoder, which keeps the chunk's dictionary and appends
 * to the caller's column. Decoders report bad data as CorruptDataError, and the page methods turn
 * that into an error naming the file, column, row group and page. ReadContext holds the limits on
 * declared data that its readers share. reserve_column_values is an optional step before the first
 * chunk that saves regrowing the value buffer.
 */
#include "travine/parquet/codec/column_chunk_reader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/parquet/codec/compression.h"

namespace Travine::parquet {

std::string ColumnDescriptor::dotted_path() const {
  std::string out;
  for (const std::string& p : path) out += (out.empty() ? "" : ".") + p;
  return out;
}

ReadContext::ReadContext(std::string file, std::span<const std::uint8_t> bytes)
    : file_(std::move(file)), bytes_(bytes) {
  // A file can describe far more values than it stores (runs, dictionaries, compression), but
  // not without limit: allow generous multiples of its size, and a floor for small files.
  const std::uint64_t size = bytes.size();
  // For a file of 1 MiB the value limit is 64 times its size, 67,108,864, since that is above the
  // floor of 8,388,608. The byte limit stays at its floor of 256 MiB, because 64 times the size is
  // only 64 MiB.
  values_left_ = std::max<std::uint64_t>(std::uint64_t{1} << 23, size * 64);
  bytes_left_ = std::max<std::uint64_t>(std::uint64_t{256} << 20, size * 64);
}

// Takes a page's declared size off what is left for this context. The lock lets several threads
// read columns through one context. Both limits are tested before either is reduced, so a refused
// charge changes nothing. Nothing is given back afterwards: reading the same chunk twice is
// charged twice.
void ReadContext::charge(std::uint64_t values, std::uint64_t bytes, const std::string& where) {
  const std::lock_guard<std::mutex> lock(charging_);
  if (values > values_left_ || bytes > bytes_left_) {
    corrupt(where, "declares more data than a file of " + std::to_string(bytes_.size()) +
                       " bytes can plausibly hold");
  }
  values_left_ -= values;
  bytes_left_ -= bytes;
}

// Does not return. Callers rely on that: they go on to use a pointer, an optional or a size that
// they have just tested, with no else branch.
void ReadContext::corrupt(const std::string& where, const std::string& what) const {
  throw InvalidValueError("Corrupt Parquet file " + file_ + ": " + where + ": " + what);
}

// Does not return either. It is kept for files that may be well formed but use something this
// reader does not decode, so the message does not call them corrupt.
void ReadContext::unsupported(const std::string& where, const std::string& what) const {
  throw InvalidValueError("Unsupported Parquet feature in " + file_ + ": " + where + ": " + what);
}

namespace {

// The levels of one page: the hybrid encoding (with a 4-byte length in v1 pages) or the old
// most-significant-bit-first bit packing.
std::size_t read_levels(std::span<const std::uint8_t> data, Encoding encoding, bool length_prefix,
                        std::int16_t max_level, std::size_t n, std::vector<std::int16_t>& out) {
  const int bw = bit_width_for(static_cast<std::uint64_t>(max_level));
  // Levels go after those already in `out`. This is how a column's repetition levels build up over
  // its pages, while read_def_levels passes a buffer it has just cleared.
  const std::size_t start = out.size();
  out.resize(start + n);
  std::size_t used = 0;
  if (encoding == Encoding::Rle) {
    std::span<const std::uint8_t> runs = data;
    if (length_prefix) {
      if (data.size() < 4) throw CorruptDataError("level data shorter than its length prefix");
      std::uint32_t len;
      std::memcpy(&len, data.data(), 4);
      // The size test above keeps data.size() - 4 from wrapping around. With 10 bytes of data the
      // length can be at most 6, and the caller continues right after those runs, at 4 + len.
      if (len > data.size() - 4)
        throw CorruptDataError("level data of " + std::to_string(len) +
                               " bytes runs past the end of the page");
      runs = data.subspan(4, len);
      used = 4 + len;
    } else {
      // Without a prefix the caller has already cut the data to the level section, so the whole of
      // it counts as used.
      used = data.size();
    }
    RleBitPackedDecoder dec(runs, bw);
    dec.decode_as(out.data() + start, n);
  } else if (encoding == Encoding::BitPacked) {
    // Rounds up to whole bytes: 5 levels of 2 bits are 10 bits and take (10 + 7) / 8 = 2 bytes.
    const std::size_t nbytes = (n * static_cast<std::size_t>(bw) + 7) / 8;
    if (nbytes > data.size())
      throw CorruptDataError("bit-packed levels run past the end of the page");
    for (std::size_t i = 0; i < n; ++i) {
      std::uint32_t v = 0;
      for (int b = 0; b < bw; ++b) {
        const std::size_t bit = i * static_cast<std::size_t>(bw) + static_cast<std::size_t>(b);
        // Bit 0 is the top bit of the first byte. With 2-bit levels the byte 00011011 gives 0, 1,
        // 2, 3: level 1 takes bits 2 and 3, which are 0 and 1.
        v = (v << 1) | ((data[bit >> 3] >> (7 - (bit & 7))) & 1);
      }
      out[start + i] = static_cast<std::int16_t>(v);
    }
    used = nbytes;
  } else {
    throw CorruptDataError("levels in the " + encoding_name(encoding) + " encoding");
  }
  // The bit width can hold more than the maximum: a maximum of 2 needs two bits, which can also
  // say 3. Such a level must not get through, because cells are counted as present only when their
  // level equals the maximum.
  for (std::size_t i = start; i < out.size(); ++i) {
    if (out[i] > max_level) {
      throw CorruptDataError("level " + std::to_string(out[i]) + " above the maximum " +
                             std::to_string(max_level));
    }
  }
  return used;
}

// Appends the dictionary entry of each index to `out`. The indices are all checked first, so the
// copies below need no test of their own, and a bad index throws before `out` has changed.
void gather_dictionary(const ValueBuffer& dict, const std::vector<std::uint32_t>& indices,
                       ValueBuffer& out) {
  const std::size_t dict_size = dict.size();
  for (std::uint32_t k : indices) {
    if (k >= dict_size) {
      throw CorruptDataError("dictionary index " + std::to_string(k) +
                             " out of range (the dictionary holds " + std::to_string(dict_size) +
                             " values)");
    }
  }
  if (dict.type == PhysicalType::ByteArray) {
    for (std::uint32_t k : indices) {
      const std::string_view v = dict.binary(k);
      out.append_binary(reinterpret_cast<const std::uint8_t*>(v.data()), v.size());
    }
    return;
  }
  const std::size_t w = dict.value_size();
  const std::size_t start = out.bytes.size();
  out.bytes.resize(start + indices.size() * w);
  std::uint8_t* dst = out.bytes.data() + start;
  const std::uint8_t* src = dict.bytes.data();
  // The two common widths have loops of their own because a copy of a length known at compile time
  // can become a single load and store; the last loop does the same for other widths.
  if (w == 8) {
    for (std::size_t i = 0; i < indices.size(); ++i)
      std::memcpy(dst + i * 8, src + std::size_t{indices[i]} * 8, 8);
  } else if (w == 4) {
    for (std::size_t i = 0; i < indices.size(); ++i)
      std::memcpy(dst + i * 4, src + std::size_t{indices[i]} * 4, 4);
  } else {
    for (std::size_t i = 0; i < indices.size(); ++i)
      std::memcpy(dst + i * w, src + indices[i] * w, w);
  }
}

// The state of reading one column chunk. It holds references to the context, column, codec and
// output, which must outlive it. A dictionary lasts until the chunk ends or another dictionary
// page replaces it, and the buffers are reused from page to page to save allocations.
struct PageDecoder {
  ReadContext& ctx;
  const ColumnDescriptor& column;
  const Compressor& codec;
  bool uncompressed_codec;
  ColumnLevelsAndValues& out;
  ValueBuffer dictionary;
  bool have_dictionary = false;
  std::vector<std::uint8_t> scratch;
  std::vector<std::uint32_t> indices;
  std::vector<std::int16_t> page_def;  // the definition levels of the page being read
  std::size_t chunk_levels = 0;        // entries of the chunk's pages read so far

  // Returns the page's plain bytes. For the uncompressed codec that is the input itself, without a
  // copy, once the two sizes agree. Otherwise the result points into `scratch` and holds only
  // until the next call. A size of 0 gives an empty result without running the codec.
  std::span<const std::uint8_t> decompress(std::span<const std::uint8_t> in, std::size_t size,
                                           const std::string& where) {
    if (uncompressed_codec) {
      if (in.size() != size) {
        ctx.corrupt(where, "page of " + std::to_string(in.size()) + " bytes says it holds " +
                               std::to_string(size) + " uncompressed bytes");
      }
      return in;
    }
    if (size == 0) return {};
    scratch.resize(size);
    try {
      codec.decompress(in, scratch);
    } catch (const CorruptDataError& e) {
      ctx.corrupt(where, e.detail());
    }
    return scratch;
  }

  // Appends the page's `n` values to the column. `n` counts present cells and not entries: a page
  // of 10 entries with 2 nulls stores 8 values. What is thrown here has no position in the file;
  // the page methods add it.
  void decode_values(std::span<const std::uint8_t> data, Encoding encoding, std::size_t n) {
    const PhysicalType t = column.type();
    switch (encoding) {
      case Encoding::Plain:
        decode_plain(data, n, out.values);
        return;
      case Encoding::PlainDictionary:
      // In a data page both names mean indices into the dictionary. In a dictionary page
      // PlainDictionary means the plain values themselves, so dictionary_page treats it like
      // Plain.
      case Encoding::RleDictionary:
        if (!have_dictionary)
          throw CorruptDataError("dictionary-encoded page without a dictionary page");
        decode_dictionary_indices(data, n, indices);
        gather_dictionary(dictionary, indices, out.values);
        return;
      case Encoding::Rle:
        if (t != PhysicalType::Boolean)
          throw CorruptDataError("RLE values of type " + physical_type_name(t));
        decode_rle_booleans(data, n, out.values);
        return;
      case Encoding::DeltaBinaryPacked:
        decode_delta_binary_packed(data, n, out.values);
        return;
      case Encoding::DeltaLengthByteArray:
        if (t != PhysicalType::ByteArray)
          throw CorruptDataError("DELTA_LENGTH_BYTE_ARRAY values of type " + physical_type_name(t));
        decode_delta_length_byte_array(data, n, out.values);
        return;
      case Encoding::DeltaByteArray:
        if (t != PhysicalType::ByteArray && t != PhysicalType::FixedLenByteArray) {
          throw CorruptDataError("DELTA_BYTE_ARRAY values of type " + physical_type_name(t));
        }
        decode_delta_byte_array(data, n, out.values);
        return;
      case Encoding::ByteStreamSplit:
        decode_byte_stream_split(data, n, out.values);
        return;
      default:
        throw CorruptDataError("values in the " + encoding_name(encoding) + " encoding");
    }
  }

  // Reads the page's definition levels (when the column has them) and appends them to the
  // column's, which leave them out while every cell is present; returns the bytes they took and
  // sets `present` to the page's present cells.
  std::size_t read_def_levels(std::span<const std::uint8_t> data, Encoding encoding,
                              bool length_prefix, std::size_t n, std::size_t& present) {
    present = n;
    // A column whose maximum is 0 has no optional or repeated part, so its pages store no
    // definition levels and every entry has a value.
    if (column.max_def == 0) return 0;
    page_def.clear();
    const std::size_t used =
        read_levels(data, encoding, length_prefix, column.max_def, n, page_def);
    present =
        static_cast<std::size_t>(std::count(page_def.begin(), page_def.end(), column.max_def));
    // Entries ahead of this page: those of finished chunks plus those of this chunk's earlier
    // pages. out.num_levels alone would miss the latter, as it grows only when a chunk is
    // complete.
    const auto before = static_cast<std::size_t>(out.num_levels) + chunk_levels;
    if (out.def.empty()) {
      // A flat column keeps no levels until its first page with a null. If 120 present cells came
      // before and this page has 10 entries, `def` first gets 120 levels at the maximum, then the
      // page's 10. From then on full pages are appended too, so that entry k stays at position k.
      // A repeated column keeps its levels from the start.
      if (column.max_rep == 0 && present == n) return used;
      out.def.assign(before, column.max_def);
    }
    out.def.insert(out.def.end(), page_def.begin(), page_def.end());
    return used;
  }

  // Lists the encodings that decode_values has a case for, and the two must change together.
  // Testing beforehand lets an encoding outside the list be reported as unsupported and not as
  // corrupt data.
  bool is_known_encoding(Encoding e) const {
    switch (e) {
      case Encoding::Plain:
      case Encoding::PlainDictionary:
      case Encoding::RleDictionary:
      case Encoding::Rle:
      case Encoding::DeltaBinaryPacked:
      case Encoding::DeltaLengthByteArray:
      case Encoding::DeltaByteArray:
      case Encoding::ByteStreamSplit:
        return true;
      default:
        return false;
    }
  }

  void check_encoding(Encoding e, const std::string& where) {
    if (!is_known_encoding(e))
      ctx.unsupported(where, "values in the " + encoding_name(e) + " encoding");
  }

  void dictionary_page(const PageHeader& h, std::span<const std::uint8_t> body,
                       const std::string& where) {
    if (!h.dictionary_page) ctx.corrupt(where, "dictionary page without its header");
    const DictionaryPageHeader& d = *h.dictionary_page;
    if (d.num_values < 0) ctx.corrupt(where, "negative value count");
    if (d.encoding != Encoding::Plain && d.encoding != Encoding::PlainDictionary) {
      ctx.unsupported(where, "dictionary in the " + encoding_name(d.encoding) + " encoding");
    }
    // Charged before decompressing, so a header that declares an enormous page is refused before
    // memory of that size is requested. The data pages keep the same order.
    ctx.charge(static_cast<std::uint64_t>(d.num_values),
               static_cast<std::uint64_t>(h.uncompressed_page_size), where);
    const auto page = decompress(body, static_cast<std::size_t>(h.uncompressed_page_size), where);
    // Starts from an empty buffer because decoding appends; entries left from an earlier
    // dictionary would shift the indices.
    dictionary = ValueBuffer{};
    dictionary.type = column.type();
    dictionary.type_length = column.element->type_length;
    try {
      decode_plain(page, static_cast<std::size_t>(d.num_values), dictionary);
    } catch (const CorruptDataError& e) {
      ctx.corrupt(where, e.detail());
    }
    have_dictionary = true;
  }

  std::int64_t data_page_v1(const PageHeader& h, std::span<const std::uint8_t> body,
                            const std::string& where) {
    if (!h.data_page) ctx.corrupt(where, "data page without its header");
    const DataPageHeader& d = *h.data_page;
    if (d.num_values < 0) ctx.corrupt(where, "negative value count");
    check_encoding(d.encoding, where);
    const auto n = static_cast<std::size_t>(d.num_values);
    ctx.charge(n, static_cast<std::uint64_t>(h.uncompressed_page_size), where);
    const auto page = decompress(body, static_cast<std::size_t>(h.uncompressed_page_size), where);
    try {
      // The page is decompressed as a whole and holds repetition levels, definition levels and
      // values in that order. None of their positions are in the header, so `off` advances by what
      // each level reader says it used.
      std::size_t off = 0;
      if (column.max_rep > 0) {
        off += read_levels(page, d.repetition_level_encoding, true, column.max_rep, n, out.rep);
      }
      std::size_t present = n;
      off += read_def_levels(page.subspan(off), d.definition_level_encoding, true, n, present);
      decode_values(page.subspan(off), d.encoding, present);
    } catch (const CorruptDataError& e) {
      ctx.corrupt(where, e.detail());
    }
    // Only now, since read_def_levels takes this as the number of entries before the current page.
    chunk_levels += n;
    return d.num_values;
  }

  std::int64_t data_page_v2(const PageHeader& h, std::span<const std::uint8_t> body,
                            const std::string& where) {
    const DataPageHeaderV2& d = *h.data_page_v2;
    if (d.num_values < 0 || d.num_nulls < 0 || d.num_nulls > d.num_values)
      ctx.corrupt(where, "bad value counts");
    check_encoding(d.encoding, where);
    const auto rep_len = static_cast<std::int64_t>(d.repetition_levels_byte_length);
    const auto def_len = static_cast<std::int64_t>(d.definition_levels_byte_length);
    // The sums are made in 64 bits, so two large 32-bit lengths cannot wrap. Both page sizes
    // include the levels, hence the two tests; they keep the subtractions below from going
    // negative.
    if (rep_len < 0 || def_len < 0 || rep_len + def_len > static_cast<std::int64_t>(body.size()) ||
        rep_len + def_len > h.uncompressed_page_size) {
      ctx.corrupt(where, "level lengths " + std::to_string(rep_len) + " and " +
                             std::to_string(def_len) + " do not fit the page");
    }
    const auto n = static_cast<std::size_t>(d.num_values);
    ctx.charge(n, static_cast<std::uint64_t>(h.uncompressed_page_size), where);
    try {
      if (column.max_rep > 0) {
        read_levels(body.subspan(0, static_cast<std::size_t>(rep_len)), Encoding::Rle, false,
                    column.max_rep, n, out.rep);
      }
      std::size_t present = n;
      read_def_levels(
          body.subspan(static_cast<std::size_t>(rep_len), static_cast<std::size_t>(def_len)),
          Encoding::Rle, false, n, present);
      // The levels are stored uncompressed ahead of the values, and only the values go through the
      // codec. With 30 bytes of levels in a body of 100 bytes that expands to 300, the remaining
      // 70 bytes must give 270.
      const auto values_in = body.subspan(static_cast<std::size_t>(rep_len + def_len));
      const auto values_size =
          static_cast<std::size_t>(h.uncompressed_page_size - rep_len - def_len);
      std::span<const std::uint8_t> values = values_in;
      if (d.is_compressed && !uncompressed_codec) {
        values = decompress(values_in, values_size, where);
      }
      decode_values(values, d.encoding, present);
    } catch (const CorruptDataError& e) {
      ctx.corrupt(where, e.detail());
    }
    chunk_levels += n;
    return d.num_values;
  }
};

}  // namespace

namespace {

// Bytes the values of a flat column chunk of fixed-size values may take, when its metadata is
// plausible; 0 otherwise.
std::uint64_t plausible_value_bytes(const ColumnChunk& chunk, const ColumnDescriptor& column,
                                    std::size_t value_size, std::int64_t file_size) {
  if (!chunk.meta_data || column.max_rep > 0 || value_size == 0) return 0;
  const ColumnMetaData& md = *chunk.meta_data;
  // Asking for at least one byte per value also turns away honest chunks, such as long runs of one
  // value. That only costs them the reservation; they are still read.
  if (md.type != column.type() || md.num_values < 0 || md.num_values > md.total_uncompressed_size ||
      md.total_uncompressed_size > file_size * 64)
    return 0;
  // Nulls are among num_values though they store no value, so this can be more than is needed:
  // 1000 entries of 8 bytes give 8000 whether or not some are null.
  return static_cast<std::uint64_t>(md.num_values) * value_size;
}

}  // namespace

// Reserves room for one column over all the given row groups. It reports no errors: on metadata it
// cannot use it returns without reserving, and read_column_chunk gives the proper message later.
// The type is set first because value_size depends on it.
void reserve_column_values(const ReadContext& ctx, std::span<const RowGroup> row_groups,
                           std::size_t leaf, const ColumnDescriptor& column,
                           ColumnLevelsAndValues& out) {
  out.values.type = column.type();
  out.values.type_length = column.element->type_length;
  const std::size_t value_size = out.values.value_size();
  const auto file_size = static_cast<std::int64_t>(ctx.bytes().size());
  // Not more than the file could plausibly describe, whatever its chunks claim together.
  const std::uint64_t limit = static_cast<std::uint64_t>(file_size) * 64;
  std::uint64_t total = 0;
  for (const RowGroup& rg : row_groups) {
    if (leaf >= rg.columns.size()) return;
    total += plausible_value_bytes(rg.columns[leaf], column, value_size, file_size);
    if (total > limit) return;
  }
  out.values.bytes.reserve(static_cast<std::size_t>(total));
}

// Appends one row group's chunk to `out` and returns the range of file bytes it came from. Chunks
// must be read in row group order, as entries are told apart only by position. When it throws,
// `out` may already hold some pages of the chunk while num_levels still counts finished chunks
// only, so the column should not be used further.
ChunkBytes read_column_chunk(ReadContext& ctx, const ColumnChunk& chunk,
                             const ColumnDescriptor& column, std::size_t row_group,
                             std::int64_t row_group_rows, ColumnLevelsAndValues& out) {
  const std::string where =
      "column " + quoted_form(column.dotted_path()) + ", row group " + std::to_string(row_group);
  if (chunk.encrypted) ctx.unsupported(where, "encrypted column");
  if (chunk.file_path)
    ctx.unsupported(where, "column data in another file " + quoted_form(*chunk.file_path));
  if (!chunk.meta_data) ctx.corrupt(where, "column chunk without metadata");
  const ColumnMetaData& md = *chunk.meta_data;
  if (md.type != column.type()) {
    ctx.corrupt(where, "chunk of type " + physical_type_name(md.type) + " in a column of type " +
                           physical_type_name(column.type()));
  }
  const Compressor* codec = compressor_for(md.codec);
  if (codec == nullptr) ctx.unsupported(where, codec_name(md.codec) + " compression");

  out.values.type = column.type();
  out.values.type_length = column.element->type_length;
  if (md.num_values == 0) {  // an empty chunk may leave its offsets unset
    if (row_group_rows != 0 && column.max_rep == 0) {
      ctx.corrupt(where, "column holds 0 rows, the row group " + std::to_string(row_group_rows));
    }
    return {};
  }
  const auto size = static_cast<std::int64_t>(ctx.bytes().size());
  std::int64_t start = md.data_page_offset;
  // The chunk begins at its dictionary page when that lies ahead of the data. An offset of 0, or
  // one not before the first data page, is ignored.
  if (md.dictionary_page_offset && *md.dictionary_page_offset > 0 &&
      *md.dictionary_page_offset < start) {
    start = *md.dictionary_page_offset;
  }
  // The first 4 bytes of a Parquet file are its magic number, so no column data can start there.
  if (start < 4 || start >= size) {
    ctx.corrupt(where, "column data offset " + std::to_string(start) + " outside the file of " +
                           std::to_string(size) + " bytes");
  }
  // Compared with size - start because adding a huge declared size to `start` could overflow; the
  // test above has made the difference positive.
  if (md.total_compressed_size <= 0 || md.total_compressed_size > size - start) {
    ctx.corrupt(where, "column data of " + std::to_string(md.total_compressed_size) +
                           " bytes at byte " + std::to_string(start) +
                           " runs past the end of the file of " + std::to_string(size) + " bytes");
  }
  if (md.num_values < 0) ctx.corrupt(where, "negative value count");
  const std::int64_t end = start + md.total_compressed_size;

  // The values follow the order in which the members are declared, so a member added to
  // PageDecoder needs its place here as well.
  PageDecoder dec{ctx, column, *codec, md.codec == Codec::Uncompressed, out, {}, false, {},
                  {},  {},     0};
  dec.dictionary.type = column.type();

  std::int64_t levels = 0;
  std::int64_t rows = 0;
  std::int64_t pos = start;
  // Stops when the bytes run out or the promised number of entries is reached, whichever is first.
  // Bytes after the last needed page are not looked at, and too few entries are caught after the
  // loop.
  for (std::size_t page = 0; pos < end && levels < md.num_values; ++page) {
    const std::string page_where =
        where + ", page " + std::to_string(page) + " at byte " + std::to_string(pos);
    std::size_t consumed = 0;
    PageHeader h;
    try {
      h = decode_page_header(
          ctx.bytes().subspan(static_cast<std::size_t>(pos), static_cast<std::size_t>(end - pos)),
          consumed);
    } catch (const CorruptDataError& e) {
      ctx.corrupt(page_where, "unreadable page header: " + e.detail());
    }
    const std::int64_t body_start = pos + static_cast<std::int64_t>(consumed);
    // Once these tests pass, both sizes can be cast to unsigned types and the body lies inside the
    // chunk.
    if (h.compressed_page_size < 0 || h.compressed_page_size > end - body_start ||
        h.uncompressed_page_size < 0) {
      ctx.corrupt(page_where, "page of " + std::to_string(h.compressed_page_size) +
                                  " bytes runs past the end of the column data");
    }
    const auto body = ctx.bytes().subspan(static_cast<std::size_t>(body_start),
                                          static_cast<std::size_t>(h.compressed_page_size));
    if (h.crc) {
      // The checksum covers the page body as stored, before decompression and without the header,
      // so damage is found before a codec sees the bytes.
      const auto crc =
          static_cast<std::uint32_t>(crc32(0L, body.data(), static_cast<uInt>(body.size())));
      if (crc != *h.crc) {
        throw InvalidValueError("Page checksum mismatch in " + ctx.file() + ": " + page_where +
                                ": stored CRC " + std::to_string(*h.crc) + ", computed " +
                                std::to_string(crc));
      }
    }
    switch (h.type) {
      case PageType::DictionaryPage:
        dec.dictionary_page(h, body, page_where);
        break;
      case PageType::DataPage:
        levels += dec.data_page_v1(h, body, page_where);
        break;
      case PageType::DataPageV2:
        if (!h.data_page_v2) ctx.corrupt(page_where, "data page without its header");
        levels += dec.data_page_v2(h, body, page_where);
        break;
      // Holds no entries, so it is passed over; `pos` still moves past its body.
      case PageType::IndexPage:
        break;
      default:
        ctx.unsupported(page_where, "page type " + std::to_string(static_cast<int>(h.type)));
    }
    pos = body_start + h.compressed_page_size;
  }
  // Catches too many entries as well as too few: with 1000 in the metadata, two pages of 600 end
  // the loop at 1200 and fail here.
  if (levels != md.num_values) {
    ctx.corrupt(where, "pages hold " + std::to_string(levels) + " values, the metadata says " +
                           std::to_string(md.num_values));
  }
  if (column.max_rep > 0) {
    // Every row starts with repetition level 0, the chunk's first entry included.
    const auto first = out.rep.end() - static_cast<std::ptrdiff_t>(levels);
    if (levels > 0 && *first != 0) ctx.corrupt(where, "the first repetition level is not 0");
    // Counts this chunk's entries only, the last `levels` of the column. The levels 0 1 1 0 0 1
    // make three rows, one for each 0.
    rows = std::count(first, out.rep.end(), std::int16_t{0});
  } else {
    // Without repetition every row has exactly one entry, a null included.
    rows = levels;
  }
  if (rows != row_group_rows) {
    ctx.corrupt(where, "column holds " + std::to_string(rows) + " rows, the row group " +
                           std::to_string(row_group_rows));
  }
  // Left until the chunk has passed its checks. Adding page by page would make read_def_levels
  // count the chunk's entries twice, since chunk_levels already has them.
  out.num_levels += levels;
  return {static_cast<std::size_t>(start), static_cast<std::size_t>(md.total_compressed_size)};
}

}  // namespace Travine::parquet
