/*
 * Samples the start of a CSV file to settle its delimiter, its leading comments and whether its
 * first content row is a header. inspect_csv_head walks raw lines with LineWalker until it has 50
 * content lines, guesses the delimiter from candidate counts if none was given, then splits the
 * first content line. _inspect_csv_file wraps it and recounts the content lines over the whole
 * file when the sample was full. The guessing, splitting and header test also stand as functions
 * of their own.
 */
#include "travine/csv/csv_inspection.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "travine/core/errors.h"
#include "travine/core/text_forms.h"
#include "travine/csv/csv_dialect.h"
#include "travine/csv/csv_source.h"
#include "travine/csv/csv_text.h"
#include "travine/files/paths.h"

namespace Travine {

namespace {

constexpr std::size_t DELIMITER_SAMPLE_LINES = 50;

// Walks the lines of raw bytes, broken at LF, CR LF and CR.
class LineWalker {
 public:
  explicit LineWalker(std::string_view bytes) : bytes_(bytes) {}

  // The line handed out is a view into the walked bytes, without its break. Blank lines come back
  // as empty views, but a break at the very end adds no extra line: "a\r\nb\n" gives "a" and "b".
  bool next(std::string_view& line) {
    if (pos_ >= bytes_.size()) return false;
    const char* begin = bytes_.data() + pos_;
    const std::size_t left = bytes_.size() - pos_;
    const void* lf = std::memchr(begin, '\n', left);
    const std::size_t lf_at =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - begin) : left;
    // Searching for CR only up to the LF finds whichever break comes first.
    const void* cr = std::memchr(begin, '\r', lf_at);
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : lf_at;
    line = std::string_view(begin, end);
    pos_ += end;
    if (pos_ < bytes_.size()) {
      // CR LF is stepped over as one break; otherwise an empty line would appear between the two
      // and line_no would run ahead.
      if (bytes_[pos_] == '\r' && pos_ + 1 < bytes_.size() && bytes_[pos_ + 1] == '\n') ++pos_;
      ++pos_;
    }
    ++line_no_;
    return true;
  }
  std::size_t line_no() const { return line_no_; }
  std::string_view rest() const { return bytes_.substr(std::min(pos_, bytes_.size())); }

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::size_t line_no_ = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Only `a` is folded, so `lower` must already be in lower case. The cast is needed because
// std::tolower is undefined for negative values other than EOF.
bool equals_ignoring_case(std::string_view a, std::string_view lower) {
  return a.size() == lower.size() &&
         std::equal(a.begin(), a.end(), lower.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == y;
         });
}

// sign? (digits (. digits?)? | . digits) ([eE] sign? digits)? | sign? (inf | infinity | nan)
bool is_decimal_real(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  const std::string_view body = s.substr(i);
  if (equals_ignoring_case(body, "inf") || equals_ignoring_case(body, "infinity") ||
      equals_ignoring_case(body, "nan")) {
    return true;
  }
  // Digits on both sides of the point share one counter, so "5." and ".5" pass while "." and "+"
  // fail.
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++exp_digits;
    if (exp_digits == 0) return false;
  }
  // Anything left over makes the text no number, as in "12abc" or "1.2.3".
  return i == s.size();
}

// Fields of a line as _split_csv_line would give them, counted without making them.
std::size_t count_fields(std::string_view line, const CsvDialect& dialect) {
  // Trimmed exactly as in _split_csv_line, so that both agree on the number of fields.
  line = trim_csv_text(line);
  if (line.empty()) return 0;
  if (!dialect.whitespace)
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), dialect.delimiter)) + 1;
  // A field is counted where a non-space follows a space or the start, so "a  b" gives 2.
  std::size_t n = 0;
  bool in_field = false;
  for (char c : line) {
    const bool space = is_csv_space(static_cast<unsigned char>(c));
    if (!space && !in_field) ++n;
    in_field = !space;
  }
  return n;
}

}  // namespace

namespace {

constexpr char DELIMITER_CANDIDATES[] = {',', ';', '\t', '|'};

// Adds to the counts rather than setting them, so it can be called line by line; the caller zeroes
// them first.
void count_candidates(std::string_view text, std::size_t (&counts)[4]) {
  for (std::size_t k = 0; k < 4; ++k) {
    counts[k] +=
        static_cast<std::size_t>(std::count(text.begin(), text.end(), DELIMITER_CANDIDATES[k]));
  }
}

std::string most_frequent_candidate(const std::size_t (&counts)[4]) {
  std::size_t best_count = 0;
  char best = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    // The strict comparison lets the earlier candidate win a tie: three commas and three
    // semicolons give the comma.
    if (counts[k] > best_count) best_count = counts[k], best = DELIMITER_CANDIDATES[k];
  }
  return best == 0 ? std::string(CSV_WHITESPACE_DELIMITER) : std::string(1, best);
}

// A number written with one decimal comma and no point: "1,5", "-0,25e3".
bool is_decimal_comma_number(std::string_view field) {
  if (std::count(field.begin(), field.end(), ',') != 1 || field.find('.') != std::string_view::npos)
    return false;
  std::string pointed(field);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  return is_decimal_real(pointed);
}

// Rows such as "1,5;2,5": every line has the same number of semicolons, at least one, and every
// comma stands in a number with a decimal comma. Counting alone would pick the comma there.
bool semicolons_around_decimal_commas(const std::vector<std::string_view>& lines) {
  // Zero means "not set yet", which is unambiguous because a line without semicolons has already
  // returned false.
  std::size_t semicolons = 0;
  bool any_comma = false;
  for (const std::string_view line : lines) {
    const auto n = static_cast<std::size_t>(std::count(line.begin(), line.end(), ';'));
    if (n == 0 || (semicolons != 0 && n != semicolons)) return false;
    semicolons = n;
    // `<=` also visits the empty field after a trailing semicolon: in "1,5;" the second round
    // starts at 4, the size, and moves start to 5, which ends the loop.
    for (std::size_t start = 0; start <= line.size();) {
      const std::size_t at = std::min(line.find(';', start), line.size());
      const std::string_view field = trim_csv_text(line.substr(start, at - start));
      // Fields without a comma are accepted as they are, so a header such as "a;b" does not spoil
      // the match.
      if (field.find(',') != std::string_view::npos) {
        if (!is_decimal_comma_number(field)) return false;
        any_comma = true;
      }
      start = at + 1;
    }
  }
  return any_comma;
}

// The counting rule, except that a semicolon table with decimal commas keeps its semicolons.
std::string guess_delimiter(const std::size_t (&counts)[4],
                            const std::vector<std::string_view>& lines) {
  // For the single line "1,5;2,5" the counts are two commas and one semicolon, so the comma wins
  // here and the next step turns it into ";".
  std::string best = most_frequent_candidate(counts);
  if (best == "," && semicolons_around_decimal_commas(lines)) best = ";";
  return best;
}

}  // namespace

// Every line of the sample is counted, those starting with "#" included. Blank lines are left out
// of `lines` because, having no semicolon, they would defeat the decimal-comma check.
std::string _guess_csv_delimiter(std::string_view sample) {
  std::size_t counts[4] = {};
  count_candidates(sample, counts);
  std::vector<std::string_view> lines;
  LineWalker walker(sample);
  std::string_view line;
  while (walker.next(line)) {
    if (!trim_csv_text(line).empty()) lines.push_back(line);
  }
  return guess_delimiter(counts, lines);
}

// The delimiter must already be resolved, since "auto" would be cut to "a". Empty fields are kept
// with a character delimiter, "a,,b" giving three, while runs of white space never make one.
std::vector<std::string> _split_csv_line(std::string_view line, std::string_view delimiter) {
  line = trim_csv_text(line);
  std::vector<std::string> fields;
  if (line.empty()) return fields;
  const CsvDialect dialect = CsvDialect::from_delimiter(delimiter);
  if (dialect.whitespace) {
    std::size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && is_csv_space(static_cast<unsigned char>(line[i]))) ++i;
      const std::size_t start = i;
      while (i < line.size() && !is_csv_space(static_cast<unsigned char>(line[i]))) ++i;
      if (i > start) fields.emplace_back(line.substr(start, i - start));
    }
    return fields;
  }
  std::size_t start = 0;
  while (true) {
    const std::size_t at = line.find(dialect.delimiter, start);
    const std::string_view field =
        line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    fields.emplace_back(trim_csv_text(field));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return fields;
}

// A decimal comma is accepted as well as a point, whatever the delimiter. All commas are replaced,
// so "1,5" becomes "1.5" and passes, but "1,2,3" becomes "1.2.3" and fails.
bool _csv_token_is_numeric(std::string_view token) {
  const std::string_view t = trim_csv_text(token);
  if (t.empty()) return false;
  if (is_decimal_real(t)) return true;
  if (t.find(',') == std::string_view::npos) return false;
  std::string pointed(t);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  return is_decimal_real(pointed);
}

// One field that is not numeric is enough: "id", "1", "2" is a header, while "1", "2.5", "nan" is
// data. An empty field counts as not numeric.
bool _csv_row_looks_like_header(const std::vector<std::string>& fields) {
  if (fields.empty()) return false;
  return std::any_of(fields.begin(), fields.end(),
                     [](const std::string& f) { return !_csv_token_is_numeric(f); });
}

std::int64_t count_csv_content_lines(std::string_view bytes) {
  LineWalker lines(bytes);
  std::string_view line;
  std::int64_t n = 0;
  while (lines.next(line)) {
    const std::string_view t = trim_csv_text(line);
    // This must stay the same test as in inspect_csv_head, or the count would follow different
    // rules for files below and above the sample limit.
    if (!t.empty() && t.front() != '#') ++n;
  }
  return n;
}

// The n_content_lines it returns stops at DELIMITER_SAMPLE_LINES, so a caller that needs the full
// number has to count again.
CsvInspection inspect_csv_head(const CsvSource& source, const std::optional<std::string>& delimiter,
                               const std::optional<bool>& has_header) {
  const std::optional<std::string> chosen = _check_csv_delimiter(delimiter);
  if (source.empty()) throw InvalidValueError("Empty CSV file: " + path_form(source.path()));

  CsvInspection result;
  // Delimiter candidates are ASCII, and no decoded non-ASCII character or replacement adds one,
  // so the content lines are counted as raw bytes; only the first one is decoded.
  std::size_t candidate_counts[4] = {};
  std::size_t n_content = 0;
  std::string first_content;
  std::size_t first_content_line_no = 0;
  std::vector<std::string_view> sample;  // the content lines, for the delimiter guess
  LineWalker lines(source.raw());
  std::string_view line;
  while (n_content < DELIMITER_SAMPLE_LINES && lines.next(line)) {
    const std::string_view t = trim_csv_text(line);
    if (t.empty()) continue;
    if (t.front() == '#') {
      // Only comments above the first content line are kept; later ones are skipped. All leading
      // "#" go, so "## note" gives "note", and a line of nothing but "#" gives an empty comment.
      if (n_content == 0) {
        const std::string text = decode_csv_text_lenient(t, source.encoding());
        const std::size_t hashes = text.find_first_not_of('#');
        result.comments.emplace_back(trim_csv_text(hashes == std::string::npos
                                                       ? std::string_view()
                                                       : std::string_view(text).substr(hashes)));
      }
      continue;
    }
    if (n_content == 0) {
      first_content_line_no = lines.line_no();
      first_content = decode_csv_text_lenient(line, source.encoding());
    }
    ++n_content;
    if (!chosen) {
      count_candidates(line, candidate_counts);
      // These are views into the source's bytes, not copies, so they hold only while the source
      // does.
      sample.push_back(line);
    }
  }
  if (n_content == 0)
    throw InvalidValueError("No CSV content rows found in: " + path_form(source.path()));
  result.n_content_lines = static_cast<std::int64_t>(n_content);
  result.delimiter = chosen ? *chosen : guess_delimiter(candidate_counts, sample);

  // The fields are counted before the split, so an overlong line is refused before a string is
  // made for each of them.
  if (count_fields(first_content, CsvDialect::from_delimiter(result.delimiter)) > MAX_CSV_COLUMNS) {
    throw_too_many_csv_columns(source.path(), first_content_line_no);
  }
  std::vector<std::string> fields = _split_csv_line(first_content, result.delimiter);
  result.has_header = has_header ? *has_header : _csv_row_looks_like_header(fields);
  // The move empties `fields`, so the header test has to come before it. Without a header,
  // result.header stays empty.
  if (result.has_header) result.header = std::move(fields);
  return result;
}

CsvInspection _inspect_csv_file(const std::filesystem::path& path,
                                const std::optional<std::string>& delimiter,
                                const std::optional<bool>& has_header,
                                const std::string& encoding) {
  const CsvSource source(_as_path(path), csv_encoding_from_name(encoding), encoding, false);
  CsvInspection result = inspect_csv_head(source, delimiter, has_header);
  // The head walk stops after the delimiter sample; the remaining lines are only counted.
  if (result.n_content_lines == static_cast<std::int64_t>(DELIMITER_SAMPLE_LINES)) {
    // The count starts again from the first byte and therefore replaces the sampled number. A file
    // with exactly 50 content lines also comes here and gets 50 again.
    result.n_content_lines = count_csv_content_lines(source.raw());
  }
  return result;
}

}  // namespace Travine
