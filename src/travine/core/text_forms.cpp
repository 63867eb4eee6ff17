/*
 * Renders values as text in the style of Python's repr. value_form picks a renderer by kind, and
 * arrays, sequences and maps call back into it for their elements, so nested containers recurse.
 * Floating-point numbers take two steps: shortest_decimal finds the digits and the exponent, then
 * layout_decimal places the point. Text passes through append_escaped, which decodes UTF-8 and
 * escapes what cannot be printed. The functions share no mutable state, so each result depends on
 * the arguments alone.
 */
#include "travine/core/text_forms.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "travine/core/utf8.h"

namespace Travine {

namespace {

void append_hex(std::string& out, std::uint32_t value, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  // Goes from the highest of the `digits` nibbles down, so leading zeros are kept: 9 in two digits
  // is "09". Bits above them are dropped.
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(hex[(value >> shift) & 0xf]);
}

// Code points outside ASCII that are not printable: C1 controls, separators other than the space,
// format characters, surrogates, private use and non-characters of the basic plane.
bool is_unprintable_non_ascii(char32_t cp) {
  // The first range runs on to the no-break space, 0xa0. Surrogates and the private use area
  // touch, so 0xd800 ... 0xf8ff covers both.
  return (cp >= 0x80 && cp <= 0xa0) || cp == 0xad || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200f) || (cp >= 0x2028 && cp <= 0x202f) ||
         (cp >= 0x205f && cp <= 0x206f) || cp == 0x3000 || (cp >= 0xd800 && cp <= 0xf8ff) ||
         cp == 0xfeff || (cp >= 0xfff9 && cp <= 0xfffb) || cp == 0xfffe || cp == 0xffff ||
         cp == 0x180e || (cp >= 0xe0000 && cp <= 0xe007f) || cp >= 0xf0000;
}

void append_escaped_code_point(std::string& out, char32_t cp) {
  if (cp <= 0xff) {
    out += "\\x";
    append_hex(out, cp, 2);
  } else if (cp <= 0xffff) {
    out += "\\u";
    append_hex(out, cp, 4);
  } else {
    out += "\\U";
    append_hex(out, cp, 8);
  }
}

// Digits and decimal exponent of the shortest round-trip form, as given by to_chars in
// scientific notation ("2.2675736961451248e-05" -> "22675736961451248", -5).
struct Decimal {
  // Held apart from the digits so that negative zero keeps its sign.
  bool negative = false;
  std::string digits;
  int exponent = 0;
};

// The value must be finite: infinities and NaN have no exponent part to split at. real_form
// filters them out first.
template <typename F>
Decimal shortest_decimal(F value) {
  // The longest shortest form of a double takes 24 characters, so the conversion cannot run out of
  // room and its error code needs no check.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  (void)ec;
  std::string_view s(buf, static_cast<std::size_t>(end - buf));
  Decimal d;
  if (!s.empty() && s.front() == '-') {
    d.negative = true;
    s.remove_prefix(1);
  }
  const std::size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') d.digits.push_back(c);
  }
  const std::string_view exp = s.substr(e + 1);
  // from_chars accepts a minus sign but not a plus, so the plus is stepped over; "-05" reads as
  // -5.
  std::from_chars(exp.data() + (exp.front() == '+' ? 1 : 0), exp.data() + exp.size(), d.exponent);
  return d;
}

// Lays out shortest digits positionally or in exponent form. `force_point` adds ".0" to whole
// numbers (number form); complex parts are written without it.
std::string layout_decimal(const Decimal& d, bool force_point) {
  std::string out = d.negative ? "-" : "";
  const int n = static_cast<int>(d.digits.size());
  // Python's limits for positional notation: 1e15 is written out in full and 1e16 becomes "1e+16";
  // 0.0001 stays positional and 0.00001 becomes "1e-05".
  if (d.exponent >= -4 && d.exponent < 16) {
    if (d.exponent < 0) {
      out += "0.";
      // 0.00123 has digits "123" and exponent -3, so two zeros go between the point and the
      // digits.
      out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
      out += d.digits;
    } else if (d.exponent + 1 >= n) {
      out += d.digits;
      // 1200 has digits "12" and exponent 3, so 3 + 1 - 2 = 2 zeros fill the places up to the
      // point.
      out.append(static_cast<std::size_t>(d.exponent + 1 - n), '0');
      if (force_point) out += ".0";
    } else {
      // 12.5 has digits "125" and exponent 1, so the point follows the first two digits.
      out += d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1));
      out += '.';
      out += d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
    }
    return out;
  }
  out += d.digits[0];
  if (n > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += d.exponent < 0 ? "e-" : "e+";
  const int mag = std::abs(d.exponent);
  // The exponent has at least two digits.
  if (mag < 10) out += '0';
  out += std::to_string(mag);
  return out;
}

// An empty result means the value is finite, and callers go on to lay out its digits. The sign of
// a NaN is not shown.
template <typename F>
std::string special_or_empty(F value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
  return {};
}

template <typename F>
std::string real_form(F value, bool force_point) {
  if (auto s = special_or_empty(value); !s.empty()) return s;
  return layout_decimal(shortest_decimal(value), force_point);
}

// Python-style complex text: "(1+2j)", "2j"; parts in the shortest form of their own width.
template <typename F>
std::string complex_form(std::complex<F> z) {
  const auto part = [](F v) { return real_form(v, false); };
  // Without a real part (and not a negative zero one) only the imaginary part is shown.
  if (z.real() == F(0) && !std::signbit(z.real())) return part(z.imag()) + "j";
  std::string imag = part(z.imag());
  const bool has_sign = imag.front() == '-' || (std::isnan(z.imag()) && std::signbit(z.imag()));
  return "(" + part(z.real()) + (has_sign ? "" : "+") + imag + "j)";
}

std::string bytes_form(std::string_view data) {
  const bool single = data.find('\'') != std::string_view::npos;
  const bool dbl = data.find('"') != std::string_view::npos;
  // Double quotes are used only when they save escaping: data with a single quote and no double
  // one. When both occur, the single quotes are escaped.
  const char quote = single && !dbl ? '"' : '\'';
  std::string out = "b";
  out += quote;
  for (unsigned char c : data) {
    if (c == '\\' || c == static_cast<unsigned char>(quote)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c >= 0x7f) {
      out += "\\x";
      append_hex(out, c, 2);
    } else {
      out += static_cast<char>(c);
    }
  }
  out += quote;
  return out;
}

// "2020-01-02 03:04:05[.fraction]" of nanoseconds since the epoch, in UTC.
std::string timestamp_text(std::int64_t ns) {
  // Division truncates toward zero, so a time before 1970 leaves a negative remainder, which is
  // moved up by borrowing one unit. For ns = -1 the fraction becomes 999999999 and the second -1,
  // which is 1969-12-31 23:59:59.999999999.
  std::int64_t secs = ns / 1000000000;
  std::int64_t frac = ns % 1000000000;
  if (frac < 0) {
    frac += 1000000000;
    --secs;
  }
  std::int64_t days = secs / 86400;
  std::int64_t rem = secs % 86400;
  if (rem < 0) {
    rem += 86400;
    --days;
  }
  // Civil date from days since the epoch (proleptic Gregorian).
  days += 719468;
  // Days now count from 0000-03-01, which puts the leap day at the end of a year. An era is 400
  // years or 146097 days; taking off 146096 first makes the division round down for negative days.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  // Takes out the leap days before dividing by 365. For 2020-01-02 the shifted day is 737731, so
  // era is 5, doe 7246, yoe 19 and doy 307.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March, and each run of five has 153 days. A doy of 307 gives mp 10, day 307
  // - 306 + 1 = 2 and month 1.
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // January and February close a year that began the March before, hence the added one: 19 + 2000
  // + 1 = 2020.
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(day), static_cast<long long>(rem / 3600),
                static_cast<long long>(rem / 60 % 60), static_cast<long long>(rem % 60));
  std::string out = buf;
  if (frac != 0) {
    std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(frac));
    // Holds the point and nine digits; cutting it to 7 characters leaves six digits, so half a
    // second is ".500000".
    std::string f = buf;
    // Whole micro- or milliseconds are shown with 6 digits, anything finer with 9.
    if (frac % 1000 == 0) f.resize(7);
    out += f;
  }
  return out;
}

std::string array_form(const Array& a) {
  if (a.ndim() == 0) return element_form(a, 0);
  std::string out = "array([";
  const std::int64_t n = a.size();
  // Elements are listed flat whatever the number of dimensions; the shape is added after the list
  // when there is more than one.
  for (std::int64_t k = 0; k < n; ++k) {
    if (k) out += ", ";
    if (a.dtype().is_numeric() || a.dtype().is_bool() || a.dtype().is_datetime()) {
      out += element_form(a, k);
    } else {
      out += value_form(a.value_at(k));
    }
  }
  out += "]";
  if (a.ndim() > 1) out += ", shape=" + shape_form(a.shape());
  const DType dt = a.dtype();
  // The type is left out where the elements already suggest it. An empty array has none to show,
  // so its type is named in any case.
  if (!(dt.kind() == DTypeKind::Float64 || dt.kind() == DTypeKind::Int64 || dt.is_bool()) ||
      n == 0) {
    out += ", dtype=" + dt.name();
  }
  out += ")";
  return out;
}

// Appends `text` with the escapes of the quoted form: `quote` (when not 0) and the backslash
// escaped only when `escape_quoting` is on, as inside a quoted form.
void append_escaped(std::string& out, std::string_view text, char quote, bool escape_quoting) {
  // The loop has no step of its own: it relies on decode_utf8 to move pos on, past malformed bytes
  // too.
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const std::optional<char32_t> cp = decode_utf8(text, pos);
    if (!cp) {
      // Each byte that is not UTF-8 is shown as an escaped surrogate, the usual stand-in.
      for (std::size_t i = start; i < pos; ++i) {
        out += "\\udc";
        append_hex(out, static_cast<unsigned char>(text[i]), 2);
      }
      continue;
    }
    const char32_t c = *cp;
    // Without escape_quoting a backslash stays single, so a real newline and the two characters \n
    // come out alike; that form cannot be read back unambiguously.
    if (escape_quoting && c == '\\') {
      out += "\\\\";
    } else if (escape_quoting && quote != 0 && c == static_cast<char32_t>(quote)) {
      out += '\\';
      out += quote;
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20 || c == 0x7f || is_unprintable_non_ascii(c)) {
      append_escaped_code_point(out, c);
    } else {
      // Copies the original bytes of the character, so nothing has to be encoded again.
      out.append(text.substr(start, pos - start));
    }
  }
}

}  // namespace

std::string quoted_form(std::string_view text) {
  const bool has_single = text.find('\'') != std::string_view::npos;
  const bool has_double = text.find('"') != std::string_view::npos;
  const char quote = has_single && !has_double ? '"' : '\'';
  std::string out;
  out.reserve(text.size() + 2);
  out += quote;
  append_escaped(out, text, quote, true);
  out += quote;
  return out;
}

std::string printable_form(std::string_view text) {
  // Plain ASCII without control characters needs no escapes and is returned without decoding.
  const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7f;
  });
  if (plain) return std::string(text);
  std::string out;
  out.reserve(text.size());
  append_escaped(out, text, 0, false);
  return out;
}

std::string number_form(double value) { return real_form(value, true); }

// Kept apart from the double form because the shortest digits depend on the width: 0.1f gives
// "0.1", but widened first it would give "0.10000000149011612".
std::string number_form(float value) { return real_form(value, true); }

std::string number_form(Float16 value) {
  const float f = value.to_float();
  if (auto s = special_or_empty(f); !s.empty()) return s;
  // The fewest significant digits that read back to the same half-precision value.
  for (int precision = 1; precision <= 5; ++precision) {
    char buf[64];
    // The precision counts digits after the point, hence the minus one. The half nearest 0.1 is
    // 0.0999755859375, yet one digit, "1e-01", already reads back to it, so it is shown as "0.1".
    std::snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(f));
    const double back = std::strtod(buf, nullptr);
    if (Float16::from_float(static_cast<float>(back)) == value) {
      Decimal d = shortest_decimal(back);
      return layout_decimal(d, true);
    }
  }
  // Five significant digits tell all half-precision values apart, so the loop is expected to have
  // returned before this.
  return number_form(f);
}

std::string number_form(bool value) { return value ? "True" : "False"; }

std::string general_form(double value) {
  // Tested first because printf may put a sign on a NaN.
  if (std::isnan(value)) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6g", value);
  return buf;
}

std::string shape_form(const Shape& shape) {
  // A single dimension keeps the comma of a Python one-element tuple, "(3,)"; no dimensions give
  // "()".
  if (shape.size() == 1) return "(" + std::to_string(shape[0]) + ",)";
  std::string out = "(";
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(shape[i]);
  }
  return out + ")";
}

// Tidies the text without touching the file system: repeated slashes, "." parts and a trailing
// slash go, so "//a/./b/" becomes "/a/b". A ".." part stays, since dropping it could change the
// target where links are involved. An empty path gives ".".
std::string path_form(const std::filesystem::path& path) {
  const std::string& raw = path.native();
  std::string out;
  if (!raw.empty() && raw.front() == '/') out = "/";
  std::size_t pos = 0;
  while (pos < raw.size()) {
    std::size_t next = raw.find('/', pos);
    if (next == std::string::npos) next = raw.size();
    const std::string_view part(raw.data() + pos, next - pos);
    if (!part.empty() && part != ".") {
      if (!out.empty() && out.back() != '/') out += '/';
      out.append(part);
    }
    // After the last part next is raw.size(), so this steps past the end and stops the loop.
    pos = next + 1;
  }
  return out.empty() ? "." : out;
}

std::string list_form(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i) out += ", ";
    out += quoted_form(texts[i]);
  }
  return out + "]";
}

std::string list_form(const Sequence& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += value_form(values[i]);
  }
  return out + "]";
}

std::string map_form(const ValueMap& map) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : map) {
    if (!first) out += ", ";
    first = false;
    out += quoted_form(key) + ": " + value_form(value);
  }
  return out + "}";
}

std::string value_form(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Absent:
      return "None";
    case Value::Kind::Bool:
      return number_form(value.as_bool());
    case Value::Kind::Int:
      return number_form(value.as_int());
    case Value::Kind::UInt:
      return number_form(value.as_uint());
    case Value::Kind::Real:
      return number_form(value.as_real());
    case Value::Kind::Complex:
      return complex_form(value.as_complex());
    case Value::Kind::Text:
      return quoted_form(value.as_text());
    case Value::Kind::Bytes:
      return bytes_form(value.as_bytes().data);
    case Value::Kind::Timestamp: {
      const Timestamp& t = value.as_timestamp();
      // NAT marks a missing time and is no moment, so it must be caught before the calendar
      // arithmetic.
      if (t.ns == Datetime64::NAT) return "NaT";
      std::string out = "Timestamp('" + timestamp_text(t.ns) + "'";
      if (!t.zone.empty()) out += ", tz=" + quoted_form(t.zone);
      return out + ")";
    }
    case Value::Kind::Array:
      return array_form(value.as_array());
    case Value::Kind::Sequence:
      return list_form(value.as_sequence());
    case Value::Kind::Map:
      return map_form(value.as_map());
    case Value::Kind::Other:
      // Shown exactly as the value carries it, without quotes or escapes.
      return value.as_other().text;
  }
  return {};
}

std::string plain_form(const Value& value) {
  // Only text at the top level loses its quotes; text inside a sequence or map still goes through
  // value_form and keeps them.
  if (value.is_text()) return value.as_text();
  return value_form(value);
}

std::string element_form(const Array& array, std::int64_t k) {
  // The offset counts elements, not bytes, as it indexes a pointer to the element type below.
  const std::int64_t off = array.element_offset(k);
  const std::byte* base = array.storage()->data();
  return visit_dtype(array.dtype(), [&](auto tag) -> std::string {
    using T = typename decltype(tag)::type;
    // Elements held as Value objects, and types without a C++ element type, go through value_at
    // instead of a typed read.
    if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, Value>) {
      return value_form(array.value_at(k));
    } else {
      const T& x = reinterpret_cast<const T*>(base)[off];
      if constexpr (std::is_same_v<T, Datetime64>) {
        // Written bare, without the Timestamp('...') that value_form puts around a single time.
        return x.ns == Datetime64::NAT ? "NaT" : timestamp_text(x.ns);
      } else if constexpr (std::is_same_v<T, std::complex<float>> ||
                           std::is_same_v<T, std::complex<double>>) {
        return complex_form(x);
      } else {
        return number_form(x);
      }
    }
  });
}

}  // namespace Travine
