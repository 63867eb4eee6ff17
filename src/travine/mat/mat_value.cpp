#include "travine/mat/mat_value.h"

#include <cmath>

#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"

namespace Travine {

namespace {

constexpr std::size_t MAX_TEXT_CHARS = 80;
constexpr std::size_t MAX_STRUCT_FIELDS_SHOWN = 12;

std::string latin1_text(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) append_utf8(out, c);
  return out;
}

std::string cut_text(const std::string& text, std::size_t keep) {
  const std::u32string cps = utf8_to_utf32(text);
  return utf32_to_utf8(cps.substr(0, keep));
}

// Numeric element type (integers and reals) min/max over the elements that are not NaN.
std::string numeric_extras(const Array& a) {
  if (!a.dtype().is_integer() && !a.dtype().is_real()) return "";
  bool any = false;
  double lo = 0;
  double hi = 0;
  for (std::int64_t k = 0; k < a.size(); ++k) {
    const double x = a.real_at(k);
    if (std::isnan(x)) continue;
    if (!any || x < lo) lo = x;
    if (!any || x > hi) hi = x;
    any = true;
  }
  if (!any) return " min=nan max=nan";
  return " min=" + general_form(lo) + " max=" + general_form(hi);
}

}  // namespace

bool _mat_value_is_scalar(const Value& value) {
  if (value.is_bool() || value.is_number()) return true;
  if (!value.is_array()) return false;
  const Array& a = value.as_array();
  return a.size() == 1 && (a.dtype().is_numeric() || a.dtype().is_bool());
}

std::string _format_mat_value(const Value& value, std::int64_t max_elems) {
  switch (value.kind()) {
    case Value::Kind::Bytes:
      return quoted_form(latin1_text(value.as_bytes().data));
    case Value::Kind::Text: {
      const std::string& text = value.as_text();
      if (utf8_length(text) > MAX_TEXT_CHARS) return quoted_form(cut_text(text, 77) + "...");
      return quoted_form(text);
    }
    case Value::Kind::Bool:
    case Value::Kind::Int:
    case Value::Kind::UInt:
    case Value::Kind::Real:
    case Value::Kind::Complex:
      return value_form(value);
    case Value::Kind::Array: {
      const Array& a = value.as_array();
      const std::string head = std::string(ARRAY_KIND_LABEL) + " shape=" + shape_form(a.shape()) +
                               " dtype=" + a.dtype().name();
      if (a.size() == 0) return head + " (empty)";
      if (a.size() == 1) return head + " value=" + value_form(a.value_at(0));
      std::string preview;
      const std::int64_t shown = std::min(a.size(), std::max<std::int64_t>(max_elems, 0));
      for (std::int64_t k = 0; k < shown; ++k) {
        if (k) preview += ", ";
        preview += value_form(a.value_at(k));
      }
      if (a.size() > shown) preview += shown ? ", ..." : "...";
      return head + numeric_extras(a) + " [" + preview + "]";
    }
    case Value::Kind::Map: {
      const ValueMap& m = value.as_map();
      std::string fields;
      std::size_t i = 0;
      for (const auto& [name, v] : m) {
        if (i == MAX_STRUCT_FIELDS_SHOWN) {
          fields += ", ...";
          break;
        }
        if (i) fields += ", ";
        fields += name;
        ++i;
      }
      return std::string(MAP_KIND_LABEL) + " with " + std::to_string(m.size()) + " field(s): {" +
             fields + "}";
    }
    case Value::Kind::Sequence:
      return std::string(SEQUENCE_KIND_LABEL) +
             " length=" + std::to_string(value.as_sequence().size());
    case Value::Kind::Absent:
    case Value::Kind::Timestamp:
    case Value::Kind::Other:
      break;
  }
  std::string text = value_form(value);
  if (utf8_length(text) > MAX_TEXT_CHARS) text = cut_text(text, MAX_TEXT_CHARS);
  return kind_label(value) + ": " + text;
}

}  // namespace Travine
