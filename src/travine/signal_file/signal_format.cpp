/*
 * Translates between signal formats, their names and their file extensions. The extension lookups
 * all scan one constant table, filtered by the requested extension set, and name lookup reuses the
 * format-to-name switch, so both directions agree.
 */
#include "travine/signal_file/signal_format.h"

#include <algorithm>
#include <array>

#include "travine/core/ascii_case.h"

namespace Travine {

namespace {

struct ExtensionRow {
  std::string_view extension;
  SignalFormat format;
  bool short_form;
};

// Row order matters: the extensions of one format are returned in it, so ".h5" comes before
// ".hdf5". The array size must grow with a new row.
constexpr std::array<ExtensionRow, 7> EXTENSIONS = {{
    {".h5", SignalFormat::hdf5, false},
    {".hdf5", SignalFormat::hdf5, false},
    {".parquet", SignalFormat::parquet, false},
    {".pq", SignalFormat::parquet, true},
    {".mat", SignalFormat::mat, false},
    {".csv", SignalFormat::csv, false},
    {".sig", SignalFormat::sig, false},
}};

// A format left out here could not be found by its name, even if the switch below names it.
constexpr std::array<SignalFormat, 5> FORMATS = {SignalFormat::hdf5, SignalFormat::parquet,
                                                 SignalFormat::mat, SignalFormat::csv,
                                                 SignalFormat::sig};

// Rows marked short, such as ".pq", count only in the wider set; the others belong to both.
bool in_set(const ExtensionRow& row, ExtensionSet set) {
  return set == ExtensionSet::with_short_forms || !row.short_form;
}

}  // namespace

const char* signal_format_name(SignalFormat format) {
  switch (format) {
    case SignalFormat::hdf5:
      return "hdf5";
    case SignalFormat::parquet:
      return "parquet";
    case SignalFormat::mat:
      return "mat";
    case SignalFormat::csv:
      return "csv";
    case SignalFormat::sig:
      return "sig";
  }
  return "";
}

std::optional<SignalFormat> signal_format_named(std::string_view name) {
  for (SignalFormat format : FORMATS) {
    if (name == signal_format_name(format)) return format;
  }
  return std::nullopt;
}

std::optional<SignalFormat> signal_format_for_extension(std::string_view extension,
                                                        ExtensionSet set) {
  const std::string lower = ascii_lower(extension);
  for (const ExtensionRow& row : EXTENSIONS) {
    // Table entries are lower case, so only the argument needs folding: ".H5" matches ".h5", but
    // "h5" without the dot matches nothing.
    if (row.extension == lower && in_set(row, set)) return row.format;
  }
  return std::nullopt;
}

std::vector<std::string> signal_format_extensions(SignalFormat format, ExtensionSet set) {
  std::vector<std::string> out;
  for (const ExtensionRow& row : EXTENSIONS) {
    if (row.format == format && in_set(row, set)) out.emplace_back(row.extension);
  }
  return out;
}

std::vector<std::string> signal_file_extensions(ExtensionSet set) {
  std::vector<std::string> out;
  for (const ExtensionRow& row : EXTENSIONS) {
    if (in_set(row, set)) out.emplace_back(row.extension);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace Travine
