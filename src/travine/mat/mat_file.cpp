#include "travine/mat/mat_file.h"

#include <fnmatch.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "travine/core/ascii_case.h"
#include "travine/core/errors.h"
#include "travine/core/jobs_in_order.h"
#include "travine/core/text_forms.h"
#include "travine/files/mapped_file.h"
#include "travine/files/paths.h"
#include "travine/mat/mat_level4.h"
#include "travine/mat/mat_level5.h"

namespace Travine {

namespace {

// Arrays of this many elements or more count as large in the summary.
constexpr std::int64_t LARGE_ARRAY_ELEMENTS = std::int64_t{1} << 16;

bool is_array_variable(const Value& v) { return v.is_array() && v.as_array().size() > 1; }

// A plain scalar as a zero-dimensional array of its natural element type.
std::optional<Array> scalar_array(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Bool:
      return Array::from_bool_bytes({static_cast<std::uint8_t>(v.as_bool())}, Shape{});
    case Value::Kind::Int:
      return Array::scalar(v.as_int());
    case Value::Kind::UInt:
      return Array::scalar(v.as_uint());
    case Value::Kind::Real:
      return Array::scalar(v.as_real());
    case Value::Kind::Complex:
      return Array::scalar(v.as_complex());
    default:
      return std::nullopt;
  }
}

// Gives at least one part, so callers may use front() unchecked: "s.a.b" becomes s, a, b, and an
// empty name becomes one empty part. Empty parts are kept, as in "a..b".
std::vector<std::string> split_dots(const std::string& name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto dot = name.find('.', start);
    parts.push_back(name.substr(start, dot - start));
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  return parts;
}

const std::string RULE_EQ(72, '=');
const std::string RULE_DASH(72, '-');

// Sorting by these parts compares folder by folder: "a/z.mat" comes before "a-b/c.mat", whereas
// plain text order would put it after, as '-' is less than '/'.
std::vector<std::string> path_parts(const std::filesystem::path& p) {
  std::vector<std::string> parts;
  for (const auto& c : p) parts.push_back(c.string());
  return parts;
}

}  // namespace

ValueMap MatFile::scalar_parameters() const {
  ValueMap out;
  for (const auto& [name, v] : variables) {
    if (!_mat_value_is_scalar(v)) continue;
    out.insert_or_assign(name, v.is_array() ? v.as_array().value_at(0) : v);
  }
  return out;
}

VectorMap MatFile::array_variables() const {
  VectorMap out;
  for (const auto& [name, v] : variables) {
    if (is_array_variable(v)) out.insert_or_assign(name, v.as_array());
  }
  return out;
}

Value MatFile::get(const std::string& name) const { return get_mat_variable(name, *this); }

const MatFile& MatSource::file() const {
  if (file_ != nullptr) return *file_;
  // If the read throws, loaded_ stays empty and the next call tries again.
  if (!loaded_) loaded_ = read_mat_file(path_, false);
  return *loaded_;
}

// Tests the signature at each offset while eight bytes still fit in the file. For 1030 bytes it
// looks at 0 and 512 and stops at 1024, because 1032 exceeds the size. A file that can't be
// opened, sized or read counts as not v7.3, which leaves it to the classic loader.
bool _is_v73_mat(const std::filesystem::path& path) {
  static constexpr std::array<unsigned char, 8> SIGNATURE = {0x89, 'H',  'D',  'F',
                                                             '\r', '\n', 0x1a, '\n'};
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) return false;
  std::array<unsigned char, 8> buf{};
  for (std::uintmax_t offset = 0; offset + 8 <= size; offset = offset == 0 ? 512 : offset * 2) {
    in.seekg(static_cast<std::streamoff>(offset));
    if (!in.read(reinterpret_cast<char*>(buf.data()), 8)) return false;
    if (buf == SIGNATURE) return true;
  }
  return false;
}

namespace {

// _load_classic_mat; with `summary_texts`, a Level 5 file is read for its summary
// (read_level5_mat_for_summary) and the texts of the arrays it streamed go there.
MatFile load_classic(const std::filesystem::path& path, std::int64_t max_preview,
                     std::unordered_map<std::string, std::string>* summary_texts) {
  const MappedFile file(path);
  const std::size_t size = file.size();
  // The Level 4 test below reads four bytes, so shorter files must be turned away first. This
  // message already names the path, hence it is thrown outside the try block.
  if (size < 4)
    throw InvalidValueError("Malformed MAT-file: file of " + std::to_string(size) +
                            " bytes is too short: " + path_form(path));
  const std::byte* data = file.data();
  ClassicMatContents contents;
  // A Level 4 file starts with a matrix type whose four bytes hold at least one zero; a Level 5
  // header starts with text.
  const bool level4 = std::any_of(data, data + 4, [](std::byte b) { return b == std::byte{0}; });
  try {
    if (level4) {
      contents = read_level4_mat(path, data, size);
    } else if (is_level5_mat(data, size) && summary_texts != nullptr) {
      Level5Summary summary = read_level5_mat_for_summary(file, max_preview);
      contents = std::move(summary.contents);
      *summary_texts = std::move(summary.texts);
    } else if (is_level5_mat(data, size)) {
      contents = read_level5_mat(file);
    } else {
      throw InvalidValueError("Malformed MAT-file: unknown MAT-file type");
    }
  } catch (const InvalidValueError& e) {
    throw InvalidValueError(e.message() + ": " + path_form(path));
  }
  MatFile out;
  out.path = path;
  out.format = "classic";
  out.variables = std::move(contents.variables);
  out.meta = std::move(contents.meta);
  return out;
}

// The path of a MAT-file to read, checked.
std::filesystem::path checked_mat_path(const std::filesystem::path& path) {
  std::filesystem::path p = _as_path(path);
  std::error_code ec;
  // The file test comes before the extension test, so a folder called x.mat is reported as not a
  // file.
  if (!std::filesystem::is_regular_file(p, ec))
    throw FileNotFoundError("Not a file: " + path_form(p));
  if (ascii_lower(p.extension().string()) != ".mat") {
    throw InvalidValueError("Expected a .mat file, got: " + path_form(p));
  }
  return p;
}

}  // namespace

MatFile _load_classic_mat(const std::filesystem::path& path) {
  return load_classic(path, 0, nullptr);
}

MatFile read_mat_file(const std::filesystem::path& path, bool register_vectors,
                      const std::optional<std::string>& store_key) {
  const std::filesystem::path p = checked_mat_path(path);
  MatFile item = _is_v73_mat(p) ? _load_v73_mat(p) : _load_classic_mat(p);
  if (register_vectors) {
    // Arrays and plain scalars are registered, scalars as zero-dimensional arrays; texts, structs
    // and other kinds are passed over. The loop only reads item, so the returned record still
    // holds all its variables.
    VectorMap vectors;
    for (const auto& [name, v] : item.variables) {
      if (v.is_array()) {
        vectors.insert_or_assign(name, v.as_array());
      } else if (auto a = scalar_array(v)) {
        vectors.insert_or_assign(name, *a);
      }
    }
    register_data_vectors(_store_key(p, store_key), std::move(vectors));
  }
  return item;
}

std::vector<std::string> list_mat_variables(const MatSource& source) {
  return source.file().variable_names();
}

ValueMap list_mat_parameters(const MatSource& source) { return source.file().scalar_parameters(); }

// Splits the name at its dots, finds the first part among the variables and walks one struct
// deeper per further part. With s a struct holding a = 5, "s.a" gives 5, "s.b" fails with
// MissingKeyError, and "s.a.c" with TypeError because 5 has no fields. The result is returned by
// value, so it outlives a temporary source.
Value get_mat_variable(const std::string& name, const MatSource& source) {
  const MatFile& file = source.file();
  const auto parts = split_dots(name);
  const Value* current = file.variables.find(parts.front());
  if (current == nullptr) {
    throw MissingKeyError("Variable " + quoted_form(parts.front()) +
                          " not found. Available: " + list_form(file.variable_names()));
  }
  for (std::size_t i = 1; i < parts.size(); ++i) {
    if (!current->is_map()) {
      throw TypeError("Cannot resolve field " + quoted_form(parts[i]) +
                      " on non-struct value of type " + kind_label(*current));
    }
    const ValueMap& fields = current->as_map();
    const Value* next = fields.find(parts[i]);
    if (next == nullptr) {
      throw MissingKeyError("Field " + quoted_form(parts[i]) + " not found in struct " +
                            quoted_form(name) + ". Available fields: " + list_form(fields.keys()));
    }
    current = next;
  }
  return *current;
}

namespace {

// The summary of `f`; an array named in `texts` is a stand-in whose text is given there.
void print_summary_of(const MatFile& f, const std::unordered_map<std::string, std::string>& texts,
                      bool include_header, std::int64_t max_array_preview, std::ostream& out) {
  // The whole summary is gathered in text and written once at the end, so an exception while
  // formatting leaves the stream untouched.
  std::string text = RULE_EQ + "\n";
  text += "File   : " + path_form(f.path) + "\n";
  text += "Format : " + f.format + "\n";
  text += "Vars   : " + std::to_string(f.n_variables()) + "\n";
  text += RULE_DASH + "\n";
  // Metadata is split by this prefix: keys that have it form the header block, shown only with
  // include_header, and the rest closes the summary in either case.
  const auto starts_dunder = [](const std::string& k) { return k.rfind("__", 0) == 0; };
  if (include_header) {
    std::string block;
    for (const auto& [k, v] : f.meta) {
      if (starts_dunder(k)) block += "  " + k + ": " + _format_mat_value(v) + "\n";
    }
    if (!block.empty()) text += "MATLAB file metadata\n" + block + RULE_DASH + "\n";
  }
  text += "Scalar / parameter variables\n";
  const ValueMap params = f.scalar_parameters();
  // Copied to a vector because the map keeps variable order. Case is ignored and the sort is
  // stable, so b, A, a print as A, a, b.
  std::vector<std::pair<std::string, Value>> sorted(params.begin(), params.end());
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
    return ascii_lower(a.first) < ascii_lower(b.first);
  });
  if (sorted.empty()) text += "  (none)\n";
  for (const auto& [name, v] : sorted) text += "  " + name + ": " + _format_mat_value(v) + "\n";

  text += RULE_DASH + "\nArray / waveform variables\n";
  const VectorMap arrays = f.array_variables();
  if (arrays.empty()) text += "  (none)\n";
  // The texts of large arrays are made first, on two threads: each scans its array for its
  // extremes, a pass over memory that one thread alone would make in turn.
  std::vector<const Array*> large;
  for (const auto& [name, a] : arrays) {
    if (a.size() >= LARGE_ARRAY_ELEMENTS && !texts.contains(name)) large.push_back(&a);
  }
  std::vector<std::string> large_texts = results_of_jobs_in_order(
      large.size(), large.size() > 1,
      [&](std::size_t k) { return _format_mat_value(*large[k], max_array_preview); });
  // Both loops go through arrays in the same order, so one index pairs the prepared texts with
  // their arrays. With sizes 10, 70000, 20 and 90000 and nothing streamed, large holds the second
  // and fourth; next_large goes to 1 at the second and to 2 at the fourth.
  std::size_t next_large = 0;
  for (const auto& [name, a] : arrays) {
    const bool is_large = next_large < large.size() && large[next_large] == &a;
    const auto streamed = texts.find(name);
    text += "  " + name + ": " +
            (streamed != texts.end() ? streamed->second
             : is_large              ? std::move(large_texts[next_large++])
                                     : _format_mat_value(a, max_array_preview)) +
            "\n";
  }

  text += RULE_DASH + "\nOther variables (structs, cells, strings, ...)\n";
  bool any_other = false;
  for (const auto& [name, v] : f.variables) {
    if (params.contains(name) || arrays.contains(name)) continue;
    text += "  " + name + ": " + _format_mat_value(v) + "\n";
    any_other = true;
  }
  if (!any_other) text += "  (none)\n";

  std::string other_meta;
  for (const auto& [k, v] : f.meta) {
    if (!starts_dunder(k)) other_meta += "  " + k + ": " + _format_mat_value(v) + "\n";
  }
  if (!other_meta.empty()) text += RULE_DASH + "\nOther metadata\n" + other_meta;
  text += RULE_EQ + "\n";
  out << text;
}

}  // namespace

void print_mat_summary(const MatSource& source, bool include_header, std::int64_t max_array_preview,
                       std::ostream& out) {
  std::unordered_map<std::string, std::string> texts;
  if (const std::filesystem::path* path = source.unread_path()) {
    // Read for the summary only; a v7.3 file is read as for any other use.
    const std::filesystem::path p = checked_mat_path(*path);
    const MatFile f =
        _is_v73_mat(p) ? _load_v73_mat(p) : load_classic(p, max_array_preview, &texts);
    print_summary_of(f, texts, include_header, max_array_preview, out);
  } else {
    print_summary_of(source.file(), texts, include_header, max_array_preview, out);
  }
}

std::vector<std::filesystem::path> find_mat_files(const std::filesystem::path& folder,
                                                  const std::string& pattern, bool recursive) {
  const std::filesystem::path dir = _as_path(folder);
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec))
    throw NotADirectoryError("Not a folder: " + path_form(dir));
  std::vector<std::filesystem::path> found;
  const auto consider = [&](const std::filesystem::directory_entry& entry) {
    std::error_code e;
    if (!entry.is_regular_file(e)) return;
    // Only the file name is matched, not its folder, and case counts: "*.mat" skips RUN.MAT.
    if (fnmatch(pattern.c_str(), entry.path().filename().c_str(), 0) == 0)
      found.push_back(entry.path());
  };
  // A folder that can't be opened yields an end iterator through ec, and thus an empty list.
  if (recursive) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir, ec))
      consider(entry);
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) consider(entry);
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return path_parts(a) < path_parts(b); });
  return found;
}

std::vector<MatFile> load_mat_files(const std::filesystem::path& source, const std::string& pattern,
                                    bool recursive, bool register_vectors) {
  const std::filesystem::path p = _as_path(source);
  std::error_code ec;
  std::vector<MatFile> out;
  // A single file is read whatever the pattern, though read_mat_file still requires the .mat
  // extension.
  if (std::filesystem::is_regular_file(p, ec)) {
    out.push_back(read_mat_file(p, register_vectors));
    return out;
  }
  if (!std::filesystem::is_directory(p, ec)) {
    throw FileNotFoundError("Path does not exist: " + path_form(p));
  }
  const auto files = find_mat_files(p, pattern, recursive);
  if (files.empty()) {
    throw FileNotFoundError("No files matching " + quoted_form(pattern) + " under " + path_form(p));
  }
  // The first file that fails ends the whole load and no records are returned, yet with
  // register_vectors on, the files read before it have already been registered.
  for (const auto& f : files) out.push_back(read_mat_file(f, register_vectors));
  return out;
}

}  // namespace Travine
