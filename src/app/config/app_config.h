#pragma once
// The application's configuration record, its colour tokens and its JSON file.
//
// The main window holds the one live record; plot windows read it through `host_config` at every
// use. The file is written in a fixed, readable layout (groups "system_colors", "parameters" and
// "session") and read back from that layout or from the older flat one.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

class QWidget;

namespace kestrion {

class ConfigHost;

// A file-system failure while reading or writing a configuration file. Invalid JSON and a
// top level that is not an object raise Travine::InvalidValueError instead.
class ConfigFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Colour tokens in order: token name → colour text ("#rrggbb").
using ColorMap = std::vector<std::pair<QString, QString>>;

inline const QString DEFAULT_CONFIG_NAME = QStringLiteral("kestrion_config.json");
inline constexpr std::int64_t CONFIG_VERSION = 1;

// The ten colour tokens with their defaults, in their fixed order.
const ColorMap& DEFAULT_COLORS();
// The 16 default trace colours, trace 1 first.
const QStringList& DEFAULT_TRACE_COLORS();
// The accepted frequency-axis names: "hz", "index", "normalized".
const QStringList& _FREQ_AXIS_NAMES();
// Field names of the three folders, the "parameters" group and the "session" group, in file order.
const QStringList& _FOLDER_KEYS();
const QStringList& _PARAMETER_KEYS();
const QStringList& _SESSION_KEYS();

// The colour of `token` in `colors`, or an empty text when the map lacks it.
QString color_of(const ColorMap& colors, const QString& token);

// All ten tokens in token order: the defaults, replaced by every entry of `colors` whose key is a
// token and whose value is a non-empty text. Other entries are ignored.
ColorMap merge_colors(const ColorMap& colors = {});

struct AppConfig {
  std::int64_t config_version = CONFIG_VERSION;
  QString last_open_dir;
  QString last_config_path;
  QString last_config_dir;
  QString last_export_dir;
  QStringList recent_files;
  QString signals_dir;
  QString configuration_dir;
  QString images_dir;
  double last_raw_fs = 1000.0;
  QString last_raw_dtype = QStringLiteral("int16");
  QString open_file_filter;
  double pen_width = 1.0;
  QStringList trace_colors = DEFAULT_TRACE_COLORS();
  bool grid = true;
  double grid_alpha = 0.35;
  std::int64_t marker_size = 6;
  bool antialias = true;
  ColorMap system_colors;  // empty means all defaults
  std::int64_t n = 1024;
  std::int64_t advance_percent = 1;
  std::int64_t slide_hops_per_s = 4;
  std::int64_t gain_percent = 20;
  bool auto_range = true;
  bool overlay = false;
  bool show_time = false;
  bool discrete_waveform = false;
  bool discrete_dft = false;
  QString freq_axis = QStringLiteral("hz");
  QString dft_window = QStringLiteral("rectangular");
  std::int64_t plot_width = 2200;
  std::int64_t plot_height = 640;

  bool operator==(const AppConfig&) const = default;

  // Applies the folder rules to this record, creates the file's folder and writes the file through
  // a temporary file in the same folder that then replaces the target, so a failed save leaves
  // any previous file intact. Throws ConfigFileError.
  void save(const QString& path);

  // Reads a configuration file. Throws ConfigFileError when the file cannot be read and
  // Travine::InvalidValueError when it is not UTF-8 JSON holding an object.
  static AppConfig load(const QString& path);
  // A record from a parsed file (grouped or flat layout), with the folder rules applied.
  static AppConfig from_file_data(const nlohmann::ordered_json& data);
  // A record from a flat map of field name → JSON value, with the coercion and cleaning rules.
  // Names that are not fields are ignored; a value that is not an object gives the defaults.
  static AppConfig from_mapping(const nlohmann::ordered_json& mapping);
  // Every field as a flat map, in field order; from_mapping(to_mapping()) copies a record.
  nlohmann::ordered_json to_mapping() const;
  // The file's JSON object (the four groups), as `save` writes it.
  nlohmann::ordered_json to_file_data() const;
};

// The file text of a record exactly as `save` writes it (no folder rules applied here).
std::string configuration_file_text(const AppConfig& config);

// The folder that contains the running executable, links resolved.
QString application_directory();
// The canonical absolute form of a configured folder: empty → the application directory; a
// leading "~" → the home folder; relative → joined to the application directory; canonical when
// it exists, else the joined path unchanged.
QString canonicalize_folder(const QString& text);
// An existing folder to start a file dialog in: the configured folder, else the application
// directory, else the home folder.
QString resolved_folder(const QString& text);
// Canonicalises the three folders in place and derives `last_open_dir` and `last_export_dir`.
AppConfig& apply_folder_parameters(AppConfig& config);
// The path proposed by the Read and Save Configuration dialogs. Applies the folder rules to
// `config` first.
QString configuration_file_start(AppConfig& config, const QString& name = DEFAULT_CONFIG_NAME);

// A fresh, cleaned record of everything Save Configuration writes: the host's live record with
// the open files as `recent_files`, the Open filter, merged colours and the folder rules applied.
AppConfig snapshot_configuration(ConfigHost& host);
AppConfig collect_configuration(ConfigHost& host);

// The nearest ConfigHost among `widget` and its ancestors, or nullptr.
ConfigHost* find_config_host(const QWidget* widget);
// The live record of the main window that owns `widget` (a copy), or a default record.
AppConfig host_config(const QWidget* widget);

}  // namespace kestrion
