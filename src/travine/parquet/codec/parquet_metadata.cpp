#include "travine/parquet/codec/parquet_metadata.h"

#include "travine/parquet/codec/thrift_compact_internal.h"

namespace Travine::parquet {

using parquet_internal::ThriftFieldHeader;
using parquet_internal::ThriftReader;
using parquet_internal::ThriftType;
using parquet_internal::ThriftWriter;

namespace {

// Calls on_field(header) for every field of the struct at the reader; on_field returns false for
// fields it does not know, which are skipped.
template <typename F>
void read_struct(ThriftReader& r, F&& on_field) {
  r.begin_struct();
  for (;;) {
    const ThriftFieldHeader h = r.read_field_header();
    if (h.type == ThriftType::Stop) break;
    if (!on_field(h)) r.skip(h.type);
  }
  r.end_struct();
}

bool is_int(const ThriftFieldHeader& h) {
  return h.type == ThriftType::I32 || h.type == ThriftType::I16 || h.type == ThriftType::Byte ||
         h.type == ThriftType::I64;
}
bool is_bool(const ThriftFieldHeader& h) {
  return h.type == ThriftType::BoolTrue || h.type == ThriftType::BoolFalse;
}

std::int64_t read_int(ThriftReader& r, const ThriftFieldHeader& h) {
  switch (h.type) {
    case ThriftType::Byte:
      return r.read_byte();
    case ThriftType::I16:
      return r.read_i16();
    case ThriftType::I32:
      return r.read_i32();
    default:
      return r.read_i64();
  }
}

std::int32_t read_i32_field(ThriftReader& r, const ThriftFieldHeader& h) {
  const std::int64_t v = read_int(r, h);
  if (v < INT32_MIN || v > INT32_MAX)
    throw CorruptDataError("32-bit field out of range", r.position());
  return static_cast<std::int32_t>(v);
}

template <typename F>
void read_list(ThriftReader& r, F&& on_element) {
  const auto lh = r.read_list_header();
  for (std::uint32_t i = 0; i < lh.size; ++i) on_element(lh.elem_type);
}

TimeUnit read_time_unit(ThriftReader& r) {
  TimeUnit unit = TimeUnit::Millis;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (h.type != ThriftType::Struct) return false;
    if (h.id == 1)
      unit = TimeUnit::Millis;
    else if (h.id == 2)
      unit = TimeUnit::Micros;
    else if (h.id == 3)
      unit = TimeUnit::Nanos;
    else
      return false;
    r.skip(ThriftType::Struct);
    return true;
  });
  return unit;
}

LogicalType read_logical_type(ThriftReader& r) {
  LogicalType lt;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (h.type != ThriftType::Struct) return false;
    using K = LogicalType::Kind;
    switch (h.id) {
      case 1:
        lt.kind = K::String;
        break;
      case 2:
        lt.kind = K::Map;
        break;
      case 3:
        lt.kind = K::List;
        break;
      case 4:
        lt.kind = K::Enum;
        break;
      case 5:
        lt.kind = K::Decimal;
        read_struct(r, [&](const ThriftFieldHeader& f) {
          if (!is_int(f)) return false;
          if (f.id == 1)
            lt.scale = read_i32_field(r, f);
          else if (f.id == 2)
            lt.precision = read_i32_field(r, f);
          else
            return false;
          return true;
        });
        return true;
      case 6:
        lt.kind = K::Date;
        break;
      case 7:
      case 8:
        lt.kind = h.id == 7 ? K::Time : K::Timestamp;
        read_struct(r, [&](const ThriftFieldHeader& f) {
          if (f.id == 1 && is_bool(f)) {
            lt.utc = f.bool_value;
            return true;
          }
          if (f.id == 2 && f.type == ThriftType::Struct) {
            lt.unit = read_time_unit(r);
            return true;
          }
          return false;
        });
        return true;
      case 10:
        lt.kind = K::Integer;
        read_struct(r, [&](const ThriftFieldHeader& f) {
          if (f.id == 1 && is_int(f)) {
            lt.bit_width = static_cast<std::int32_t>(read_int(r, f));
            return true;
          }
          if (f.id == 2 && is_bool(f)) {
            lt.is_signed = f.bool_value;
            return true;
          }
          return false;
        });
        return true;
      case 11:
        lt.kind = K::Unknown;
        break;
      case 12:
        lt.kind = K::Json;
        break;
      case 13:
        lt.kind = K::Bson;
        break;
      case 14:
        lt.kind = K::Uuid;
        break;
      case 15:
        lt.kind = K::Float16;
        break;
      case 16:
        lt.kind = K::Variant;
        break;
      case 17:
        lt.kind = K::Geometry;
        break;
      case 18:
        lt.kind = K::Geography;
        break;
      default:
        lt.kind = K::Other;
        break;
    }
    r.skip(ThriftType::Struct);
    return true;
  });
  return lt;
}

SchemaElement read_schema_element(ThriftReader& r) {
  SchemaElement e;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    switch (h.id) {
      case 1:
        if (!is_int(h)) return false;
        e.type = static_cast<PhysicalType>(read_i32_field(r, h));
        return true;
      case 2:
        if (!is_int(h)) return false;
        e.type_length = read_i32_field(r, h);
        return true;
      case 3:
        if (!is_int(h)) return false;
        e.repetition = static_cast<Repetition>(read_i32_field(r, h));
        return true;
      case 4:
        if (h.type != ThriftType::Binary) return false;
        e.name = r.read_binary();
        return true;
      case 5:
        if (!is_int(h)) return false;
        e.num_children = read_i32_field(r, h);
        return true;
      case 6:
        if (!is_int(h)) return false;
        e.converted_type = static_cast<ConvertedType>(read_i32_field(r, h));
        return true;
      case 7:
        if (!is_int(h)) return false;
        e.scale = read_i32_field(r, h);
        return true;
      case 8:
        if (!is_int(h)) return false;
        e.precision = read_i32_field(r, h);
        return true;
      case 10:
        if (h.type != ThriftType::Struct) return false;
        e.logical = read_logical_type(r);
        return true;
      default:
        return false;
    }
  });
  return e;
}

Statistics read_statistics(ThriftReader& r) {
  Statistics s;
  std::optional<std::string> legacy_min, legacy_max;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (h.id == 3 && is_int(h)) {
      s.null_count = read_int(r, h);
      return true;
    }
    if (h.type != ThriftType::Binary) return false;
    switch (h.id) {
      case 1:
        legacy_max = r.read_binary();
        return true;
      case 2:
        legacy_min = r.read_binary();
        return true;
      case 5:
        s.max_value = r.read_binary();
        return true;
      case 6:
        s.min_value = r.read_binary();
        return true;
      default:
        return false;
    }
  });
  if (!s.min_value) s.min_value = legacy_min;
  if (!s.max_value) s.max_value = legacy_max;
  return s;
}

KeyValue read_key_value(ThriftReader& r) {
  KeyValue kv;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (h.type != ThriftType::Binary) return false;
    if (h.id == 1)
      kv.key = r.read_binary();
    else if (h.id == 2)
      kv.value = r.read_binary();
    else
      return false;
    return true;
  });
  return kv;
}

ColumnMetaData read_column_meta(ThriftReader& r) {
  ColumnMetaData m;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    switch (h.id) {
      case 1:
        if (!is_int(h)) return false;
        m.type = static_cast<PhysicalType>(read_i32_field(r, h));
        return true;
      case 2:
        if (h.type != ThriftType::List) return false;
        read_list(r, [&](ThriftType t) {
          if (t == ThriftType::I32)
            m.encodings.push_back(static_cast<Encoding>(r.read_i32()));
          else
            r.skip(t);
        });
        return true;
      case 3:
        if (h.type != ThriftType::List) return false;
        read_list(r, [&](ThriftType t) {
          if (t == ThriftType::Binary)
            m.path_in_schema.push_back(r.read_binary());
          else
            r.skip(t);
        });
        return true;
      case 4:
        if (!is_int(h)) return false;
        m.codec = static_cast<Codec>(read_i32_field(r, h));
        return true;
      case 5:
        if (!is_int(h)) return false;
        m.num_values = read_int(r, h);
        return true;
      case 6:
        if (!is_int(h)) return false;
        m.total_uncompressed_size = read_int(r, h);
        return true;
      case 7:
        if (!is_int(h)) return false;
        m.total_compressed_size = read_int(r, h);
        return true;
      case 9:
        if (!is_int(h)) return false;
        m.data_page_offset = read_int(r, h);
        return true;
      case 11:
        if (!is_int(h)) return false;
        m.dictionary_page_offset = read_int(r, h);
        return true;
      case 12:
        if (h.type != ThriftType::Struct) return false;
        m.statistics = read_statistics(r);
        return true;
      default:
        return false;
    }
  });
  return m;
}

ColumnChunk read_column_chunk(ThriftReader& r) {
  ColumnChunk c;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    switch (h.id) {
      case 1:
        if (h.type != ThriftType::Binary) return false;
        c.file_path = r.read_binary();
        return true;
      case 2:
        if (!is_int(h)) return false;
        c.file_offset = read_int(r, h);
        return true;
      case 3:
        if (h.type != ThriftType::Struct) return false;
        c.meta_data = read_column_meta(r);
        return true;
      case 8:  // crypto_metadata
      case 9:  // encrypted_column_metadata
        c.encrypted = true;
        return false;
      default:
        return false;
    }
  });
  return c;
}

RowGroup read_row_group(ThriftReader& r) {
  RowGroup g;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    switch (h.id) {
      case 1:
        if (h.type != ThriftType::List) return false;
        read_list(r, [&](ThriftType t) {
          if (t == ThriftType::Struct)
            g.columns.push_back(read_column_chunk(r));
          else
            r.skip(t);
        });
        return true;
      case 2:
        if (!is_int(h)) return false;
        g.total_byte_size = read_int(r, h);
        return true;
      case 3:
        if (!is_int(h)) return false;
        g.num_rows = read_int(r, h);
        return true;
      default:
        return false;
    }
  });
  return g;
}

DataPageHeader read_data_page_header(ThriftReader& r) {
  DataPageHeader d;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (!is_int(h)) return false;
    switch (h.id) {
      case 1:
        d.num_values = read_i32_field(r, h);
        return true;
      case 2:
        d.encoding = static_cast<Encoding>(read_i32_field(r, h));
        return true;
      case 3:
        d.definition_level_encoding = static_cast<Encoding>(read_i32_field(r, h));
        return true;
      case 4:
        d.repetition_level_encoding = static_cast<Encoding>(read_i32_field(r, h));
        return true;
      default:
        return false;
    }
  });
  return d;
}

DictionaryPageHeader read_dictionary_page_header(ThriftReader& r) {
  DictionaryPageHeader d;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (!is_int(h)) return false;
    switch (h.id) {
      case 1:
        d.num_values = read_i32_field(r, h);
        return true;
      case 2:
        d.encoding = static_cast<Encoding>(read_i32_field(r, h));
        return true;
      default:
        return false;
    }
  });
  return d;
}

DataPageHeaderV2 read_data_page_header_v2(ThriftReader& r) {
  DataPageHeaderV2 d;
  read_struct(r, [&](const ThriftFieldHeader& h) {
    if (h.id == 7 && is_bool(h)) {
      d.is_compressed = h.bool_value;
      return true;
    }
    if (!is_int(h)) return false;
    switch (h.id) {
      case 1:
        d.num_values = read_i32_field(r, h);
        return true;
      case 2:
        d.num_nulls = read_i32_field(r, h);
        return true;
      case 3:
        d.num_rows = read_i32_field(r, h);
        return true;
      case 4:
        d.encoding = static_cast<Encoding>(read_i32_field(r, h));
        return true;
      case 5:
        d.definition_levels_byte_length = read_i32_field(r, h);
        return true;
      case 6:
        d.repetition_levels_byte_length = read_i32_field(r, h);
        return true;
      default:
        return false;
    }
  });
  return d;
}

void write_statistics(ThriftWriter& w, std::int16_t id, const Statistics& s) {
  if (!s.min_value && !s.max_value && !s.null_count) return;
  w.field_header(ThriftType::Struct, id);
  w.begin_struct();
  if (s.null_count) w.field_i64(3, *s.null_count);
  if (s.max_value) w.field_binary(5, *s.max_value);
  if (s.min_value) w.field_binary(6, *s.min_value);
  w.end_struct();
}

void write_empty_struct_field(ThriftWriter& w, std::int16_t id) {
  w.field_header(ThriftType::Struct, id);
  w.begin_struct();
  w.end_struct();
}

void write_logical_type(ThriftWriter& w, const LogicalType& lt) {
  using K = LogicalType::Kind;
  if (lt.kind == K::None) return;
  w.field_header(ThriftType::Struct, 10);
  w.begin_struct();
  switch (lt.kind) {
    case K::String:
      write_empty_struct_field(w, 1);
      break;
    case K::Timestamp: {
      w.field_header(ThriftType::Struct, 8);
      w.begin_struct();
      w.field_bool(1, lt.utc);
      w.field_header(ThriftType::Struct, 2);
      w.begin_struct();
      write_empty_struct_field(w, lt.unit == TimeUnit::Millis   ? 1
                                  : lt.unit == TimeUnit::Micros ? 2
                                                                : 3);
      w.end_struct();
      w.end_struct();
      break;
    }
    case K::Integer: {
      w.field_header(ThriftType::Struct, 10);
      w.begin_struct();
      w.field_header(ThriftType::Byte, 1);
      w.bytes().push_back(static_cast<std::uint8_t>(lt.bit_width));
      w.field_bool(2, lt.is_signed);
      w.end_struct();
      break;
    }
    default:
      break;
  }
  w.end_struct();
}

}  // namespace

FileMetaData decode_file_metadata(std::span<const std::uint8_t> bytes) {
  return [&] {
    ThriftReader r(bytes);
    FileMetaData m;
    read_struct(r, [&](const ThriftFieldHeader& h) {
      switch (h.id) {
        case 1:
          if (!is_int(h)) return false;
          m.version = read_i32_field(r, h);
          return true;
        case 2:
          if (h.type != ThriftType::List) return false;
          read_list(r, [&](ThriftType t) {
            if (t == ThriftType::Struct)
              m.schema.push_back(read_schema_element(r));
            else
              r.skip(t);
          });
          return true;
        case 3:
          if (!is_int(h)) return false;
          m.num_rows = read_int(r, h);
          return true;
        case 4:
          if (h.type != ThriftType::List) return false;
          read_list(r, [&](ThriftType t) {
            if (t == ThriftType::Struct)
              m.row_groups.push_back(read_row_group(r));
            else
              r.skip(t);
          });
          return true;
        case 5:
          if (h.type != ThriftType::List) return false;
          read_list(r, [&](ThriftType t) {
            if (t == ThriftType::Struct)
              m.key_value_metadata.push_back(read_key_value(r));
            else
              r.skip(t);
          });
          return true;
        case 6:
          if (h.type != ThriftType::Binary) return false;
          m.created_by = r.read_binary();
          return true;
        case 8:
          m.encrypted = true;
          return false;
        default:
          return false;
      }
    });
    return m;
  }();
}

PageHeader decode_page_header(std::span<const std::uint8_t> bytes, std::size_t& consumed) {
  return [&] {
    ThriftReader r(bytes);
    PageHeader p;
    read_struct(r, [&](const ThriftFieldHeader& h) {
      switch (h.id) {
        case 1:
          if (!is_int(h)) return false;
          p.type = static_cast<PageType>(read_i32_field(r, h));
          return true;
        case 2:
          if (!is_int(h)) return false;
          p.uncompressed_page_size = read_i32_field(r, h);
          return true;
        case 3:
          if (!is_int(h)) return false;
          p.compressed_page_size = read_i32_field(r, h);
          return true;
        case 4:
          if (!is_int(h)) return false;
          p.crc = static_cast<std::uint32_t>(read_i32_field(r, h));
          return true;
        case 5:
          if (h.type != ThriftType::Struct) return false;
          p.data_page = read_data_page_header(r);
          return true;
        case 7:
          if (h.type != ThriftType::Struct) return false;
          p.dictionary_page = read_dictionary_page_header(r);
          return true;
        case 8:
          if (h.type != ThriftType::Struct) return false;
          p.data_page_v2 = read_data_page_header_v2(r);
          return true;
        default:
          return false;
      }
    });
    consumed = r.position();
    return p;
  }();
}

std::vector<std::uint8_t> encode_file_metadata(const FileMetaData& m) {
  ThriftWriter w;
  w.begin_struct();
  w.field_i32(1, m.version);
  w.field_header(ThriftType::List, 2);
  w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(m.schema.size()));
  for (const SchemaElement& e : m.schema) {
    w.begin_struct();
    if (e.type) w.field_i32(1, static_cast<std::int32_t>(*e.type));
    if (e.type && *e.type == PhysicalType::FixedLenByteArray) w.field_i32(2, e.type_length);
    if (e.repetition) w.field_i32(3, static_cast<std::int32_t>(*e.repetition));
    w.field_binary(4, e.name);
    if (!e.type) w.field_i32(5, e.num_children);
    if (e.converted_type) w.field_i32(6, static_cast<std::int32_t>(*e.converted_type));
    write_logical_type(w, e.logical);
    w.end_struct();
  }
  w.field_i64(3, m.num_rows);
  w.field_header(ThriftType::List, 4);
  w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(m.row_groups.size()));
  for (const RowGroup& g : m.row_groups) {
    w.begin_struct();
    w.field_header(ThriftType::List, 1);
    w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(g.columns.size()));
    for (const ColumnChunk& c : g.columns) {
      w.begin_struct();
      w.field_i64(2, c.file_offset);
      // A chunk read from a file may lack its metadata (optional in the format): write what is
      // there.
      if (c.meta_data) {
        const ColumnMetaData& cm = *c.meta_data;
        w.field_header(ThriftType::Struct, 3);
        w.begin_struct();
        w.field_i32(1, static_cast<std::int32_t>(cm.type));
        w.field_header(ThriftType::List, 2);
        w.list_header(ThriftType::I32, static_cast<std::uint32_t>(cm.encodings.size()));
        for (Encoding e : cm.encodings) w.write_i32(static_cast<std::int32_t>(e));
        w.field_header(ThriftType::List, 3);
        w.list_header(ThriftType::Binary, static_cast<std::uint32_t>(cm.path_in_schema.size()));
        for (const std::string& p : cm.path_in_schema) w.write_binary(p);
        w.field_i32(4, static_cast<std::int32_t>(cm.codec));
        w.field_i64(5, cm.num_values);
        w.field_i64(6, cm.total_uncompressed_size);
        w.field_i64(7, cm.total_compressed_size);
        w.field_i64(9, cm.data_page_offset);
        if (cm.dictionary_page_offset) w.field_i64(11, *cm.dictionary_page_offset);
        write_statistics(w, 12, cm.statistics);
        w.end_struct();
      }
      w.end_struct();
    }
    w.field_i64(2, g.total_byte_size);
    w.field_i64(3, g.num_rows);
    w.end_struct();
  }
  if (!m.key_value_metadata.empty()) {
    w.field_header(ThriftType::List, 5);
    w.list_header(ThriftType::Struct, static_cast<std::uint32_t>(m.key_value_metadata.size()));
    for (const KeyValue& kv : m.key_value_metadata) {
      w.begin_struct();
      w.field_binary(1, kv.key);
      if (kv.value) w.field_binary(2, *kv.value);
      w.end_struct();
    }
  }
  if (m.created_by) w.field_binary(6, *m.created_by);
  w.end_struct();
  return std::move(w.bytes());
}

std::vector<std::uint8_t> encode_page_header(const PageHeader& p) {
  ThriftWriter w;
  w.begin_struct();
  w.field_i32(1, static_cast<std::int32_t>(p.type));
  w.field_i32(2, p.uncompressed_page_size);
  w.field_i32(3, p.compressed_page_size);
  if (p.crc) w.field_i32(4, static_cast<std::int32_t>(*p.crc));
  if (p.data_page) {
    w.field_header(ThriftType::Struct, 5);
    w.begin_struct();
    w.field_i32(1, p.data_page->num_values);
    w.field_i32(2, static_cast<std::int32_t>(p.data_page->encoding));
    w.field_i32(3, static_cast<std::int32_t>(p.data_page->definition_level_encoding));
    w.field_i32(4, static_cast<std::int32_t>(p.data_page->repetition_level_encoding));
    write_statistics(w, 5, p.statistics);
    w.end_struct();
  }
  if (p.dictionary_page) {
    w.field_header(ThriftType::Struct, 7);
    w.begin_struct();
    w.field_i32(1, p.dictionary_page->num_values);
    w.field_i32(2, static_cast<std::int32_t>(p.dictionary_page->encoding));
    w.end_struct();
  }
  w.end_struct();
  return std::move(w.bytes());
}

std::string codec_name(Codec codec) {
  switch (codec) {
    case Codec::Uncompressed:
      return "UNCOMPRESSED";
    case Codec::Snappy:
      return "SNAPPY";
    case Codec::Gzip:
      return "GZIP";
    case Codec::Lzo:
      return "LZO";
    case Codec::Brotli:
      return "BROTLI";
    case Codec::Lz4:
      return "LZ4";
    case Codec::Zstd:
      return "ZSTD";
    case Codec::Lz4Raw:
      return "LZ4_RAW";
  }
  return "codec " + std::to_string(static_cast<std::int32_t>(codec));
}

std::string encoding_name(Encoding encoding) {
  switch (encoding) {
    case Encoding::Plain:
      return "PLAIN";
    case Encoding::PlainDictionary:
      return "PLAIN_DICTIONARY";
    case Encoding::Rle:
      return "RLE";
    case Encoding::BitPacked:
      return "BIT_PACKED";
    case Encoding::DeltaBinaryPacked:
      return "DELTA_BINARY_PACKED";
    case Encoding::DeltaLengthByteArray:
      return "DELTA_LENGTH_BYTE_ARRAY";
    case Encoding::DeltaByteArray:
      return "DELTA_BYTE_ARRAY";
    case Encoding::RleDictionary:
      return "RLE_DICTIONARY";
    case Encoding::ByteStreamSplit:
      return "BYTE_STREAM_SPLIT";
  }
  return "encoding " + std::to_string(static_cast<std::int32_t>(encoding));
}

std::string physical_type_name(PhysicalType type) {
  switch (type) {
    case PhysicalType::Boolean:
      return "BOOLEAN";
    case PhysicalType::Int32:
      return "INT32";
    case PhysicalType::Int64:
      return "INT64";
    case PhysicalType::Int96:
      return "INT96";
    case PhysicalType::Float:
      return "FLOAT";
    case PhysicalType::Double:
      return "DOUBLE";
    case PhysicalType::ByteArray:
      return "BYTE_ARRAY";
    case PhysicalType::FixedLenByteArray:
      return "FIXED_LEN_BYTE_ARRAY";
  }
  return "physical type " + std::to_string(static_cast<std::int32_t>(type));
}

}  // namespace Travine::parquet
