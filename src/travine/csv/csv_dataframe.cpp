#include "travine/csv/csv_dataframe.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <optional>
#include <thread>
#include <unordered_map>

#include "travine/core/errors.h"
#include "travine/core/jobs_in_order.h"
#include "travine/core/memory.h"
#include "travine/core/text_forms.h"
#include "travine/core/value.h"
#include "travine/csv/csv_cells.h"
#include "travine/csv/csv_column_builder.h"
#include "travine/csv/csv_column_names.h"
#include "travine/csv/csv_source.h"
#include "travine/csv/csv_tokenizer.h"

namespace Travine {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// Bytes a numeric cell costs while parsing: its slot and its missing mark.
constexpr std::size_t BYTES_PER_CELL = sizeof(std::int64_t) + 1;

// The memory a parse may fill: the machine's physical memory. A small file can describe a huge
// table (a wide header over many short rows), and that must end in an error, not in the
// out-of-memory killer.
std::size_t memory_budget() { return physical_memory_bytes(); }

[[noreturn]] void throw_too_large(const std::filesystem::path& path, std::size_t rows,
                                  std::size_t columns) {
  throw InvalidValueError("CSV table " + path_form(path) + " does not fit in memory: more than " +
                          std::to_string(rows) + " rows of " + std::to_string(columns) +
                          " columns");
}

// Rows the text probably holds, from the line length of its first megabyte or its first line,
// whichever is longer. Every column reserves this many cells, so a few wide rows must not be
// taken for many.
std::size_t estimate_rows(std::string_view text) {
  std::size_t head_bytes = std::min(text.size(), std::size_t{1} << 20);
  if (const void* first_end = std::memchr(text.data(), '\n', text.size())) {
    head_bytes =
        std::max(head_bytes,
                 static_cast<std::size_t>(static_cast<const char*>(first_end) - text.data()) + 1);
  } else {
    return 1;
  }
  const std::string_view head = text.substr(0, head_bytes);
  const auto lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n'));
  const double per_line = static_cast<double>(head.size()) / static_cast<double>(lines);
  return static_cast<std::size_t>(static_cast<double>(text.size()) / per_line * 1.05) + 2;
}

// The cells of the header row.
struct HeaderSink {
  const CsvTokenizer& tokenizer;
  const std::filesystem::path& path;
  std::vector<std::string> cells;
  void begin_row() {}
  void field(std::size_t index, std::string_view text) {
    if (index >= MAX_CSV_COLUMNS) throw_too_many_csv_columns(path, tokenizer.row_line());
    cells.emplace_back(text);
  }
};

// Counts the fields of the first row without keeping them.
struct CountSink {
  const CsvTokenizer& tokenizer;
  const std::filesystem::path& path;
  void begin_row() {}
  void field(std::size_t index, std::string_view) {
    if (index >= MAX_CSV_COLUMNS) throw_too_many_csv_columns(path, tokenizer.row_line());
  }
};

// The first pass: every chosen column infers its type and keeps its numbers.
struct TypedSink {
  const std::filesystem::path& path;
  std::vector<CsvColumnBuilder*> by_index;  // per file column; null when not chosen
  std::vector<CsvColumnBuilder>& builders;
  std::size_t rows = 0;
  std::size_t capacity = 0;
  std::size_t max_rows = 0;

  void grow(std::size_t wanted) {
    if (rows >= max_rows) throw_too_large(path, rows, builders.size());
    capacity = std::min(std::max(wanted, rows + 1), max_rows);
    for (auto& b : builders) b.reserve(capacity);
  }
  void begin_row() {
    if (rows == capacity) grow(capacity + capacity / 2 + 4);
  }
  void field(std::size_t index, std::string_view text) {
    if (index < by_index.size()) {
      if (CsvColumnBuilder* b = by_index[index]) b->add(text);
    }
  }
  const char* fast_field(std::size_t index, const char* p, const char* end,
                         const std::uint8_t* field_end) {
    if (index < by_index.size()) {
      if (CsvColumnBuilder* b = by_index[index]) return b->add_leading_number(p, end, field_end);
    }
    return nullptr;
  }
};

// The second pass, for text columns only: each cell as a text, or a real NaN when missing.
struct TextSink {
  std::vector<std::vector<Value>*> by_index;
  std::vector<std::vector<std::uint8_t>*> missing_by_index;
  void begin_row() {}
  void field(std::size_t index, std::string_view text) {
    if (index >= by_index.size() || by_index[index] == nullptr) return;
    const bool missing = is_csv_missing(text);
    by_index[index]->push_back(missing ? Value(NaN) : Value(std::string(text)));
    missing_by_index[index]->push_back(missing);
  }
};

[[noreturn]] void throw_long_row(const std::filesystem::path& path, std::size_t line,
                                 std::size_t expected, std::size_t saw) {
  throw InvalidValueError("Expected " + std::to_string(expected) + " fields in line " +
                          std::to_string(line) + " of " + path_form(path) + ", saw " +
                          std::to_string(saw));
}

// The typed pass over the data rows: one builder per chosen column (file positions in
// `builder_field`), the row count and the content lines seen, the header's included.
struct TypedRows {
  std::vector<CsvColumnBuilder> builders;
  std::size_t rows = 0;
  std::int64_t content_lines = 0;
};

// How one of two halves parsed at once may end early: when the other half has failed, or (for the
// first half) when it meets a quoted field, which might run on past the cut.
struct HalfRules {
  std::atomic<bool>* other_failed = nullptr;
  bool refuse_quoted = false;
};
struct HalfAbandoned {};

// Numeric columns of at most this many rows share one block of storage.
constexpr std::size_t SHARED_BLOCK_ROWS = 32;

// Parsed bytes are handed back to the system in steps of this size, so that the file's pages are
// not all resident at once next to the columns.
constexpr std::size_t RELEASE_STEP = std::size_t{4} << 20;

// Parses the rows from `start` to the end of `text` (which ends at a line start).
TypedRows parse_rows(std::string_view text, const CsvDialect& dialect, const CsvSource& source,
                     const std::filesystem::path& path, const std::string& encoding,
                     const CsvTokenizer::Position& start, std::size_t n_fields,
                     const std::vector<std::size_t>& builder_field, std::size_t max_rows,
                     bool decimal_comma, const HalfRules& half = {}) {
  CsvTokenizer tokenizer(text, dialect, source.validation(), source.text_offset(), path, encoding);
  tokenizer.seek(start);
  TypedRows out;
  out.builders.reserve(builder_field.size());
  for (std::size_t b = 0; b < builder_field.size(); ++b) out.builders.emplace_back(decimal_comma);
  TypedSink typed{path, std::vector<CsvColumnBuilder*>(n_fields, nullptr), out.builders};
  for (std::size_t b = 0; b < builder_field.size(); ++b)
    typed.by_index[builder_field[b]] = &out.builders[b];
  typed.max_rows = max_rows;
  const auto rest = text.substr(static_cast<std::size_t>(start.at - text.data()));
  if (!out.builders.empty()) typed.grow(estimate_rows(rest));
  const char* released = start.at;
  const char* const text_end = text.data() + text.size();
  const auto check_half = [&] {
    if ((half.refuse_quoted && tokenizer.quoted_fields() > 0) ||
        (half.other_failed && half.other_failed->load(std::memory_order_relaxed))) {
      throw HalfAbandoned{};
    }
  };
  for (;;) {
    const std::size_t n = tokenizer.next_row(typed);
    if (n == 0) break;
    if (n > n_fields) throw_long_row(path, tokenizer.row_line(), n_fields, n);
    for (std::size_t i = n; i < n_fields; ++i) {
      if (CsvColumnBuilder* b = typed.by_index[i]) b->add_missing();
    }
    ++typed.rows;
    if (const char* at = tokenizer.position().at;
        static_cast<std::size_t>(at - released) >= RELEASE_STEP) {
      check_half();
      source.release(std::string_view(released, static_cast<std::size_t>(at - released)));
      released = at;
    }
  }
  check_half();
  source.release(std::string_view(released, static_cast<std::size_t>(text_end - released)));
  out.rows = typed.rows;
  out.content_lines = tokenizer.content_lines();
  return out;
}

// Below this many bytes of rows one thread parses them all.
constexpr std::size_t PARALLEL_PARSE_BYTES = std::size_t{4} << 20;

// Where the rows from `start` on may be cut in two for two threads: the start of the line after
// their middle, for large texts; nullptr when they stay whole.
// Rows as few as this stay whole too: each half would have a builder per column, and a wide
// table of a few rows has more columns than rows to share out.
constexpr std::size_t PARALLEL_PARSE_ROWS = 4096;

const char* row_split(std::string_view text, const char* start) {
  const auto size = static_cast<std::size_t>(text.data() + text.size() - start);
  if (size < PARALLEL_PARSE_BYTES || std::thread::hardware_concurrency() < 2) return nullptr;
  const auto rows = text.substr(static_cast<std::size_t>(start - text.data()));
  if (estimate_rows(rows) < PARALLEL_PARSE_ROWS) return nullptr;
  const char* middle = start + size / 2;
  const void* line_end =
      std::memchr(middle, '\n', static_cast<std::size_t>(text.data() + text.size() - middle));
  if (line_end == nullptr) return nullptr;
  const char* cut = static_cast<const char*>(line_end) + 1;
  return cut < text.data() + text.size() ? cut : nullptr;
}

// Runs of columns the halves' columns are joined in, shared between two threads.
constexpr std::size_t JOIN_RUNS = 16;

// The typed pass. A large text is parsed in two halves at once and the halves' columns joined.
// A cut must fall between rows, and a quoted field may span lines: the first half gives up at its
// first quoted field (without one, the cut is a row's start), and either half gives up when it or
// the other fails; then one thread parses it all, so that errors also name the right line.
TypedRows parse_typed_rows(std::string_view text, const CsvDialect& dialect,
                           const CsvSource& source, const std::filesystem::path& path,
                           const std::string& encoding, const CsvTokenizer::Position& start,
                           std::size_t n_fields, const std::vector<std::size_t>& builder_field,
                           bool decimal_comma) {
  const std::size_t max_rows = builder_field.empty()
                                   ? std::numeric_limits<std::size_t>::max()
                                   : memory_budget() / (BYTES_PER_CELL * builder_field.size());
  if (const char* cut = row_split(text, start.at)) {
    const std::string_view head_text = text.substr(0, static_cast<std::size_t>(cut - text.data()));
    std::atomic<bool> head_failed{false};
    std::atomic<bool> tail_failed{false};
    const auto parse_half = [&](std::string_view half, const CsvTokenizer::Position& from,
                                const HalfRules& rules,
                                std::atomic<bool>& failed) -> std::optional<TypedRows> {
      try {
        return parse_rows(half, dialect, source, path, encoding, from, n_fields, builder_field,
                          max_rows / 2, decimal_comma, rules);
      } catch (...) {
        failed = true;
        return std::nullopt;
      }
    };
    std::optional<TypedRows> tail;
    std::thread worker([&] {
      tail = parse_half(text, CsvTokenizer::Position{cut, start.line, 0},
                        HalfRules{&head_failed, false}, tail_failed);
    });
    std::optional<TypedRows> head =
        parse_half(head_text, start, HalfRules{&tail_failed, true}, head_failed);
    worker.join();
    if (head && tail) {
      // Each join copies the tail's cells into fresh pages of the head's column: the columns are
      // joined on both threads, in a few runs of neighbouring columns each.
      const std::size_t n_columns = head->builders.size();
      const std::size_t runs = std::min<std::size_t>(n_columns, JOIN_RUNS);
      run_throwing_jobs_in_order(runs, runs > 1, [&](std::size_t k) {
        for (std::size_t b = k * n_columns / runs; b < (k + 1) * n_columns / runs; ++b)
          head->builders[b].append(std::move(tail->builders[b]));
      });
      head->rows += tail->rows;
      head->content_lines += tail->content_lines;
      return std::move(*head);
    }
  }
  return parse_rows(text, dialect, source, path, encoding, start, n_fields, builder_field, max_rows,
                    decimal_comma);
}

}  // namespace

std::pair<CsvTable, CsvInspection> _read_csv_dataframe(
    const std::filesystem::path& path, const std::optional<std::string>& delimiter,
    const std::optional<bool>& has_header, const std::string& encoding,
    const std::optional<std::vector<std::string>>& columns, const std::string& decimal) {
  const CsvSource source(path, csv_encoding_from_name(encoding), encoding, false);
  CsvInspection inspection = inspect_csv_head(source, delimiter, has_header);
  // The inspection's header fields are replaced by the final names below; with a wide header
  // they are many, so they go now.
  if (inspection.has_header) inspection.header.reset();
  const CsvDialect dialect = CsvDialect::from_delimiter(inspection.delimiter);
  const bool decimal_comma = csv_decimal_comma(decimal, dialect);
  const std::string_view text = source.text();
  CsvTokenizer tokenizer(text, dialect, source.validation(), source.text_offset(), path, encoding);

  // Column names from the header row, or generated from the first row's width.
  std::vector<std::string> names;
  if (inspection.has_header) {
    HeaderSink header{tokenizer, path, {}};
    tokenizer.next_row(header);
    names = reader_column_names(parser_column_names(std::move(header.cells)));
  } else {
    const auto start = tokenizer.position();
    CountSink count{tokenizer, path};
    names = generated_column_names(tokenizer.next_row(count));
    tokenizer.seek(start);
  }
  const std::size_t n_fields = names.size();

  // The chosen columns, as file positions in output order.
  std::vector<std::size_t> chosen;
  if (columns) {
    std::unordered_map<std::string, std::size_t> position;
    for (std::size_t i = 0; i < names.size(); ++i) position.emplace(names[i], i);
    std::vector<std::string> missing;
    for (const auto& name : *columns) {
      const auto it = position.find(name);
      if (it == position.end()) {
        missing.push_back(name);
      } else {
        chosen.push_back(it->second);
      }
    }
    if (!missing.empty()) {
      throw MissingKeyError("Requested columns not in file: " + list_form(missing) +
                            ". Available: " + list_form(names));
    }
  } else {
    for (std::size_t i = 0; i < n_fields; ++i) chosen.push_back(i);
  }

  // One builder per distinct chosen column.
  std::vector<std::size_t> builder_of(n_fields, SIZE_MAX);
  std::vector<std::size_t> builder_field;
  for (std::size_t i : chosen) {
    if (builder_of[i] == SIZE_MAX) {
      builder_of[i] = builder_field.size();
      builder_field.push_back(i);
    }
  }
  const auto data_start = tokenizer.position();
  TypedRows typed = parse_typed_rows(text, dialect, source, path, encoding, data_start, n_fields,
                                     builder_field, decimal_comma);
  std::vector<CsvColumnBuilder>& builders = typed.builders;
  const std::size_t n_rows = typed.rows;
  inspection.n_content_lines = typed.content_lines;

  // Text columns: a second pass collects their cells (its per-column tables only when there are
  // text columns: a wide table of numbers must not pay for them).
  std::size_t n_text = 0;
  for (const CsvColumnBuilder& b : builders) n_text += b.kind() == CsvColumnBuilder::Kind::Text;
  std::vector<std::vector<Value>> texts;
  std::vector<std::vector<std::uint8_t>> text_missing;
  if (n_text > 0) {
    if (n_rows > memory_budget() / (sizeof(Value) * n_text)) throw_too_large(path, n_rows, n_text);
    texts.resize(builders.size());
    text_missing.resize(builders.size());
    TextSink text_sink{std::vector<std::vector<Value>*>(n_fields, nullptr),
                       std::vector<std::vector<std::uint8_t>*>(n_fields, nullptr)};
    for (std::size_t b = 0; b < builders.size(); ++b) {
      if (builders[b].kind() != CsvColumnBuilder::Kind::Text) continue;
      text_sink.by_index[builder_field[b]] = &texts[b];
      text_sink.missing_by_index[builder_field[b]] = &text_missing[b];
      texts[b].reserve(n_rows);
      text_missing[b].reserve(n_rows);
    }
    tokenizer.seek(data_start);
    for (;;) {
      const std::size_t n = tokenizer.next_row(text_sink);
      if (n == 0) break;
      for (std::size_t i = n; i < n_fields; ++i) {
        if (auto* values = text_sink.by_index[i]) {
          values->push_back(Value(NaN));
          text_sink.missing_by_index[i]->push_back(1);
        }
      }
    }
  }

  // Finished columns, in output order. The builders go once their columns are made, and a column
  // is moved to its last place rather than copied. Numeric columns of a few rows share one block
  // of storage: in a table of one wide row, a storage of its own per column would cost many
  // times the column's eight bytes.
  std::shared_ptr<Storage> shared_block;
  if (n_rows > 0 && n_rows <= SHARED_BLOCK_ROWS) {
    const auto numeric = static_cast<std::size_t>(
        std::count_if(builders.begin(), builders.end(),
                      [](const CsvColumnBuilder& b) { return b.finishes_as_number(); }));
    if (numeric > 1) shared_block = Storage::allocate(numeric * n_rows * sizeof(std::int64_t));
  }
  std::size_t block_used = 0;
  const auto finish = [&](std::size_t b) {
    if (builders[b].kind() == CsvColumnBuilder::Kind::Text)
      return TableColumn{Array::from_values(std::move(texts[b])), std::move(text_missing[b])};
    if (shared_block && builders[b].finishes_as_number()) {
      block_used += n_rows;
      return builders[b].finish_into(shared_block, block_used - n_rows);
    }
    return builders[b].finish();
  };
  CsvTable table;
  if (!columns) {
    // Every column once, in file order: each goes straight to its place.
    for (std::size_t b = 0; b < builders.size(); ++b) table.columns.push_back(finish(b));
  } else {
    std::vector<TableColumn> finished;
    finished.reserve(builders.size());
    for (std::size_t b = 0; b < builders.size(); ++b) finished.push_back(finish(b));
    std::vector<std::size_t> uses(finished.size(), 0);
    for (std::size_t i : chosen) ++uses[builder_of[i]];
    for (std::size_t i : chosen) {
      const std::size_t b = builder_of[i];
      table.columns.push_back(--uses[b] == 0 ? std::move(finished[b]) : finished[b]);
    }
  }
  std::vector<CsvColumnBuilder>().swap(builders);
  table.names.reserve(chosen.size());
  OrderedMap<std::string> dtypes;
  dtypes.reserve(chosen.size());
  for (std::size_t k = 0; k < chosen.size(); ++k) {
    table.names.push_back(names[chosen[k]]);
    dtypes.insert_or_assign(names[chosen[k]], table.columns[k].values.dtype().name());
  }
  if (inspection.has_header) inspection.header = std::move(names);
  inspection.n_rows = static_cast<std::int64_t>(n_rows);
  inspection.n_columns = static_cast<std::int64_t>(table.names.size());
  inspection.dtypes = std::move(dtypes);
  return {std::move(table), std::move(inspection)};
}

}  // namespace Travine
