#pragma once
// The schema tree of a Parquet file, rebuilt from the flattened list in the metadata, with the
// levels of every node and the leaf columns in file order.

#include <cstdint>
#include <string>
#include <vector>

#include "travine/core/corrupt_data.h"
#include "travine/parquet/codec/column_chunk_reader.h"
#include "travine/parquet/codec/parquet_metadata.h"

namespace Travine::parquet {

struct SchemaNode {
  const SchemaElement* element = nullptr;
  std::vector<std::size_t> children;  // indices into SchemaTree::nodes
  std::int16_t def_level = 0;         // definition level when this node is present
  std::int16_t rep_level = 0;         // repetition level of this node
  std::size_t leaf_begin = 0;         // leaves under this node: [leaf_begin, leaf_end)
  std::size_t leaf_end = 0;

  bool is_leaf() const { return element->type.has_value(); }
  bool is_repeated() const { return element->repetition == Repetition::Repeated; }
  bool is_optional() const { return element->repetition == Repetition::Optional; }
};

struct SchemaTree {
  std::vector<SchemaNode> nodes;  // nodes[0] is the root
  std::vector<ColumnDescriptor> leaves;
  std::vector<std::size_t> leaf_nodes;  // node index of every leaf

  const SchemaNode& root() const { return nodes[0]; }
};

// Thrown for a schema that cannot be a tree: what is wrong.

// Builds the tree; fails on counts that do not add up, missing types and nesting deeper than
// 64 levels.
SchemaTree build_schema_tree(const std::vector<SchemaElement>& elements);

}  // namespace Travine::parquet
