/*
 * Turns a settings record into JSON and back, and stores that JSON as a file. Saving goes from the
 * record through a flat mapping to grouped JSON, then to text written by this code's own
 * serializer. Loading checks size, UTF-8, nesting and JSON form, flattens the groups, and coerces
 * each value to the type of its field, so a value that does not fit a numeric or list field leaves
 * the default in place. Both directions finish or begin with the folder rules, which make the
 * folder settings absolute and derive the starting folders for opening and exporting. Helpers at
 * the end build a record from the running main window and find that window from one of its child
 * widgets.
 */
#include "app/config/app_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <limits>
#include <optional>
#include <regex>
#include <string>

#include "app/config/config_host.h"
#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/core/utf8.h"

namespace kestrion {

using json = nlohmann::ordered_json;

// The order of this table is the order in which merge_colors returns tokens, and so the order in
// which colours are written to the file. A token absent from it cannot enter a merged map.
const ColorMap& DEFAULT_COLORS() {
  static const ColorMap colors = {
      {"window", "#1a2330"},          {"chrome", "#223044"},      {"title", "#15202c"},
      {"accent", "#1aa3c4"},          {"accent_text", "#062328"}, {"text", "#e7eef5"},
      {"button", "#31485f"},          {"border", "#4d6a84"},      {"plot_background", "#1a2330"},
      {"plot_foreground", "#e7eef5"},
  };
  return colors;
}

const QStringList& DEFAULT_TRACE_COLORS() {
  static const QStringList colors = {
      "#3ec6e0", "#f0c14a", "#e07a5f", "#81b29a", "#c9a0dc", "#f4a261", "#90be6d", "#577590",
      "#f94144", "#43aa8b", "#277da1", "#f9c74f", "#9b5de5", "#00bbf9", "#fee440", "#9b2226",
  };
  return colors;
}

const QStringList& _FREQ_AXIS_NAMES() {
  static const QStringList names = {"hz", "index", "normalized"};
  return names;
}

const QStringList& _FOLDER_KEYS() {
  static const QStringList keys = {"signals_dir", "configuration_dir", "images_dir"};
  return keys;
}

// Each name here must also be passed by for_each_field, because to_file_data looks it up with
// at(), which throws when the key is absent. A field listed neither here nor in _SESSION_KEYS is
// left out of the file unless to_file_data writes it itself, as it does for config_version and
// system_colors.
const QStringList& _PARAMETER_KEYS() {
  static const QStringList keys = {
      "signals_dir",     "configuration_dir", "images_dir",        "last_raw_fs",
      "last_raw_dtype",  "pen_width",         "trace_colors",      "grid",
      "grid_alpha",      "marker_size",       "antialias",         "n",
      "advance_percent", "slide_hops_per_s",  "gain_percent",      "auto_range",
      "overlay",         "show_time",         "discrete_waveform", "discrete_dft",
      "freq_axis",       "dft_window",        "plot_width",        "plot_height",
  };
  return keys;
}

const QStringList& _SESSION_KEYS() {
  static const QStringList keys = {"last_open_dir",   "last_config_path", "last_config_dir",
                                   "last_export_dir", "recent_files",     "open_file_filter"};
  return keys;
}

// Token names are compared exactly, case included. An unknown token gives an empty string.
QString color_of(const ColorMap& colors, const QString& token) {
  for (const auto& [key, value] : colors) {
    if (key == token) return value;
  }
  return {};
}

// Starts from the full default table and overwrites the tokens it knows, so the result has the
// same tokens in the same order whatever the input holds. Unknown tokens are dropped, an empty
// value keeps the default, and the last of several entries for one token wins. Merging an already
// merged map changes nothing.
ColorMap merge_colors(const ColorMap& colors) {
  ColorMap merged = DEFAULT_COLORS();
  for (const auto& [key, value] : colors) {
    if (value.isEmpty()) continue;
    for (auto& [token, color] : merged) {
      if (token == key) color = value;
    }
  }
  return merged;
}

namespace {

// Calls f(name, member) for every field in record order.
template <typename Config, typename F>
void for_each_field(Config& c, F&& f) {
  // The strings are the JSON keys, used for both reading and writing, so renaming one makes values
  // stored under the old key fall back to defaults. A member missing from this list is neither
  // loaded nor saved, and is lost when snapshot_configuration copies a record through its mapping.
  f("config_version", c.config_version);
  f("last_open_dir", c.last_open_dir);
  f("last_config_path", c.last_config_path);
  f("last_config_dir", c.last_config_dir);
  f("last_export_dir", c.last_export_dir);
  f("recent_files", c.recent_files);
  f("signals_dir", c.signals_dir);
  f("configuration_dir", c.configuration_dir);
  f("images_dir", c.images_dir);
  f("last_raw_fs", c.last_raw_fs);
  f("last_raw_dtype", c.last_raw_dtype);
  f("open_file_filter", c.open_file_filter);
  f("pen_width", c.pen_width);
  f("trace_colors", c.trace_colors);
  f("grid", c.grid);
  f("grid_alpha", c.grid_alpha);
  f("marker_size", c.marker_size);
  f("antialias", c.antialias);
  f("system_colors", c.system_colors);
  f("n", c.n);
  f("advance_percent", c.advance_percent);
  f("slide_hops_per_s", c.slide_hops_per_s);
  f("gain_percent", c.gain_percent);
  f("auto_range", c.auto_range);
  f("overlay", c.overlay);
  f("show_time", c.show_time);
  f("discrete_waveform", c.discrete_waveform);
  f("discrete_dft", c.discrete_dft);
  f("freq_axis", c.freq_axis);
  f("dft_window", c.dft_window);
  f("plot_width", c.plot_width);
  f("plot_height", c.plot_height);
}

// ---- JSON text in the file's layout ------------------------------------------------------------

void append_json_string(std::string& out, std::string_view text) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  for (const char ch : text) {
    // Plain char may be signed. Without the cast, UTF-8 bytes from 0x80 up would be negative, pass
    // the test for control characters below 0x20 and index the hex table out of range.
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xf];
        } else {
          out += ch;  // non-ASCII UTF-8 is written as itself
        }
    }
  }
  out += '"';
}

void append_json_number(std::string& out, const json& value) {
  if (value.is_number_float()) {
    const double d = value.get<double>();
    // JSON has no form for infinities or NaN; null reads back as the field's default.
    out += std::isfinite(d) ? Travine::number_form(d) : std::string("null");
  } else if (value.is_number_unsigned()) {
    // Unsigned values have their own branch because those above 2^63-1 would come out negative
    // through the signed conversion below.
    out += std::to_string(value.get<std::uint64_t>());
  } else {
    out += std::to_string(value.get<std::int64_t>());
  }
}

// Writes `value`; `indent` < 0 gives the one-line form used for turning values into text.
void append_json(std::string& out, const json& value, int indent, int level, const char* eol) {
  // Must run only with indent >= 0, as both callers check: a negative product cast to size_t would
  // ask for an enormous run of spaces.
  const auto newline = [&](int lvl) {
    out += eol;
    out.append(static_cast<std::size_t>(indent * lvl), ' ');
  };
  if (value.is_object() || value.is_array()) {
    const bool object = value.is_object();
    out += object ? '{' : '[';
    // Empty containers stay on one line as {} or [], with no line break between the brackets.
    if (value.empty()) {
      out += object ? '}' : ']';
      return;
    }
    bool first = true;
    for (auto it = value.begin(); it != value.end(); ++it) {
      // The multi-line form needs no space after the comma because a line break follows. With
      // indent 2, the members of the outermost object are indented by 2 spaces and those of a
      // nested group by 4.
      if (!first) out += indent < 0 ? ", " : ",";
      first = false;
      if (indent >= 0) newline(level + 1);
      if (object) {
        append_json_string(out, it.key());
        out += ": ";
      }
      append_json(out, *it, indent, level + 1, eol);
    }
    if (indent >= 0) newline(level);
    out += object ? '}' : ']';
  } else if (value.is_string()) {
    append_json_string(out, value.get_ref<const std::string&>());
  } else if (value.is_boolean()) {
    out += value.get<bool>() ? "true" : "false";
  } else if (value.is_number()) {
    append_json_number(out, value);
  } else {
    out += "null";
  }
}

#ifdef _WIN32
// The save path opens its file without text mode, so no layer below translates line ends and the
// platform's form has to be produced here.
constexpr const char* LINE_END = "\r\n";
#else
constexpr const char* LINE_END = "\n";
#endif

// ---- Coercion of JSON values to field types
// ------------------------------------------------------

QString to_text(const json& value) {
  // Strings are taken without quotes. Other values become their compact JSON text, so the number 5
  // gives "5" and the array [1,2] gives "[1, 2]".
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  std::string out;
  append_json(out, value, -1, 0, "");
  return QString::fromStdString(out);
}

// Emptiness or zero decides, not the wording: 0, "", [] and null are false, while a non-empty
// string is true, including "false" and "0".
bool truth(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return false;
    case json::value_t::boolean:
      return value.get<bool>();
    case json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case json::value_t::number_float:
      return value.get<double>() != 0.0;
    case json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case json::value_t::array:
    case json::value_t::object:
      return !value.empty();
    default:
      return true;
  }
}

const std::regex& integer_pattern() {
  static const std::regex pattern(R"(^\s*([+-]?)([0-9]+)\s*$)");
  return pattern;
}

const std::regex& real_pattern() {
  static const std::regex pattern(
      R"(^\s*([+-]?(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?)\s*$)");
  return pattern;
}

// Accepts a whole decimal integer with optional sign and surrounding white space, so " +42 " gives
// 42. "4.0", "12abc" and numbers outside the 64-bit range give no value.
std::optional<std::int64_t> integer_from_text(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, integer_pattern())) return std::nullopt;
  // from_chars takes a leading minus but rejects a plus, so the sign is put back only when it is
  // negative.
  const std::string digits = m[1].str() == "-" ? "-" + m[2].str() : m[2].str();
  std::int64_t out = 0;
  const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
  return out;
}

// Accepts forms such as "5.", ".5" and "1e-3", always with a point as decimal separator because
// from_chars ignores the locale. Words such as "inf" and "nan" fail the pattern, and a value too
// large for a double is refused by the range check.
std::optional<double> real_from_text(const std::string& text) {
  std::smatch m;
  if (!std::regex_match(text, m, real_pattern())) return std::nullopt;
  std::string number = m[1].str();
  if (!number.empty() && number.front() == '+') number.erase(0, 1);
  double out = 0.0;
  const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), out);
  if (ec != std::errc() || ptr != number.data() + number.size() || !std::isfinite(out)) {
    return std::nullopt;
  }
  return out;
}

void coerce(const json& value, bool& field) { field = truth(value); }

// Writes the field only when the value can be represented; null, arrays, objects, unreadable text
// and out-of-range numbers leave it as it was. from_mapping relies on this, since the field
// already holds its default.
void coerce(const json& value, std::int64_t& field) {
  constexpr double limit = 9223372036854775808.0;  // 2^63
  if (value.is_boolean()) {
    field = value.get<bool>() ? 1 : 0;
  } else if (value.is_number_integer() && !value.is_number_unsigned()) {
    field = value.get<std::int64_t>();
  } else if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    // The library reports unsigned values as integers too, which is why they are kept out of the
    // branch above. One above 2^63-1 would wrap to a negative number, so it is ignored.
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      field = static_cast<std::int64_t>(u);
    }
  } else if (value.is_number_float()) {
    // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
    const double t = std::trunc(value.get<double>());
    // The bounds differ on purpose: -2^63 fits in the field, 2^63 does not. 2^63-1 has no exact
    // double, so the upper test is a strict comparison with 2^63. Casting an out-of-range double
    // would be undefined behaviour.
    if (std::isfinite(t) && t >= -limit && t < limit) field = static_cast<std::int64_t>(t);
  } else if (value.is_string()) {
    if (auto parsed = integer_from_text(value.get<std::string>())) field = *parsed;
  }
}

void coerce(const json& value, double& field) {
  if (value.is_boolean()) {
    field = value.get<bool>() ? 1.0 : 0.0;
  } else if (value.is_number()) {
    // An overflowing literal such as 1e999 cannot be written back as JSON: keep the default.
    const double d = value.get<double>();
    if (std::isfinite(d)) field = d;
  } else if (value.is_string()) {
    if (auto parsed = real_from_text(value.get<std::string>())) field = *parsed;
  }
}

void coerce(const json& value, QString& field) { field = to_text(value); }

// A value that is not an array leaves the list alone, whereas an empty array empties it. Null
// elements are skipped and others are turned into text, so ["a", null, 3] gives "a" and "3".
void coerce(const json& value, QStringList& field) {
  if (!value.is_array()) return;
  QStringList out;
  for (const json& element : value) {
    if (!element.is_null()) out.append(to_text(element));
  }
  field = out;
}

// Unlike the list overload, this one clears the field first, so a wrong type gives an empty map.
// That is harmless in from_mapping, which merges the result over the default colours afterwards.
void coerce(const json& value, ColorMap& field) {
  field.clear();
  if (!value.is_object()) return;
  for (auto it = value.begin(); it != value.end(); ++it) {
    if (!it->is_null()) field.emplace_back(QString::fromStdString(it.key()), to_text(*it));
  }
}

// One overload for each field type, mirroring the coerce set. for_each_field hands over the member
// itself, so overload resolution picks the conversion, and a field of a new type needs both a
// to_json and a coerce.
json to_json(bool v) { return v; }
json to_json(std::int64_t v) { return v; }
json to_json(double v) { return v; }
json to_json(const QString& v) { return v.toStdString(); }
json to_json(const QStringList& v) {
  json out = json::array();
  for (const QString& s : v) out.push_back(s.toStdString());
  return out;
}
// The JSON type keeps insertion order, so colours are written in map order. A repeated token
// overwrites the earlier value and keeps its position.
json to_json(const ColorMap& v) {
  json out = json::object();
  for (const auto& [key, value] : v) out[key.toStdString()] = value.toStdString();
  return out;
}

QString home_folder() { return QDir::homePath(); }

bool is_directory(const QString& path) { return !path.isEmpty() && QFileInfo(path).isDir(); }

// Parsing stops at this depth; a configuration file is never nested this deep.
constexpr int MAX_JSON_DEPTH = 256;
// Configuration files are small; refusing huge files keeps a wrong pick from filling memory.
constexpr qint64 MAX_CONFIG_BYTES = 16 * 1024 * 1024;

std::string parse_error_detail(const std::exception& e) {
  std::string what = e.what();
  // nlohmann prefixes its messages with "[json.exception.parse_error.101] ".
  if (!what.empty() && what.front() == '[') {
    const auto close = what.find("] ");
    if (close != std::string::npos) what.erase(0, close + 2);
  }
  return what;
}

}  // namespace

// ---- AppConfig
// ------------------------------------------------------------------------------------

json AppConfig::to_mapping() const {
  json out = json::object();
  for_each_field(*this, [&](const char* name, const auto& member) { out[name] = to_json(member); });
  return out;
}

// Begins with a default record and overwrites the fields whose keys are present, so an absent key
// keeps its default and unknown keys are ignored. A mapping that is not an object gives the
// defaults with the same normalisation applied.
AppConfig AppConfig::from_mapping(const json& mapping) {
  AppConfig config;
  if (mapping.is_object()) {
    for_each_field(config, [&](const char* name, auto& member) {
      const auto it = mapping.find(name);
      if (it != mapping.end()) coerce(*it, member);
    });
  }
  config.system_colors = merge_colors(config.system_colors);
  // An empty list, whether stored that way or left after null entries were skipped, is replaced so
  // that there is at least one trace colour to use.
  if (config.trace_colors.isEmpty()) config.trace_colors = DEFAULT_TRACE_COLORS();
  // Axis names are matched without regard to case or outer spaces: " Index " is stored as "index",
  // and an unrecognised name becomes "hz".
  const QString axis = config.freq_axis.trimmed().toLower();
  config.freq_axis = _FREQ_AXIS_NAMES().contains(axis) ? axis : QStringLiteral("hz");
  return config;
}

// Accepts both grouped and flat layouts by copying everything into one flat object. Later copies
// win: a key in a group replaces the same key at top level, and "session" replaces "parameters".
AppConfig AppConfig::from_file_data(const json& data) {
  json flat = json::object();
  if (data.is_object()) {
    for (auto it = data.begin(); it != data.end(); ++it) {
      if (it.key() != "parameters" && it.key() != "session") flat[it.key()] = *it;
    }
    for (const char* group : {"parameters", "session"}) {
      const auto g = data.find(group);
      // A group that is absent or is not an object is passed over, leaving any top-level values in
      // force.
      if (g == data.end() || !g->is_object()) continue;
      for (auto it = g->begin(); it != g->end(); ++it) flat[it.key()] = *it;
    }
  }
  AppConfig config = from_mapping(flat);
  // Runs after the session values are in, so last_open_dir and last_export_dir from the file are
  // replaced by folders derived from signals_dir and images_dir.
  apply_folder_parameters(config);
  return config;
}

// Insertion order is the order in the file: version, colours, parameters, session. The colours are
// merged again here, so a record holding a partial map still writes the full set of tokens.
json AppConfig::to_file_data() const {
  const json fields = to_mapping();
  json out = json::object();
  out["config_version"] = config_version;
  out["system_colors"] = to_json(merge_colors(system_colors));
  json parameters = json::object();
  for (const QString& key : _PARAMETER_KEYS())
    parameters[key.toStdString()] = fields.at(key.toStdString());
  out["parameters"] = std::move(parameters);
  json session = json::object();
  for (const QString& key : _SESSION_KEYS())
    session[key.toStdString()] = fields.at(key.toStdString());
  out["session"] = std::move(session);
  return out;
}

std::string configuration_file_text(const AppConfig& config) {
  std::string out;
  append_json(out, config.to_file_data(), 2, 0, LINE_END);
  return out;
}

// Changes the record as well as the disk: its folder fields are normalised before the text is
// made, so memory and file agree. Missing parent folders are created, and failures are thrown as
// ConfigFileError.
void AppConfig::save(const QString& path) {
  apply_folder_parameters(*this);
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  if (!QDir().mkpath(folder)) {
    throw ConfigFileError("Cannot create the folder " + folder.toStdString());
  }
  if (info.isDir()) {
    throw ConfigFileError("Cannot write " + path.toStdString() + ": it is a folder");
  }
  const std::string text = configuration_file_text(*this);
  // QSaveFile writes a temporary file beside the target and renames it over the target on commit.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    throw ConfigFileError("Cannot write " + path.toStdString() + ": " +
                          file.errorString().toStdString());
  }
  // The order matters: commit runs only after the full text was accepted, so a short write never
  // replaces the existing file.
  if (file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    // The reason is copied before the write is cancelled, so that the message describes the
    // original failure.
    const std::string reason = file.errorString().toStdString();
    file.cancelWriting();
    throw ConfigFileError("Cannot write " + path.toStdString() + ": " + reason);
  }
}

// Problems in reaching or reading the file throw ConfigFileError; unacceptable content throws
// InvalidValueError. Wrong types inside a valid object are not errors, because coercion handles
// them.
AppConfig AppConfig::load(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) {
    throw ConfigFileError("Configuration file not found: " + path.toStdString());
  }
  if (info.isDir()) {
    throw ConfigFileError("Cannot read " + path.toStdString() + ": it is a folder");
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ConfigFileError("Cannot read " + path.toStdString() + ": " +
                          file.errorString().toStdString());
  }
  // Checked before readAll so that an oversized file is refused without being loaded.
  if (file.size() > MAX_CONFIG_BYTES) {
    throw Travine::InvalidValueError(
        "Configuration file is too large: " + std::to_string(file.size()) + " bytes.");
  }
  const QByteArray bytes = file.readAll();
  // readAll has no return value that signals failure and may hand back partial data, so the
  // device's error state has to be examined before the bytes are used.
  if (file.error() != QFileDevice::NoError) {
    throw ConfigFileError("Cannot read " + path.toStdString() + ": " +
                          file.errorString().toStdString());
  }
  const std::string text = bytes.toStdString();

  std::size_t pos = 0;
  while (pos < text.size()) {
    // decode_utf8 receives pos by reference and moves it along, so the start of the sequence is
    // kept for the error message.
    const std::size_t at = pos;
    if (!Travine::decode_utf8(text, pos)) {
      throw Travine::InvalidValueError("Configuration file is not valid UTF-8 text (byte " +
                                       std::to_string(at) + ").");
    }
  }
  // The JSON parser would skip a byte-order mark silently; a configuration file has none.
  if (text.starts_with("\xEF\xBB\xBF")) {
    throw Travine::InvalidValueError(
        "Configuration file is not valid JSON: unexpected UTF-8 byte-order mark at line 1, "
        "column 1.");
  }

  json data;
  try {
    // The callback runs during parsing, so excessive nesting stops the parse early. The limit also
    // bounds the recursion of append_json, which to_text runs on nested values from the file.
    // Returning true keeps the parsed value.
    data = json::parse(text, [](int depth, json::parse_event_t, json&) {
      if (depth > MAX_JSON_DEPTH) {
        throw Travine::InvalidValueError(
            "Configuration file is not valid JSON: nesting deeper than " +
            std::to_string(MAX_JSON_DEPTH) + " levels.");
      }
      return true;
    });
  } catch (const json::exception& e) {
    throw Travine::InvalidValueError("Configuration file is not valid JSON: " +
                                     parse_error_detail(e));
  }
  if (!data.is_object()) {
    throw Travine::InvalidValueError("Configuration file must contain a JSON object.");
  }
  return from_file_data(data);
}

// ---- Folder rules
// -----------------------------------------------------------------------------------

QString application_directory() {
  // Qt can report the executable's path only while an application object exists. Without one, the
  // process link under /proc is tried, and the current directory is the last resort. The
  // error_code overload makes a failed lookup fall through instead of throwing.
  if (QCoreApplication::instance() != nullptr) {
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString canonical = exe.canonicalPath();
    return canonical.isEmpty() ? exe.absolutePath() : canonical;
  }
  std::error_code ec;
  const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (!ec) return QString::fromStdString(exe.parent_path().string());
  return QDir::currentPath();
}

// Blank text means the application's folder, and relative text is taken from that folder rather
// than the working directory. An existing path comes back with links resolved; a missing one comes
// back absolute but otherwise as written, so a setting for an absent drive or folder survives.
QString canonicalize_folder(const QString& text) {
  QString path = text.trimmed();
  if (path.isEmpty()) return application_directory();
  if (path == "~") {
    path = home_folder();
  } else if (path.startsWith("~/") || path.startsWith("~\\")) {
    // mid(1) drops the tilde and keeps the separator, so "~/signals" becomes the home folder
    // followed by "/signals". A form such as "~name" is not expanded and counts as a relative
    // path.
    path = home_folder() + path.mid(1);
  }
  if (QDir::isRelativePath(path)) path = QDir(application_directory()).filePath(path);
  const QFileInfo info(path);
  if (info.exists()) {
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty()) return canonical;
  }
  return path;
}

// canonicalize_folder may name a folder that does not exist, so this tries it, then the
// application's folder, then the home folder, which is returned without a check.
QString resolved_folder(const QString& text) {
  const QString folder = canonicalize_folder(text);
  if (is_directory(folder)) return folder;
  const QString app = application_directory();
  if (is_directory(app)) return app;
  return home_folder();
}

// The three settings keep the user's choice even when the folder is missing, while the two derived
// fields fall back to an existing one. The settings must be normalised first because the derived
// fields are computed from them. The record is changed in place and returned for chaining.
AppConfig& apply_folder_parameters(AppConfig& config) {
  config.signals_dir = canonicalize_folder(config.signals_dir);
  config.configuration_dir = canonicalize_folder(config.configuration_dir);
  config.images_dir = canonicalize_folder(config.images_dir);
  config.last_open_dir = resolved_folder(config.signals_dir);
  config.last_export_dir = resolved_folder(config.images_dir);
  return config;
}

// Proposes the last configuration file if it lies directly in the configuration folder, and
// otherwise the given name inside that folder. With the folder /data/cfg, a last path of
// /data/cfg/a.json is returned as it is, but /tmp/a.json leads to /data/cfg plus the name. The
// record's folder fields are updated along the way.
QString configuration_file_start(AppConfig& config, const QString& name) {
  apply_folder_parameters(config);
  const QString folder = resolved_folder(config.configuration_dir);
  const QString last = config.last_config_path.trimmed();
  if (!last.isEmpty()) {
    const QFileInfo parent(QFileInfo(last).absolutePath());
    // canonicalFilePath is empty for a path that does not exist, so a missing parent is only
    // tidied textually. The non-empty test below keeps two empty results from counting as a match.
    const QString parent_canonical =
        parent.exists() ? parent.canonicalFilePath() : QDir::cleanPath(parent.filePath());
    const QString folder_canonical = QFileInfo(folder).canonicalFilePath();
    if (!parent_canonical.isEmpty() && parent_canonical == folder_canonical) return last;
  }
  return QDir(folder).filePath(name);
}

// ---- The main window's record
// ----------------------------------------------------------------------

AppConfig snapshot_configuration(ConfigHost& host) {
  // Going through the mapping gives an independent, normalised copy, so the live record is not
  // touched by the changes below. Non-finite numbers fall back to defaults on the way, because
  // coerce refuses them.
  AppConfig config = AppConfig::from_mapping(host.live_config().to_mapping());
  config.config_version = CONFIG_VERSION;
  // The list is rebuilt from the files open now, in the host's order, and does not accumulate
  // earlier ones.
  config.recent_files.clear();
  for (const QString& path : host.open_file_paths()) {
    if (!path.isEmpty()) config.recent_files.append(path);
  }
  config.open_file_filter = host.open_file_filter();
  config.system_colors = merge_colors(config.system_colors);
  apply_folder_parameters(config);
  const QString last = config.last_config_path.trimmed();
  // With no last path, the previous last_config_dir is kept. path() works on the text alone, so
  // the file need not exist.
  if (!last.isEmpty()) config.last_config_dir = QFileInfo(last).path();
  return config;
}

AppConfig collect_configuration(ConfigHost& host) { return snapshot_configuration(host); }

// Starts with the widget itself and climbs through its parents to the nearest host; null input or
// a chain without a host gives null. The dynamic_cast crosses from QWidget to the separate
// ConfigHost interface, which a static_cast could not do. The constness is cast away because the
// caller gets a modifiable host.
ConfigHost* find_config_host(const QWidget* widget) {
  for (QWidget* w = const_cast<QWidget*>(widget); w != nullptr; w = w->parentWidget()) {
    if (auto* host = dynamic_cast<ConfigHost*>(w)) return host;
  }
  return nullptr;
}

// Returns by value, so changing the result does not affect the host. A widget outside any host
// gets built-in defaults; no file is read.
AppConfig host_config(const QWidget* widget) {
  if (ConfigHost* host = find_config_host(widget)) return host->live_config();
  return AppConfig{};
}

}  // namespace kestrion
