/*
 * Streams a record as one JSON document, piece by piece. A caller goes through begin, one entry
 * call per variable, then end; first_ carries between these calls whether a comma is due, and
 * nothing sets it back, so a writer serves one document. Each entry is written by the kind of its
 * value: maps and sequences recurse, arrays go out element by element through the dtype visitor,
 * and small helpers render the scalars. Non-finite numbers become strings, since JSON has no
 * literals for them.
 */
#include "dump_json.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "travine/core/text_forms.h"

namespace travine_cli {

using Travine::Array;
using Travine::Value;

namespace {

template <typename F>
std::string json_real(F x) {
  if (std::isnan(x)) return "\"nan\"";
  if (std::isinf(x)) return x < 0 ? "\"-inf\"" : "\"inf\"";
  return Travine::number_form(x);
}

// The default stands for Real: write_entry calls this for the boolean, integer, real and complex
// kinds alone.
std::string scalar_dtype(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Bool:
      return "bool";
    case Value::Kind::Int:
      return "int64";
    case Value::Kind::UInt:
      return "uint64";
    case Value::Kind::Complex:
      return "complex128";
    default:
      return "float64";
  }
}

// Shape (2, 3) gives "[2, 3]"; a zero-dimensional array gives "[]".
std::string shape_json(const Travine::Shape& shape) {
  std::string out = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(shape[i]);
  }
  return out + "]";
}

}  // namespace

std::string json_string(const std::string& text) {
  // Indent -1 keeps the literal on one line and false leaves non-ASCII text unescaped. The replace
  // handler matters because the library's default one throws on invalid UTF-8, which would break
  // off a dump already partly written.
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string json_scalar(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Absent:
      return "null";
    case Value::Kind::Bool:
      return value.as_bool() ? "true" : "false";
    case Value::Kind::Int:
      return std::to_string(value.as_int());
    case Value::Kind::UInt:
      return std::to_string(value.as_uint());
    case Value::Kind::Real:
      return json_real(value.as_real());
    case Value::Kind::Complex:
      return "[" + json_real(value.as_complex().real()) + ", " +
             json_real(value.as_complex().imag()) + "]";
    case Value::Kind::Text:
      return json_string(value.as_text());
    // Reached for instance by an array or map held as an element of an array of values: it becomes
    // a string, not nested JSON.
    default:
      return json_string(Travine::value_form(value));
  }
}

void dump_table_record(DumpWriter& writer, const Travine::ParquetDataFile& item,
                       const std::string& record) {
  writer.begin(item.path, record);
  for (const auto& name : item.variable_names) {
    // A name without an array in the map is left out of the dump and does not stop it.
    if (const Array* a = item.variables.find(name)) writer.entry(name, Value(*a));
  }
  writer.end();
}

void DumpWriter::begin(const std::filesystem::path& path, const std::string& record) {
  out_ << "{\"path\": " << json_string(Travine::path_form(path))
       << ", \"record\": " << json_string(record) << ", \"variables\": [";
}

void DumpWriter::entry(const std::string& name, const Value& value) {
  out_ << (first_ ? "\n  " : ",\n  ");
  first_ = false;
  write_entry(name, value);
}

// With no entries first_ is still true and the list closes on the same line, as "[]}".
void DumpWriter::end() { out_ << (first_ ? "]}\n" : "\n]}\n"); }

void DumpWriter::write_entry(const std::string& name, const Value& value) {
  const std::string head = "{\"name\": " + json_string(name) + ", \"kind\": ";
  switch (value.kind()) {
    case Value::Kind::Array: {
      const Array& a = value.as_array();
      // A zero-dimensional array of numbers, booleans or datetimes is written as a scalar, its one
      // element at index 0. Other zero-dimensional arrays, such as texts, go out as arrays with
      // shape [].
      if (a.ndim() == 0 &&
          (a.dtype().is_numeric() || a.dtype().is_bool() || a.dtype().is_datetime())) {
        out_ << head << "\"scalar\", \"dtype\": " << json_string(a.dtype().name())
             << ", \"value\": ";
        write_element(a, 0);
        out_ << "}";
      } else {
        write_array(name, a);
      }
      return;
    }
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Real:
    case Value::Kind::Complex:
      out_ << head << "\"scalar\", \"dtype\": \"" << scalar_dtype(value)
           << "\", \"value\": " << json_scalar(value) << "}";
      return;
    case Value::Kind::Text:
      out_ << head << "\"text\", \"value\": " << json_string(value.as_text()) << "}";
      return;
    case Value::Kind::Absent:
      out_ << head << "\"absent\"}";
      return;
    case Value::Kind::Map: {
      out_ << head << "\"struct\", \"fields\": [";
      bool first = true;
      // Nested fields go through write_entry with a local flag; calling entry would mix their
      // commas with those of the top level, which first_ tracks.
      for (const auto& [field, v] : value.as_map()) {
        if (!first) out_ << ", ";
        first = false;
        write_entry(field, v);
      }
      out_ << "]}";
      return;
    }
    case Value::Kind::Sequence: {
      out_ << head << "\"cell\", \"items\": [";
      const auto& items = value.as_sequence();
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out_ << ", ";
        // Items have no names of their own, so each takes its zero-based index: "0", "1" and so
        // on.
        write_entry(std::to_string(i), items[i]);
      }
      out_ << "]}";
      return;
    }
    default:
      out_ << head << "\"other\", \"value\": " << json_string(Travine::value_form(value)) << "}";
      return;
  }
}

void DumpWriter::write_array(const std::string& name, const Array& array) {
  out_ << "{\"name\": " << json_string(name)
       << ", \"kind\": \"array\", \"dtype\": " << json_string(array.dtype().name())
       << ", \"shape\": " << shape_json(array.shape()) << ", \"values\": [";
  std::int64_t n = array.size();
  // With 10 elements and a limit of 3, three values are written while the shape still says 10,
  // which shows that the list was cut. A limit of 0 gives an empty list.
  if (limit_ && *limit_ < n) n = *limit_;
  for (std::int64_t k = 0; k < n; ++k) {
    if (k) out_ << ", ";
    write_element(array, k);
  }
  out_ << "]}";
}

void DumpWriter::write_element(const Array& array, std::int64_t k) {
  // The offset counts elements, not bytes, because the base pointer is cast to T before it is
  // indexed. The text branch below passes k itself to text_at instead.
  const std::int64_t off = array.element_offset(k);
  const std::byte* base = array.storage()->data();
  Travine::visit_dtype(array.dtype(), [&](auto tag) {
    using T = typename decltype(tag)::type;
    if constexpr (std::is_same_v<T, std::monostate>) {
      out_ << json_string(array.text_at(k));
    } else {
      const T& x = reinterpret_cast<const T*>(base)[off];
      if constexpr (std::is_same_v<T, Value>) {
        out_ << json_scalar(x);
      } else if constexpr (std::is_same_v<T, bool>) {
        // This branch must stay ahead of the integral one: bool is an integral type too, and would
        // come out there as 1 or 0.
        out_ << (x ? "true" : "false");
      } else if constexpr (std::is_same_v<T, Travine::Datetime64>) {
        // Not-a-time is a reserved ns value; printed as it is, it would pass for a real time.
        if (x.ns == Travine::Datetime64::NAT) {
          out_ << "null";
        } else {
          out_ << x.ns;
        }
      } else if constexpr (std::is_same_v<T, Travine::Float16>) {
        out_ << json_real(x.to_float());
      } else if constexpr (std::is_floating_point_v<T>) {
        out_ << json_real(x);
      } else if constexpr (std::is_integral_v<T>) {
        // The plus promotes 8-bit integers to int; without it the stream would print int8 65 as
        // the character A.
        out_ << +x;
      } else {
        // Types that reach this point must offer real() and imag(); a complex element becomes a
        // two-item list.
        out_ << "[" << json_real(x.real()) << ", " << json_real(x.imag()) << "]";
      }
    }
  });
}

}  // namespace travine_cli
