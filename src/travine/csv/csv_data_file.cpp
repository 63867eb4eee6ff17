/*
 * Reads CSV files into records of named vectors and finds vectors again, either in a record or in
 * the shared registry DATA_VECTORS. read_csv_file() checks the path, has the table parsed, turns
 * its columns into vectors one at a time, fills in the metadata and, if asked, registers the
 * vectors last. load_csv_files() lists the paths with _iter_csv_paths() and calls read_csv_file()
 * on each. The get_csv_variable() forms that take no record depend on an earlier registration.
 */
#include "travine/csv/csv_data_file.h"

#include <fnmatch.h>

#include <algorithm>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/csv/csv_dataframe.h"
#include "travine/csv/csv_source.h"
#include "travine/files/paths.h"
#include "travine/registry/data_vectors.h"
#include "travine/table/series_to_vector.h"

namespace Travine {

namespace {

// _as_path, then refuse a directory.
std::filesystem::path checked_csv_path(const std::filesystem::path& path) {
  std::filesystem::path p = _as_path(path);
  std::error_code ec;
  // The error_code form doesn't throw when the path can't be examined. A path that doesn't exist
  // counts as no directory and passes, so opening it later is what fails.
  if (std::filesystem::is_directory(p, ec)) {
    throw IsADirectoryError("Expected a CSV file, got a directory: " + path_form(p));
  }
  return p;
}

Array lookup(const VectorMap& vectors, const std::string& name) {
  if (const Array* a = vectors.find(name)) return *a;
  throw MissingKeyError("Variable " + quoted_form(name) +
                        " not found. Available: " + list_form(vectors.keys()));
}

// Path components compared one by one as text.
bool component_less(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Comparing whole strings would put "a.csv" before "a/b.csv", because '.' sorts before '/'. By
  // components "a" is compared with "a.csv" and comes first, which keeps a folder's entries
  // together.
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const auto& x, const auto& y) { return x.string() < y.string(); });
}

}  // namespace

std::int64_t CsvDataFile::n_samples() const {
  return variables.empty() ? 0 : variables.front().second.size();
}

Array CsvDataFile::get(const std::string& name) const {
  if (const Array* a = variables.find(name)) return *a;
  // Lists variable_names, the names in column order, whereas lookup() has only the map's own keys
  // to offer.
  throw MissingKeyError("Variable " + quoted_form(name) +
                        " not found. Available: " + list_form(variable_names));
}

CsvDataFile read_csv_file(const std::filesystem::path& path, const std::optional<bool>& has_header,
                          const std::optional<std::string>& delimiter,
                          const std::optional<std::vector<std::string>>& columns,
                          const std::string& encoding, const std::optional<std::string>& store_key,
                          bool register_vectors, const std::string& decimal) {
  const std::filesystem::path p = checked_csv_path(path);
  auto [table, inspection] =
      _read_csv_dataframe(p, delimiter, has_header, encoding, columns, decimal);

  // The dtypes map is made again below from the columns, so that the parser's map and the
  // record's never exist at once; each column leaves the table as its vector is made.
  inspection.dtypes.reset();
  CsvDataFile item;
  item.path = p;
  const std::size_t n_columns = table.names.size();
  item.variables.reserve(n_columns);
  ValueMap dtypes;
  dtypes.reserve(n_columns);
  for (std::size_t i = 0; i < n_columns; ++i) {
    // Taking the column out and popping its place lets its memory go at the end of each round,
    // unless the vector still holds it. The table therefore shrinks while the record grows, and
    // the columns must be taken strictly from the front to stay in step with names[i].
    const TableColumn column = std::move(table.columns.front());
    table.columns.pop_front();
    dtypes.insert_or_assign(table.names[i], column.values.dtype().name());
    item.variables.insert_or_assign(table.names[i], _series_to_vector(column));
  }
  // The names can move only now, as the loop above reads them by index.
  item.variable_names = std::move(table.names);
  item.header = std::move(inspection.header);
  item.has_header = inspection.has_header;
  item.comments = std::move(inspection.comments);
  item.delimiter = inspection.delimiter;
  // _read_csv_dataframe() sets both counts before it returns, so the optionals can be read without
  // a test.
  item.meta.insert_or_assign("n_rows", *inspection.n_rows);
  item.meta.insert_or_assign("n_columns", *inspection.n_columns);
  item.meta.insert_or_assign("dtypes", std::move(dtypes));
  item.meta.insert_or_assign("delimiter", item.delimiter);
  item.meta.insert_or_assign("has_header", item.has_header);
  item.meta.insert_or_assign("n_comments", static_cast<std::int64_t>(item.comments.size()));

  // Registration comes last, so a file that fails to parse or convert leaves no entry behind.
  // Without a store key, the key is made from the path.
  if (register_vectors) {
    register_data_vectors(_store_key(p, store_key), item.variables);
  }
  return item;
}

std::vector<std::string> list_csv_variables(const std::filesystem::path& path,
                                            const std::optional<bool>& has_header,
                                            const std::optional<std::string>& delimiter,
                                            const std::string& encoding) {
  const std::filesystem::path p = checked_csv_path(path);
  // The data rows are parsed as well, so a row with more fields than there are columns throws here
  // although only the names are wanted.
  return _read_csv_dataframe(p, delimiter, has_header, encoding).first.names;
}

std::optional<std::vector<std::string>> list_csv_header(const std::filesystem::path& path,
                                                        const std::optional<bool>& has_header,
                                                        const std::optional<std::string>& delimiter,
                                                        const std::string& encoding) {
  const std::filesystem::path p = checked_csv_path(path);
  // The encoding is given both as the parsed value and as the caller's spelling. The source is a
  // named local because the inspection reads from it.
  const CsvSource source(p, csv_encoding_from_name(encoding), encoding, false);
  return inspect_csv_head(source, delimiter, has_header).header;
}

Array get_csv_variable(const std::string& name, const CsvDataFile& source) {
  return source.get(name);
}

Array get_csv_variable(const std::string& name) {
  if (DATA_VECTORS.empty())
    throw StateError("No CSV data in memory. Call read_csv_file(...) first.");
  // With two loads in the registry the same name could be in both, so the caller has to choose a
  // key; nothing is searched across loads. After the two tests front() is the only entry.
  if (DATA_VECTORS.size() > 1) {
    throw StateError("Multiple loads in DATA_VECTORS; pass a store key. Keys: " +
                     list_form(DATA_VECTORS.keys()));
  }
  return lookup(DATA_VECTORS.front().second, name);
}

Array get_csv_variable(const std::string& name, const std::string& store_key) {
  const VectorMap* vectors = DATA_VECTORS.find(store_key);
  // An unknown key and an unknown variable both throw MissingKeyError; the message tells them
  // apart by listing either the keys or the variables.
  if (vectors == nullptr) {
    throw MissingKeyError("Store key " + quoted_form(store_key) +
                          " not found. Keys: " + list_form(DATA_VECTORS.keys()));
  }
  return lookup(*vectors, name);
}

std::vector<std::filesystem::path> _iter_csv_paths(const std::filesystem::path& source,
                                                   const std::string& pattern, bool recursive) {
  const std::filesystem::path root = _as_path(source);
  std::error_code ec;
  // A source that is not a directory is returned as it is, without a look at the pattern:
  // "data.txt" is accepted even with "*.csv". A missing path also goes this way and fails when it
  // is read.
  if (!std::filesystem::is_directory(root, ec)) return {root};
  std::vector<std::filesystem::path> out;
  const auto take = [&](const std::filesystem::directory_entry& entry) {
    const std::string name = entry.path().filename().string();
    // Only the last path component is matched, so the pattern can't select by folder. Without
    // flags, '*' also matches a leading dot, and ".x.csv" fits "*.csv".
    if (::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) out.push_back(entry.path());
  };
  // The recursive walk skips folders it has no permission to open and doesn't follow links to
  // directories. The flat listing has no such option, so a root that can't be opened throws.
  if (recursive) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied))
      take(entry);
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(root)) take(entry);
  }
  // Directory iteration has no defined order; sorting gives the same load order on each run.
  std::sort(out.begin(), out.end(), component_less);
  return out;
}

std::vector<CsvDataFile> load_csv_files(const std::filesystem::path& source,
                                        const std::string& pattern, bool recursive,
                                        const std::optional<bool>& has_header,
                                        const std::optional<std::string>& delimiter,
                                        const std::optional<std::vector<std::string>>& columns,
                                        const std::string& encoding, bool register_vectors,
                                        const std::string& decimal) {
  const std::vector<std::filesystem::path> paths = _iter_csv_paths(source, pattern, recursive);
  // Only a directory can give an empty list, since a single path is returned untested.
  if (paths.empty()) {
    throw FileNotFoundError("No CSV files matching " + quoted_form(pattern) + " under " +
                            source.string());
  }
  std::vector<CsvDataFile> out;
  out.reserve(paths.size());
  for (const auto& p : paths) {
    // No store key is passed on, because one key shared by the whole batch couldn't tell the files
    // apart. If a file throws, the records read so far are lost with out, but the vectors already
    // registered stay in the registry.
    out.push_back(read_csv_file(p, has_header, delimiter, columns, encoding, std::nullopt,
                                register_vectors, decimal));
  }
  return out;
}

}  // namespace Travine
