/*
 * Turns values into the kinds that the MAT writer stores, with one case for each kind of value.
 * _to_mat_compatible calls itself for what maps and sequences hold; a map goes through
 * compatible_struct, which settles a field's name before converting the field. The same `report`
 * goes down through the nesting, so a rename deep inside a struct is noted too.
 */
#include "travine/mat/mat_write_values.h"

#include "travine/core/utf8.h"
#include "travine/files/distinct_names.h"

namespace Travine {

namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Receives the kinds that _to_mat_compatible has no case of its own for; a value of a kind not
// listed here would come back unchanged.
Value scalar_array(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Bool:
      return Array::from_bool_bytes({value.as_bool() ? std::uint8_t{1} : std::uint8_t{0}}, Shape{});
    case Value::Kind::Int:
      return Array::scalar(value.as_int());
    case Value::Kind::UInt:
      return Array::scalar(value.as_uint());
    case Value::Kind::Real:
      return Array::scalar(value.as_real());
    case Value::Kind::Complex:
      return Array::scalar(value.as_complex());
    case Value::Kind::Timestamp:
      return Array::scalar(Datetime64{value.as_timestamp().ns});
    default:
      return value;
  }
}

ValueMap compatible_struct(const ValueMap& fields, std::ostream* report) {
  ValueMap out;
  DistinctNames names;
  for (const auto& [key, field] : fields) {
    const std::string safe = _safe_mat_name(key);
    // Different keys can have the same safe name: "a b" and "a-b" both give "a_b". The second is
    // then stored as "a_b_2", so neither field replaces the other.
    const std::string stored = names.take(safe);
    report_renamed_variable(report, key, stored, safe);
    out.insert_or_assign(stored, _to_mat_compatible(field, report));
  }
  return out;
}

}  // namespace

std::string _safe_mat_name(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  // Going by code points and not by bytes gives one "_" per character, whatever its length in
  // UTF-8: "é1" becomes "_1", not "__1".
  for (const char32_t c : utf8_to_utf32(name)) {
    out.push_back(is_ascii_alnum(c) || c == U'_' ? static_cast<char>(c) : '_');
  }
  if (out.empty()) return "unnamed";
  if (out.front() >= '0' && out.front() <= '9') out = "v_" + out;
  return out;
}

Value _to_mat_compatible(const Value& value, std::ostream* report) {
  switch (value.kind()) {
    case Value::Kind::Map:
      return compatible_struct(value.as_map(), report);
    case Value::Kind::Sequence: {
      std::vector<Value> items;
      items.reserve(value.as_sequence().size());
      for (const Value& item : value.as_sequence())
        items.push_back(_to_mat_compatible(item, report));
      return Array::from_values(std::move(items));
    }
    case Value::Kind::Bytes:
      return utf32_to_utf8(utf8_to_utf32(value.as_bytes().data));
    case Value::Kind::Text:
    case Value::Kind::Array:
      return value;
    case Value::Kind::Absent:
      return std::string();
    case Value::Kind::Other:
      return value.as_other().text;
    default:
      return scalar_array(value);
  }
}

}  // namespace Travine
