// Reading a whole Parquet file: footer, schema, row groups, column chunks, and the assembly of
// flat columns into arrays and nested columns into general values.

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>

#include "travine/core/errors.h"
#include "travine/core/jobs_in_order.h"
#include "travine/core/text_forms.h"
#include "travine/parquet/codec/column_chunk_reader.h"
#include "travine/parquet/codec/leaf_values.h"
#include "travine/parquet/codec/parquet_schema.h"
#include "travine/parquet/codec/parquet_table.h"

namespace Travine::parquet {

// Checks the marks at both ends of the file and the footer's length, decodes the metadata and
// builds the schema tree. Each leaf column is then decoded over all row groups into a slot of its
// own. After that the root's children are taken in schema order: a plain leaf goes straight to an
// array, and a group or repeated field goes through NestedAssembler. The assembler cuts each
// leaf's levels into rows, then recurses down the tree with one range of entries per leaf, build()
// splitting repetitions and build_one() shaping a single instance. It relies on the row counts
// checked beforehand and on all leaves being decoded first.
std::optional<std::string> ParquetTableData::metadata(const std::string& key) const {
  for (const auto& [k, v] : key_value_metadata) {
    // When a key is stored twice, the first entry answers.
    if (k == key) return v;
  }
  return std::nullopt;
}

namespace {

// Rebuilds the nested cells of one top-level field from the levels of its leaves.
class NestedAssembler {
 public:
  // Keeps references to the tree, the leaves and the context, so these must outlive the assembler.
  // The tables get a slot for each leaf of the file, but assemble() fills only those under its
  // node.
  NestedAssembler(const SchemaTree& tree, const std::vector<ColumnLevelsAndValues>& leaves,
                  const ReadContext& ctx, const std::string& where)
      : tree_(tree), leaves_(leaves), ctx_(ctx), where_(where) {
    value_pos_.resize(leaves.size());
    kinds_.resize(leaves.size());
  }

  // The cells of field `node`, one per row.
  std::vector<Value> assemble(std::size_t node_index, std::int64_t num_rows) {
    const SchemaNode& node = tree_.nodes[node_index];
    // Indexed from the node's first leaf, unlike value_pos_ and kinds_, which use the leaf's
    // number in the whole tree.
    std::vector<std::vector<std::size_t>> row_starts(node.leaf_end - node.leaf_begin);
    for (std::size_t l = node.leaf_begin; l < node.leaf_end; ++l) {
      const ColumnLevelsAndValues& d = leaves_[l];
      const ColumnDescriptor& desc = tree_.leaves[l];
      kinds_[l] = classify_leaf(*desc.element);
      auto& pos = value_pos_[l];
      pos.resize(static_cast<std::size_t>(d.num_levels));
      std::size_t k = 0;
      auto& starts = row_starts[l - node.leaf_begin];
      for (std::size_t i = 0; i < pos.size(); ++i) {
        // The position is the number of values before this entry, since only entries at the full
        // definition level have one. With max_def 2, levels 2, 0, 2 give positions 0, 1, 1 and
        // leave k at 2.
        pos[i] = k;
        if (d.def_level(i, desc.max_def) == desc.max_def) ++k;
        // Repetition level 0 opens a new row, and a column that never repeats has one entry per
        // row. Levels 0, 1, 0 give starts 0 and 2; with the end 3 added below, the rows are [0, 2)
        // and [2, 3).
        if (desc.max_rep == 0 || d.rep[i] == 0) starts.push_back(i);
      }
      // A mismatch would make value_pos_ point at wrong values or past their end.
      if (k != d.values.size())
        fail("levels and values of column " + desc.dotted_path() + " disagree");
      if (static_cast<std::int64_t>(starts.size()) != num_rows) {
        fail("column " + desc.dotted_path() + " holds " + std::to_string(starts.size()) +
             " rows, expected " + std::to_string(num_rows));
      }
      // The closing start lets the last row find its end at r + 1 like the others.
      starts.push_back(pos.size());
    }
    std::vector<Value> cells;
    cells.reserve(static_cast<std::size_t>(num_rows));
    Ranges ranges(node.leaf_end - node.leaf_begin);
    for (std::int64_t r = 0; r < num_rows; ++r) {
      for (std::size_t j = 0; j < ranges.size(); ++j) {
        ranges[j] = {row_starts[j][static_cast<std::size_t>(r)],
                     row_starts[j][static_cast<std::size_t>(r) + 1]};
      }
      cells.push_back(build(node_index, ranges, node.leaf_begin));
    }
    return cells;
  }

 private:
  using Range = std::pair<std::size_t, std::size_t>;
  using Ranges = std::vector<Range>;  // one per leaf under the node being built, from `base`

  [[noreturn]] void fail(const std::string& what) const { ctx_.corrupt(where_, what); }

  std::int16_t first_def(std::size_t leaf, const Range& r) const {
    // An empty range has no level of its own; reading one would take the next value's or run past
    // the end.
    if (r.first >= r.second) fail("a nested value has no levels");
    const ColumnDescriptor& desc = tree_.leaves[leaf];
    return leaves_[leaf].def_level(r.first, desc.max_def);
  }

  Ranges sub_ranges(const SchemaNode& child, const Ranges& ranges, std::size_t base) const {
    // Ranges count from `base`, so the caller must pass child.leaf_begin as the new base along
    // with the result. With base 3, a child holding leaves [5, 7) gets elements 2 and 3.
    return Ranges(ranges.begin() + static_cast<std::ptrdiff_t>(child.leaf_begin - base),
                  ranges.begin() + static_cast<std::ptrdiff_t>(child.leaf_end - base));
  }

  // A node's value: for a repeated node the sequence of its occurrences.
  Value build(std::size_t node_index, const Ranges& ranges, std::size_t base) {
    const SchemaNode& node = tree_.nodes[node_index];
    // The first entry of the first leaf is enough to tell whether the node is present, as the
    // leaves below a node share its definition.
    const std::int16_t d = first_def(node.leaf_begin, ranges[node.leaf_begin - base]);
    if (node.is_repeated()) {
      // No occurrence gives an empty sequence, not an absent value. An absent optional parent has
      // already returned from its own build().
      if (d < node.def_level) return Value(Sequence{});
      // Occurrences start at entries whose repetition level is at most this node's.
      std::vector<Ranges> occurrences;
      for (std::size_t j = 0; j < ranges.size(); ++j) {
        const std::size_t leaf = base + j;
        const auto& rep = leaves_[leaf].rep;
        std::size_t count = 0;
        std::size_t start = ranges[j].first;
        for (std::size_t i = ranges[j].first + 1; i <= ranges[j].second; ++i) {
          // The end is tested first, so rep[i] is not read past the last entry. For rep_level 1
          // and levels 0, 2, 1, 2 over [0, 4), the cuts at 2 and 4 give occurrences [0, 2) and [2,
          // 4).
          if (i == ranges[j].second || rep[i] <= node.rep_level) {
            // The first leaf sets the number of occurrences; the others fill their own column of
            // the same table and must reach the same count.
            if (j == 0) occurrences.emplace_back(ranges.size());
            if (count >= occurrences.size())
              fail("leaves of a repeated field disagree on its length");
            occurrences[count++][j] = {start, i};
            start = i;
          }
        }
        if (count != occurrences.size()) fail("leaves of a repeated field disagree on its length");
      }
      Sequence items;
      items.reserve(occurrences.size());
      // Calls build_one(), because build() would split the same repeated node again.
      for (const Ranges& occ : occurrences) items.push_back(build_one(node_index, occ, base));
      return Value(std::move(items));
    }
    if (d < node.def_level) return Value();
    return build_one(node_index, ranges, base);
  }

  // One present instance of a node.
  Value build_one(std::size_t node_index, const Ranges& ranges, std::size_t base) {
    const SchemaNode& node = tree_.nodes[node_index];
    if (node.is_leaf()) {
      const std::size_t leaf = node.leaf_begin;
      const Range r = ranges[leaf - base];
      // Repeated ancestors have been split into single occurrences by now, so a leaf's range must
      // be down to one entry.
      if (r.second - r.first != 1)
        fail("a value of column " + tree_.leaves[leaf].dotted_path() + " repeats");
      const ColumnDescriptor& desc = tree_.leaves[leaf];
      // Has to come before value_pos_ is used: an entry without a value holds the position of the
      // next value, which belongs to another cell.
      if (leaves_[leaf].def_level(r.first, desc.max_def) != desc.max_def) return Value();
      return leaf_value(kinds_[leaf], leaves_[leaf].values, value_pos_[leaf][r.first], ctx_,
                        where_);
    }
    const SchemaElement& e = *node.element;
    const bool is_list = e.logical.kind == LogicalType::Kind::List ||
                         (e.converted_type && *e.converted_type == ConvertedType::List);
    const bool is_map = e.logical.kind == LogicalType::Kind::Map ||
                        (e.converted_type && (*e.converted_type == ConvertedType::Map ||
                                              *e.converted_type == ConvertedType::MapKeyValue));
    // A list group of any other shape falls through and becomes a map of its fields.
    if (is_list && node.children.size() == 1 && tree_.nodes[node.children[0]].is_repeated()) {
      const std::size_t rep_index = node.children[0];
      const SchemaNode& rep = tree_.nodes[rep_index];
      // The node is repeated, so build() returns a sequence here, empty for a list without items.
      const Value items = build(rep_index, sub_ranges(rep, ranges, base), rep.leaf_begin);
      // The repeated group wraps the element unless it has several fields or follows an older
      // convention in which the group itself is the element.
      const bool wrapper = !rep.is_leaf() && rep.children.size() == 1 &&
                           rep.element->name != "array" && rep.element->name != e.name + "_tuple";
      if (!wrapper) return items;
      Sequence out;
      for (const Value& item : items.as_sequence()) {
        // A wrapper with one field was built as a one-entry map, so items {element: 1}, {element:
        // 2} become 1, 2. An item that did not come out as a map is kept whole.
        out.push_back(item.is_map() && !item.as_map().empty() ? item.as_map().front().second
                                                              : item);
      }
      return Value(std::move(out));
    }
    // A repeated leaf has no fields to pair, so it is left to the general case below.
    if (is_map && node.children.size() == 1 && tree_.nodes[node.children[0]].is_repeated() &&
        !tree_.nodes[node.children[0]].is_leaf()) {
      const std::size_t kv_index = node.children[0];
      const SchemaNode& kv = tree_.nodes[kv_index];
      const Value entries = build(kv_index, sub_ranges(kv, ranges, base), kv.leaf_begin);
      Sequence out;
      for (const Value& entry : entries.as_sequence()) {
        Sequence pair;
        if (entry.is_map()) {
          // Values are taken by their order in the entry, whatever the fields are called. An entry
          // with a key alone is filled up to key and absent value.
          for (const auto& [name, v] : entry.as_map()) pair.push_back(v);
        }
        while (pair.size() < 2) pair.push_back(Value());
        out.push_back(Value(std::move(pair)));
      }
      // A map cell is a sequence of pairs, so entries with equal keys all survive in their order.
      return Value(std::move(out));
    }
    ValueMap fields;
    for (std::size_t child : node.children) {
      const SchemaNode& c = tree_.nodes[child];
      // Of two children with the same name, the later one's value stays.
      fields.insert_or_assign(c.element->name,
                              build(child, sub_ranges(c, ranges, base), c.leaf_begin));
    }
    return Value(std::move(fields));
  }

  const SchemaTree& tree_;
  const std::vector<ColumnLevelsAndValues>& leaves_;
  const ReadContext& ctx_;
  std::string where_;
  // By leaf, then by entry: the index into that leaf's packed values.
  std::vector<std::vector<std::size_t>> value_pos_;
  std::vector<LeafKind> kinds_;
};

// Files from this size on have their columns decoded on two threads.
constexpr std::size_t PARALLEL_READ_BYTES = std::size_t{4} << 20;

std::uint32_t load_le32(const std::uint8_t* p) {
  // Copied because the length can sit at any byte offset, not just an aligned one.
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace

ParquetTableData read_parquet_bytes(std::span<const std::uint8_t> bytes, const std::string& file,
                                    const DoneWithBytes& done_with) {
  ReadContext ctx(file, bytes);
  const std::size_t size = bytes.size();
  // Twelve bytes are the two marks and the footer length; the check comes first so that the
  // subtractions from size below cannot wrap.
  if (size < 12 || std::memcmp(bytes.data(), "PAR1", 4) != 0 ||
      (std::memcmp(bytes.data() + size - 4, "PAR1", 4) != 0 &&
       std::memcmp(bytes.data() + size - 4, "PARE", 4) != 0)) {
    throw InvalidValueError("Not a Parquet file: " + file +
                            " (no PAR1 marks at its start and end)");
  }
  if (std::memcmp(bytes.data() + size - 4, "PARE", 4) == 0)
    ctx.unsupported("footer", "encrypted file");
  const std::uint32_t meta_len = load_le32(bytes.data() + size - 8);
  // Keeps the metadata behind the opening mark. In a file of 100 bytes a length of 60 puts it at
  // [32, 92), and the largest accepted length, 88, starts it at 4.
  if (meta_len > size - 12) {
    ctx.corrupt("footer", "metadata length " + std::to_string(meta_len) + " exceeds the file of " +
                              std::to_string(size) + " bytes");
  }
  const std::size_t meta_start = size - 8 - meta_len;
  FileMetaData meta;
  try {
    meta = decode_file_metadata(bytes.subspan(meta_start, meta_len));
  } catch (const CorruptDataError& e) {
    // The decoder's offset counts from the start of the metadata; adding meta_start makes it a
    // position in the file.
    ctx.corrupt("file metadata at byte " + std::to_string(meta_start + e.offset()), e.detail());
  }
  if (meta.encrypted) ctx.unsupported("file metadata", "encrypted columns");

  SchemaTree tree;
  try {
    tree = build_schema_tree(meta.schema);
  } catch (const CorruptDataError& e) {
    ctx.corrupt("schema", e.detail());
  }

  std::int64_t num_rows = 0;
  for (std::size_t g = 0; g < meta.row_groups.size(); ++g) {
    const RowGroup& rg = meta.row_groups[g];
    // Compares with the room left, since adding first could overflow the signed total.
    if (rg.num_rows < 0 || rg.num_rows > INT64_MAX - num_rows)
      ctx.corrupt("row group " + std::to_string(g), "bad row count");
    // The decoding below indexes rg.columns by leaf number and depends on this.
    if (rg.columns.size() != tree.leaves.size()) {
      ctx.corrupt("row group " + std::to_string(g),
                  std::to_string(rg.columns.size()) + " column chunks for " +
                      std::to_string(tree.leaves.size()) + " columns");
    }
    num_rows += rg.num_rows;
  }
  // Some older writers leave the footer's count at 0; the row groups' counts are read then.
  if (meta.num_rows != 0 && meta.num_rows != num_rows) {
    ctx.corrupt("file metadata", "the footer declares " + std::to_string(meta.num_rows) +
                                     " rows, its row groups hold " + std::to_string(num_rows));
  }

  // The leaves are independent: a large file has them decoded on two threads. Each keeps its
  // error, and the first in column order is the one a reading column after column meets.
  std::vector<ColumnLevelsAndValues> data(tree.leaves.size());
  std::vector<std::exception_ptr> errors(tree.leaves.size());
  const bool two_threads = size >= PARALLEL_READ_BYTES && std::thread::hardware_concurrency() > 1;
  // Each job writes only its own slots of `data` and `errors`, so they need no lock.
  run_jobs_in_order(tree.leaves.size(), two_threads, [&](std::size_t l) {
    try {
      reserve_column_values(ctx, meta.row_groups, l, tree.leaves[l], data[l]);
      // The chunks go into one slot in row group order, which keeps the rows of different leaves
      // aligned.
      for (std::size_t g = 0; g < meta.row_groups.size(); ++g) {
        const RowGroup& rg = meta.row_groups[g];
        const ChunkBytes read =
            read_column_chunk(ctx, rg.columns[l], tree.leaves[l], g, rg.num_rows, data[l]);
        // The callback is optional. It runs inside the job, so with two threads it must allow
        // calls from both.
        if (done_with && read.size != 0) done_with(read.offset, read.size);
      }
      return true;
    } catch (...) {
      errors[l] = std::current_exception();
      // Drops what was decoded before the failure.
      data[l] = ColumnLevelsAndValues{};
      return false;
    }
  });
  for (const std::exception_ptr& error : errors) {
    if (error) std::rethrow_exception(error);
  }

  ParquetTableData table;
  table.num_rows = num_rows;
  // A key stored without a value is kept with an empty text, so metadata() finds it instead of
  // returning nullopt.
  for (const KeyValue& kv : meta.key_value_metadata)
    table.key_value_metadata.emplace_back(kv.key, kv.value.value_or(""));
  for (std::size_t child : tree.root().children) {
    const SchemaNode& node = tree.nodes[child];
    ParquetColumnData col;
    col.name = node.element->name;
    const std::string where = "column " + quoted_form(col.name);
    // A repeated leaf at the top level holds a sequence in each row, so it needs the assembler
    // although it has no children.
    if (node.is_leaf() && !node.is_repeated()) {
      const std::size_t l = node.leaf_begin;
      const LeafKind kind = classify_leaf(*node.element);
      FlatColumn flat = flat_column(kind, data[l], tree.leaves[l].max_def, ctx, where);
      col.column.values = std::move(flat.values);
      col.column.missing = std::move(flat.missing);
      // The type name depends on whether cells are missing, so the marks have to be in place
      // first.
      col.dtype_name = leaf_dtype_name(kind, col.column.has_missing());
      data[l] = ColumnLevelsAndValues{};  // release the decoded pages early
    } else {
      NestedAssembler assembler(tree, data, ctx, where);
      std::vector<Value> cells = assembler.assemble(child, num_rows);
      col.column.missing.assign(cells.size(), 0);
      // The marks are read before from_values() takes the cells over.
      for (std::size_t i = 0; i < cells.size(); ++i) col.column.missing[i] = cells[i].is_absent();
      if (!col.column.has_missing()) col.column.missing.clear();
      col.column.values = Array::from_values(std::move(cells));
      col.dtype_name = "object";
    }
    table.columns.push_back(std::move(col));
  }
  return table;
}

}  // namespace Travine::parquet
