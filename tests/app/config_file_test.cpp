// The configuration record: file layout byte for byte, reading both layouts, coercion, errors,
// folder rules and the snapshot taken for saving.

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include "app/config/app_config.h"
#include "app/config/config_host.h"
#include "travine/core/errors.h"

using kestrion::AppConfig;
using json = nlohmann::ordered_json;

namespace {

// Checks that a configuration record survives the way through the flat map and the JSON file.
// Tests build an AppConfig, or take one from a FakeHost window through collect_configuration, save
// it into a temporary folder, and compare the raw bytes or the record that load gives back. The
// reading steps are also tested apart: from_file_data picks values out of the groups, from_mapping
// coerces them, and apply_folder_parameters settles the folders. Since save applies the folder
// rules to the record it is called on, comparisons use the record as it stands after saving.
// read_bytes gives an empty array for a file that cannot be opened.
QByteArray read_bytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// QVERIFY in a helper returns from the helper only: the test is marked as failed, yet its slot
// goes on running. The bytes reach the disk when the local QFile is destroyed, so callers can read
// the file as soon as this returns.
void write_bytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A window stand-in that owns a live record and a file buffer.
class FakeHost : public QWidget, public kestrion::ConfigHost {
 public:
  // Tests change this record directly. Because live_config hands it out by reference, the
  // functions under test see each change at once.
  AppConfig config;
  QStringList paths;
  AppConfig& live_config() override { return config; }
  QStringList open_file_paths() const override { return paths; }
  QString open_file_filter() const override { return "All files (*.*)"; }
};

// The expected file of a default record whose three folders are `dir`.
QByteArray expected_default_file(const QString& dir) {
  // The layout is spelled out in full so that a changed key order, indent, default or number
  // format fails the test. The ten colours appear although a default record holds an empty colour
  // map, because saving fills them in. The literal ends right after the closing brace, so the file
  // has no final newline.
  const QString text = QString(R"({
  "config_version": 1,
  "system_colors": {
    "window": "#1a2330",
    "chrome": "#223044",
    "title": "#15202c",
    "accent": "#1aa3c4",
    "accent_text": "#062328",
    "text": "#e7eef5",
    "button": "#31485f",
    "border": "#4d6a84",
    "plot_background": "#1a2330",
    "plot_foreground": "#e7eef5"
  },
  "parameters": {
    "signals_dir": "@D",
    "configuration_dir": "@D",
    "images_dir": "@D",
    "last_raw_fs": 1000.0,
    "last_raw_dtype": "int16",
    "pen_width": 1.0,
    "trace_colors": [
      "#3ec6e0",
      "#f0c14a",
      "#e07a5f",
      "#81b29a",
      "#c9a0dc",
      "#f4a261",
      "#90be6d",
      "#577590",
      "#f94144",
      "#43aa8b",
      "#277da1",
      "#f9c74f",
      "#9b5de5",
      "#00bbf9",
      "#fee440",
      "#9b2226"
    ],
    "grid": true,
    "grid_alpha": 0.35,
    "marker_size": 6,
    "antialias": true,
    "n": 1024,
    "advance_percent": 1,
    "slide_hops_per_s": 4,
    "gain_percent": 20,
    "auto_range": true,
    "overlay": false,
    "show_time": false,
    "discrete_waveform": false,
    "discrete_dft": false,
    "freq_axis": "hz",
    "dft_window": "rectangular",
    "plot_width": 2200,
    "plot_height": 640
  },
  "session": {
    "last_open_dir": "@D",
    "last_config_path": "",
    "last_config_dir": "",
    "last_export_dir": "@D",
    "recent_files": [],
    "open_file_filter": ""
  }
})");
  // The placeholder stands in five places: the three folders of the record, plus last_open_dir and
  // last_export_dir, which the folder rules set during the save. The path goes in without JSON
  // escaping, so it must hold no quotes, backslashes or control characters.
  QString out = text;
  out.replace("@D", dir);
  return out.toUtf8();
}

}  // namespace

// Qt Test runs the private slots as separate tests, and a slot whose name ends in _data supplies
// the rows for the slot of the same name without it. The class has no fields, and slots that need
// files make their own temporary folder, so no test relies on what an earlier one left behind.
class ConfigFileTest : public QObject {
  Q_OBJECT

 private slots:
  void savesTheFileLayoutByteForByte() {
    QTemporaryDir tmp;
    // The folder rules make paths canonical. Where the temporary folder is reached through a
    // symbolic link, the plain path would differ from the saved one, so the expected text is built
    // from the canonical form.
    const QString dir = QFileInfo(tmp.path()).canonicalFilePath();
    AppConfig config;
    config.signals_dir = config.configuration_dir = config.images_dir = dir;
    // Neither sub nor sub/folder exists yet, so this also requires save to create the missing
    // parent folders.
    const QString path = dir + "/sub/folder/kestrion_config.json";
    config.save(path);
    QCOMPARE(read_bytes(path), expected_default_file(dir));
    // The save applied the folder rules to the record itself.
    QCOMPARE(config.last_open_dir, dir);
    QCOMPARE(config.last_export_dir, dir);
  }

  void writesNonAsciiUnescapedAndControlsEscaped() {
    QTemporaryDir tmp;
    AppConfig config;
    config.recent_files = {QString::fromUtf8("/data/Gr\u00fc\u00dfe \u2014 \u4fe1\u53f7.sig"),
                           "tab\there \"q\" back\\slash\x01"};
    config.dft_window = "hft95";
    config.pen_width = 2.5;
    // In double arithmetic this sum is not 0.3. The file must carry 0.30000000000000004, the
    // shortest text that reads back as the same double; rounding it on output would break the
    // round trip.
    config.grid_alpha = 0.1 + 0.2;
    // Large reals switch to exponent form, so 1e16 is written as 1e+16 and still reads back as a
    // real and not as an integer.
    config.last_raw_fs = 1e16;
    const QString path = tmp.filePath("c.json");
    config.save(path);
    const QByteArray bytes = read_bytes(path);
    QVERIFY(bytes.contains(
        QString::fromUtf8("\"/data/Gr\u00fc\u00dfe \u2014 \u4fe1\u53f7.sig\"").toUtf8()));
    QVERIFY(bytes.contains("\"tab\\there \\\"q\\\" back\\\\slash\\u0001\""));
    QVERIFY(bytes.contains("\"pen_width\": 2.5,"));
    QVERIFY(bytes.contains("\"grid_alpha\": 0.30000000000000004,"));
    QVERIFY(bytes.contains("\"last_raw_fs\": 1e+16,"));
    QVERIFY(!bytes.endsWith('\n'));
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
  }

  void roundTripsASnapshot() {
    QTemporaryDir tmp;
    FakeHost host;
    host.config.n = 4096;
    host.config.grid = false;
    host.config.freq_axis = "normalized";
    host.config.trace_colors = {"#112233", "#445566", "#778899"};
    // Only one colour is set here. The snapshot has to complete the map to ten entries while
    // keeping this value, which the size and accent checks below confirm.
    host.config.system_colors = {{"accent", "#ff8800"}};
    host.config.last_config_path = tmp.filePath("cfg/kestrion_config.json");
    // The empty string plays a window without a file on disk; collect_configuration must leave it
    // out of recent_files and keep the order of the others.
    host.paths = {"/a/one.sig", "", "/b/two.h5"};
    AppConfig snapshot = kestrion::collect_configuration(host);
    QCOMPARE(snapshot.recent_files, QStringList({"/a/one.sig", "/b/two.h5"}));
    QCOMPARE(snapshot.open_file_filter, QString("All files (*.*)"));
    // last_config_dir is not set by the test: it is derived from last_config_path, even though the
    // cfg folder does not exist until the save below.
    QCOMPARE(snapshot.last_config_dir, tmp.filePath("cfg"));
    QCOMPARE(snapshot.system_colors.size(), std::size_t(10));
    QCOMPARE(kestrion::color_of(snapshot.system_colors, "accent"), QString("#ff8800"));
    // The live record is not touched by taking a snapshot.
    QVERIFY(host.config.recent_files.isEmpty());

    const QString path = tmp.filePath("cfg/kestrion_config.json");
    // The copy is saved and then compared, not the snapshot, because save may alter the folder
    // fields of the record it works on.
    AppConfig written = snapshot;
    written.save(path);
    QCOMPARE(AppConfig::load(path), written);
    // Saving the loaded record again gives the same bytes.
    AppConfig again = AppConfig::load(path);
    // Equal bytes after a second save show that saving settles at once: loading and applying the
    // folder rules again changes nothing more.
    again.save(tmp.filePath("again.json"));
    QCOMPARE(read_bytes(tmp.filePath("again.json")), read_bytes(path));
  }

  // An empty map in memory and the ten defaults in a file mean the same thing, so a default record
  // and its loaded copy differ in system_colors. Code that compares records must complete the map
  // first, as copyingThroughTheMappingKeepsEveryField does.
  void emptyColourMapComesBackAsTheTenDefaults() {
    QTemporaryDir tmp;
    AppConfig config;
    QVERIFY(config.system_colors.empty());
    config.save(tmp.filePath("c.json"));
    QCOMPARE(AppConfig::load(tmp.filePath("c.json")).system_colors, kestrion::DEFAULT_COLORS());
  }

  void readsTheFlatLayout() {
    QTemporaryDir tmp;
    write_bytes(tmp.filePath("flat.json"), R"({"n": 2048, "grid": false})");
    const AppConfig config = AppConfig::load(tmp.filePath("flat.json"));
    // The expected record starts from an empty mapping and not from AppConfig{}, since
    // from_mapping fills in the ten colours. The folder rules are then applied by hand because
    // load applies them too; with blank folders they give the application directory.
    AppConfig expected = AppConfig::from_mapping(json::object());
    expected.n = 2048;
    expected.grid = false;
    kestrion::apply_folder_parameters(expected);
    QCOMPARE(config, expected);
    const QString app = kestrion::application_directory();
    QCOMPARE(config.signals_dir, app);
    QCOMPARE(config.configuration_dir, app);
    QCOMPARE(config.images_dir, app);
  }

  // Precedence runs from the top level, through parameters, to session. Here n is 1 at the top and
  // 2 in parameters, so 2 wins; gain_percent exists only at the top, so 7 is kept; recent_files
  // stands in both groups and the session value is taken. The unknown key is passed over without
  // an error.
  void groupsWinOverTopLevelAndSessionOverParameters() {
    const json data = json::parse(R"({
      "n": 1, "gain_percent": 7, "Grid": false, "unknown": 3,
      "parameters": {"n": 2, "last_open_dir": "/p", "recent_files": ["/p.sig"]},
      "session": {"recent_files": ["/s.sig"]}
    })");
    const AppConfig config = AppConfig::from_file_data(data);
    QCOMPARE(config.n, std::int64_t(2));
    QCOMPARE(config.gain_percent, std::int64_t(7));
    QCOMPARE(config.grid, true);  // names match exactly, case included
    QCOMPARE(config.recent_files, QStringList({"/s.sig"}));
  }

  // A group of the wrong type counts as absent and does not reject the file. The top-level n is
  // still read, which 99 proves because the default is 1024.
  void groupsThatAreNotObjectsAreIgnored() {
    const AppConfig config =
        AppConfig::from_file_data(json::parse(R"({"n": 99, "parameters": [1], "session": 3})"));
    QCOMPARE(config.n, std::int64_t(99));
  }

  // Each row names a field, the JSON text put into it, and the JSON text expected in the flat map
  // afterwards. String values therefore carry their own quotes inside the raw literal. The word
  // default in the last column, which is not JSON, stands for the field's value in a fresh record.
  // Rows marked "stays" expect a value that cannot be converted to leave the default, such as 1024
  // for n, without an error.
  void coercion_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");  // the field's value in the flat map afterwards

    QTest::newRow("int from int-string") << "n"
                                         << R"("512")"
                                         << "512";
    QTest::newRow("int from blank-padded signed string") << "n"
                                                         << R"("  -12 ")"
                                                         << "-12";
    QTest::newRow("int from plus sign") << "n"
                                        << R"("+7")"
                                        << "7";
    // A string must be a whole number in full to count. The real number 512.9 is truncated to 512
    // in a later row, but the string "512.5" is refused outright.
    QTest::newRow("int from real string stays") << "n"
                                                << R"("512.5")"
                                                << "1024";
    QTest::newRow("int from null stays") << "n"
                                         << "null"
                                         << "1024";
    QTest::newRow("int from real truncates") << "n"
                                             << "512.9"
                                             << "512";
    // Truncation goes towards zero, so -3.7 gives -3; rounding down would give -4.
    QTest::newRow("int from negative real truncates") << "n"
                                                      << "-3.7"
                                                      << "-3";
    QTest::newRow("int from true") << "n"
                                   << "true"
                                   << "1";
    QTest::newRow("int from false") << "n"
                                    << "false"
                                    << "0";
    QTest::newRow("int from array stays") << "n"
                                          << "[5]"
                                          << "1024";
    // The range has to be tested before the cast: converting a double outside the range of a
    // 64-bit integer is undefined behaviour in C++.
    QTest::newRow("int from huge real stays") << "n"
                                              << "1e300"
                                              << "1024";
    // This is 2^64 - 1. The JSON library holds it as an unsigned integer, but it does not fit the
    // signed 64-bit field, where an unchecked conversion would wrap to -1.
    QTest::newRow("int from huge integer stays") << "n"
                                                 << "18446744073709551615"
                                                 << "1024";
    QTest::newRow("int from overflowing string stays") << "n"
                                                       << R"("99999999999999999999")"
                                                       << "1024";
    // Text becomes a bool by being empty or not, and its words are not read, so the string "false"
    // turns the option on.
    QTest::newRow("bool from non-empty string") << "grid"
                                                << R"("false")"
                                                << "true";
    QTest::newRow("bool from empty string") << "grid"
                                            << "\"\""
                                            << "false";
    QTest::newRow("bool from zero") << "grid"
                                    << "0"
                                    << "false";
    QTest::newRow("bool from zero real") << "grid"
                                         << "0.0"
                                         << "false";
    QTest::newRow("bool from number") << "grid"
                                      << "2"
                                      << "true";
    // Null means false for a bool, while a number field keeps its default on null. antialias is on
    // by default, so false shows that the value was really applied.
    QTest::newRow("bool from null") << "antialias"
                                    << "null"
                                    << "false";
    QTest::newRow("bool from empty array") << "grid"
                                           << "[]"
                                           << "false";
    QTest::newRow("bool from empty object") << "grid"
                                            << "{}"
                                            << "false";
    // Only the emptiness of an array counts, not what it holds, so an array with a single zero is
    // true. overlay is off by default, which makes the change visible.
    QTest::newRow("bool from non-empty array") << "overlay"
                                               << "[0]"
                                               << "true";
    QTest::newRow("real from int") << "last_raw_fs"
                                   << "8000"
                                   << "8000.0";
    QTest::newRow("real from true") << "pen_width"
                                    << "true"
                                    << "1.0";
    QTest::newRow("real from string") << "grid_alpha"
                                      << R"(" 0.5 ")"
                                      << "0.5";
    QTest::newRow("real from exponent string") << "last_raw_fs"
                                               << R"("1e3")"
                                               << "1000.0";
    QTest::newRow("real from word stays") << "last_raw_fs"
                                          << R"("fast")"
                                          << "1000.0";
    // JSON has no way to write infinity, so a non-finite value taken into the record could not be
    // saved and read back. The default is kept instead.
    QTest::newRow("real from inf string stays") << "last_raw_fs"
                                                << R"("inf")"
                                                << "1000.0";
    QTest::newRow("real from object stays") << "pen_width"
                                            << R"({"a": 1})"
                                            << "1.0";
    QTest::newRow("text from string") << "dft_window"
                                      << R"("hft95")"
                                      << R"("hft95")";
    QTest::newRow("text from number") << "last_raw_dtype"
                                      << "5"
                                      << R"("5")";
    QTest::newRow("text from real") << "dft_window"
                                    << "2.5"
                                    << R"("2.5")";
    QTest::newRow("text from bool") << "signals_dir"
                                    << "true"
                                    << R"("true")";
    QTest::newRow("text from null") << "dft_window"
                                    << "null"
                                    << R"("null")";
    // The array is turned into text with a blank after the comma. The JSON library's compact dump
    // leaves that blank out, so using it directly here would change the result.
    QTest::newRow("text from array") << "dft_window"
                                     << R"([1, "a"])"
                                     << "\"[1, \\\"a\\\"]\"";
    QTest::newRow("freq axis trimmed and lower-cased") << "freq_axis"
                                                       << R"("  INDEX ")"
                                                       << R"("index")";
    // A frequency axis outside the accepted names falls back to hz and is not stored as given. The
    // name is trimmed and lower-cased before it is checked, as the row above shows.
    QTest::newRow("freq axis unknown") << "freq_axis"
                                       << R"("bark")"
                                       << R"("hz")";
    // An empty list is treated like a wrong type, so the default colours return and the record
    // does not end up with no trace colour at all.
    QTest::newRow("trace colours empty array") << "trace_colors"
                                               << "[]"
                                               << "default";
    QTest::newRow("trace colours string") << "trace_colors"
                                          << R"("#ffffff")"
                                          << "default";
    // Null entries are dropped one by one and the rest of the list is kept. Other non-strings are
    // turned into text, so 1 becomes "1" in the next row.
    QTest::newRow("trace colours with null") << "trace_colors"
                                             << R"(["#102030", null])"
                                             << R"(["#102030"])";
    QTest::newRow("trace colours non-strings") << "trace_colors"
                                               << R"([1, true])"
                                               << R"(["1", "true"])";
    QTest::newRow("recent files drop nulls") << "recent_files"
                                             << R"([null, "/a", 2])"
                                             << R"(["/a", "2"])";
    QTest::newRow("recent files from object stays") << "recent_files"
                                                    << R"({"a": 1})"
                                                    << "[]";
  }

  void coercion() {
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    json mapping = json::object();
    mapping[field.toStdString()] = json::parse(value.toStdString());
    // The value makes the full trip: parsed, coerced into the typed field, then written back to
    // the flat map. Comparing there lets one test body serve fields of every type.
    const json got = AppConfig::from_mapping(mapping).to_mapping().at(field.toStdString());
    json want;
    if (expected == "default") {
      want = AppConfig{}.to_mapping().at(field.toStdString());
    } else {
      want = json::parse(expected.toStdString());
    }
    // Reals are compared as numbers, but only after checking that the field came back as a real:
    // 8000 put into last_raw_fs must return as 8000.0. Other values are compared by their dumped
    // text, which keeps 5 and "5" apart.
    if (want.is_number_float() || got.is_number_float()) {
      QVERIFY2(got.is_number_float(), got.dump().c_str());
      QCOMPARE(got.get<double>(), want.get<double>());
    } else {
      QCOMPARE(QString::fromStdString(got.dump()), QString::fromStdString(want.dump()));
    }
  }

  // Four cases in one map: a valid colour replaces the default, an unknown token is dropped, and
  // an empty or null colour keeps the default. A value that is no object at all gives the plain
  // defaults.
  void systemColoursAreMergedOverTheDefaults() {
    const json mapping = json::parse(
        "{\"system_colors\": {\"accent\": \"#ff0000\", \"sparkle\": \"#00ff00\", "
        "\"text\": \"\", \"title\": null}}");
    kestrion::ColorMap expected = kestrion::DEFAULT_COLORS();
    for (auto& [token, color] : expected) {
      if (token == "accent") color = "#ff0000";
    }
    QCOMPARE(AppConfig::from_mapping(mapping).system_colors, expected);
    QCOMPARE(AppConfig::from_mapping(json::parse(R"({"system_colors": "red"})")).system_colors,
             kestrion::DEFAULT_COLORS());
  }

  void copyingThroughTheMappingKeepsEveryField() {
    AppConfig config;
    config.n = 77;
    config.recent_files = {"/x"};
    config.last_raw_dtype = "float32";
    // The map is completed before the comparison because from_mapping returns all ten colours;
    // with the window entry alone the two records would not be equal. The folders stay blank on
    // both sides, as from_mapping does not run the folder rules.
    config.system_colors = kestrion::merge_colors({{"window", "#000000"}});
    QCOMPARE(AppConfig::from_mapping(config.to_mapping()), config);
    // The count guards against a field that is added to the record but left out of the mapping. It
    // agrees with the expected file: 24 parameters, 6 session values, the colour map and
    // config_version make 32.
    QCOMPARE(config.to_mapping().size(), std::size_t(32));
  }

  void readErrors_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");
    QTest::newRow("array") << QByteArray("[1, 2]")
                           << "Configuration file must contain a JSON object.";
    QTest::newRow("string") << QByteArray("\"text\"")
                            << "Configuration file must contain a JSON object.";
    // The JSON library skips a byte-order mark silently, so the loader has to look for it before
    // parsing to be able to report it.
    QTest::newRow("byte-order mark")
        << QByteArray("\xEF\xBB\xBF{}")
        << "Configuration file is not valid JSON: unexpected UTF-8 byte-order mark at line 1, "
           "column 1.";
    // The byte position counts from zero: seven bytes, from the opening brace to the quote that
    // starts the value, stand before the bad one.
    QTest::newRow("not UTF-8") << QByteArray("{\"a\": \"\xff\"}")
                               << "Configuration file is not valid UTF-8 text (byte 7).";
    QTest::newRow("empty")
        << QByteArray("")
        << "Configuration file is not valid JSON: parse error at line 1, column 1: syntax error "
           "while parsing value - unexpected end of input; expected '[', '{', or a literal";
    // Columns count from one. The text is six characters long, so the missing value is reported at
    // column 7, just past the end.
    QTest::newRow("truncated")
        << QByteArray("{\"n\": ")
        << "Configuration file is not valid JSON: parse error at line 1, column 7: syntax error "
           "while parsing value - unexpected end of input; expected '[', '{', or a literal";
    // The library reports this as an out-of-range error and not as a parse error, so the loader
    // must turn both kinds into the same exception type.
    QTest::newRow("number overflow")
        << QByteArray("{\"n\": 1e999}")
        << "Configuration file is not valid JSON: number overflow parsing '1e999'";
    // None of these brackets is closed, so the text is truncated as well. Getting the nesting
    // message means the depth limit stops the reading long before the end of the input is reached.
    QTest::newRow("deep nesting")
        << QByteArray(100000, '[')
        << "Configuration file is not valid JSON: nesting deeper than 256 levels.";
  }

  // Bad content raises InvalidValueError, while trouble with the file itself raises
  // ConfigFileError, as fileSystemErrors shows. Messages are compared in full, and some include
  // the JSON library's own wording, so a library update can change the expected texts.
  void readErrors() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QTemporaryDir tmp;
    write_bytes(tmp.filePath("bad.json"), bytes);
    try {
      AppConfig::load(tmp.filePath("bad.json"));
      QFAIL("no error");
    } catch (const Travine::InvalidValueError& e) {
      QCOMPARE(QString::fromUtf8(e.what()), message);
    }
  }

  void fileSystemErrors() {
    QTemporaryDir tmp;
    const QString missing = tmp.filePath("missing.json");
    try {
      AppConfig::load(missing);
      QFAIL("no error");
    } catch (const kestrion::ConfigFileError& e) {
      QCOMPARE(QString::fromUtf8(e.what()), "Configuration file not found: " + missing);
    }
    try {
      AppConfig::load(tmp.path());
      QFAIL("no error");
    } catch (const kestrion::ConfigFileError& e) {
      QCOMPARE(QString::fromUtf8(e.what()), "Cannot read " + tmp.path() + ": it is a folder");
    }
    AppConfig config;
    try {
      config.save(tmp.path());
      QFAIL("no error");
    } catch (const kestrion::ConfigFileError& e) {
      QCOMPARE(QString::fromUtf8(e.what()), "Cannot write " + tmp.path() + ": it is a folder");
    }
    // A folder that cannot be created: its parent is a file.
    write_bytes(tmp.filePath("file"), "x");
    // The parent named "file" is a regular file, so the folder sub cannot be made below it. The
    // failure must reach the caller as the same exception type as the other file system errors.
    QVERIFY_THROWS_EXCEPTION(kestrion::ConfigFileError,
                             config.save(tmp.filePath("file/sub/c.json")));
  }

  void failedSaveKeepsThePreviousFile() {
    if (::geteuid() == 0) {
      QSKIP("root ignores folder permissions");
    }
    QTemporaryDir tmp;
    const QString path = tmp.filePath("c.json");
    write_bytes(path, "previous");
    // Without write permission no new entry can be made in the folder, although the existing file
    // itself stays writable. A save that overwrote c.json in place would succeed here, so the
    // expected exception shows that new content goes to a separate file first.
    QFile::setPermissions(tmp.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    AppConfig config;
    QVERIFY_THROWS_EXCEPTION(kestrion::ConfigFileError, config.save(path));
    // The permission has to come back before the temporary folder is destroyed, or its contents
    // could not be removed.
    QFile::setPermissions(tmp.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(read_bytes(path), QByteArray("previous"));
    // The file list shows that the failed attempt left no partial or temporary file beside the old
    // one.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList({"c.json"}));
  }

  void saveReplacesAnExistingFile() {
    QTemporaryDir tmp;
    const QString path = tmp.filePath("c.json");
    // The old content is far longer than a saved record. Any part of it left behind would follow
    // the new JSON and make the load below fail.
    write_bytes(path, QByteArray(100000, 'x'));
    AppConfig config;
    config.n = 3;
    config.save(path);
    QCOMPARE(AppConfig::load(path).n, std::int64_t(3));
    QCOMPARE(QDir(tmp.path()).entryList(QDir::Files), QStringList({"c.json"}));
  }

  void folderRules() {
    const QString app = kestrion::application_directory();
    QVERIFY(QFileInfo(app).isDir());
    QCOMPARE(kestrion::canonicalize_folder(""), app);
    QCOMPARE(kestrion::canonicalize_folder("   "), app);
    QCOMPARE(kestrion::canonicalize_folder("~"), QFileInfo(QDir::homePath()).canonicalFilePath());
    // Relative names are joined to the application directory, not to the current working
    // directory, and this also holds when the folder does not exist. A missing absolute folder is
    // likewise returned and not replaced.
    QCOMPARE(kestrion::canonicalize_folder("no_such_sub/x"), app + "/no_such_sub/x");
    QCOMPARE(kestrion::canonicalize_folder("/no/such/folder"), QString("/no/such/folder"));

    // A relative folder that exists is joined to the application directory and made canonical.
    QTemporaryDir sub(app + "/cfgtest-XXXXXX");
    const QString name = QFileInfo(sub.path()).fileName();
    QCOMPARE(kestrion::canonicalize_folder("./" + name + "/../" + name), app + "/" + name);

    QTemporaryDir tmp;
    const QString real = QFileInfo(tmp.path()).canonicalFilePath();
    // The link sits inside the folder it points to, which is enough to show that links are
    // followed and that surrounding blanks are trimmed first.
    QVERIFY(QFile::link(real, tmp.filePath("link")));
    QCOMPARE(kestrion::canonicalize_folder(" " + tmp.filePath("link") + " "), real);

    QCOMPARE(kestrion::resolved_folder(real), real);
    // resolved_folder is stricter than canonicalize_folder: the path must be an existing folder,
    // otherwise the application directory is returned. A path to a regular file counts as unusable
    // too.
    QCOMPARE(kestrion::resolved_folder("/no/such/folder"), app);
    write_bytes(tmp.filePath("file.txt"), "x");
    QCOMPARE(kestrion::resolved_folder(tmp.filePath("file.txt")), app);
  }

  // The three configured folders are only made canonical, so a missing images_dir keeps its text.
  // The two last-used folders are overwritten whatever they held, and they must be usable:
  // last_open_dir takes the existing signals_dir, and last_export_dir ends at the application
  // directory.
  void applyFolderParametersFillsEveryFolder() {
    QTemporaryDir tmp;
    const QString real = QFileInfo(tmp.path()).canonicalFilePath();
    AppConfig config;
    config.signals_dir = real;
    config.images_dir = "/no/such/images";
    config.last_open_dir = "/elsewhere";
    config.last_export_dir = "/elsewhere";
    kestrion::apply_folder_parameters(config);
    const QString app = kestrion::application_directory();
    QCOMPARE(config.configuration_dir, app);
    QCOMPARE(config.images_dir, QString("/no/such/images"));
    QCOMPARE(config.last_open_dir, real);
    QCOMPARE(config.last_export_dir, app);
  }

  void configurationFileStart() {
    QTemporaryDir tmp;
    const QString real = QFileInfo(tmp.path()).canonicalFilePath();
    AppConfig config;
    config.configuration_dir = real;
    QCOMPARE(kestrion::configuration_file_start(config), real + "/kestrion_config.json");
    // This path lies outside configuration_dir, so it is passed over and the start is the
    // configuration folder with the default file name, or with the name given as the second
    // argument.
    config.last_config_path = "/another/place/mine.json";
    QCOMPARE(kestrion::configuration_file_start(config), real + "/kestrion_config.json");
    QCOMPARE(kestrion::configuration_file_start(config, "x.json"), real + "/x.json");
    // A last path inside configuration_dir is used, after trimming. For a folder /c, "
    // /c/mine.json " gives /c/mine.json.
    config.last_config_path = "  " + real + "/mine.json ";
    QCOMPARE(kestrion::configuration_file_start(config), real + "/mine.json");
    // The folder rules ran on the record.
    QCOMPARE(config.signals_dir, kestrion::application_directory());
  }

  void hostConfigFindsTheOwningWindow() {
    FakeHost host;
    host.config.n = 333;
    // The children are declared after the host and so are destroyed first. In the other order the
    // parent would try to delete widgets that live on the stack.
    QWidget child(&host);
    QWidget grandchild(&child);
    QCOMPARE(kestrion::host_config(&grandchild).n, std::int64_t(333));
    // The search climbs the parent chain, two steps here. The result is a ConfigHost pointer and
    // &host a FakeHost pointer, so the plain == lets the compiler convert to the base before
    // comparing.
    QVERIFY(kestrion::find_config_host(&grandchild) == &host);
    QWidget orphan;
    QCOMPARE(kestrion::host_config(&orphan), AppConfig{});
    // A widget without a host above it, and a null pointer, both give a default record, so callers
    // need no check of their own.
    QCOMPARE(kestrion::host_config(nullptr), AppConfig{});
    // Nothing is cached: a later change of the live record is seen.
    host.config.n = 444;
    QCOMPARE(kestrion::host_config(&child).n, std::int64_t(444));
  }
};

// The macro creates the application object before any slot runs, which the widgets in these tests
// need. The moc output is included below it because the class with Q_OBJECT is declared in a
// source file and not in a header.
QTEST_MAIN(ConfigFileTest)
#include "config_file_test.moc"
