/*
 * Rebuilds a tree from a flat, depth-first list of schema elements. One recursive builder consumes
 * the list front to back through a shared cursor, appending nodes and leaf descriptors to the tree
 * while levels pass down by value. Nodes and leaves keep pointers into the caller's element
 * vector, so that vector must outlive the tree and must not reallocate.
 */
#include "travine/parquet/codec/parquet_schema.h"

namespace Travine::parquet {

namespace {

constexpr int MAX_SCHEMA_DEPTH = 64;

struct Builder {
  const std::vector<SchemaElement>& elements;
  SchemaTree& tree;
  std::size_t next = 0;
  std::vector<std::string> path;

  std::size_t build(int depth, std::int16_t def, std::int16_t rep, bool is_root) {
    if (depth > MAX_SCHEMA_DEPTH) throw CorruptDataError("schema nested more than 64 levels deep");
    if (next >= elements.size())
      throw CorruptDataError("schema lists fewer elements than its groups claim");
    const SchemaElement& e = elements[next++];
    // The slot is claimed before the children are built, so a parent precedes its descendants and
    // the root gets index 0. The node is filled as a local because recursion can reallocate
    // tree.nodes.
    const std::size_t index = tree.nodes.size();
    tree.nodes.push_back(SchemaNode{});
    SchemaNode node;
    node.element = &e;
    if (!is_root) {
      if (!e.repetition) throw CorruptDataError("schema element " + e.name + " has no repetition");
      const auto r = static_cast<std::int32_t>(*e.repetition);
      if (r < 0 || r > 2)
        throw CorruptDataError("schema element " + e.name + " has repetition " + std::to_string(r));
      // An optional group holding a repeated group holding a required leaf gives that leaf def 2
      // and rep 1.
      if (*e.repetition != Repetition::Required) ++def;
      if (*e.repetition == Repetition::Repeated) ++rep;
      path.push_back(e.name);
    }
    node.def_level = def;
    node.rep_level = rep;
    node.leaf_begin = tree.leaves.size();
    if (e.type && !is_root) {
      const auto t = static_cast<std::int32_t>(*e.type);
      if (t < 0 || t > 7)
        throw CorruptDataError("column " + e.name + " has physical type " + std::to_string(t));
      if (*e.type == PhysicalType::FixedLenByteArray &&
          (e.type_length <= 0 || e.type_length > (1 << 24))) {
        throw CorruptDataError("column " + e.name + " has fixed length " +
                               std::to_string(e.type_length));
      }
      ColumnDescriptor d;
      d.path = path;
      d.element = &e;
      d.max_def = def;
      d.max_rep = rep;
      tree.leaves.push_back(std::move(d));
      tree.leaf_nodes.push_back(index);
    } else {
      if (e.num_children <= 0 && !is_root) {
        throw CorruptDataError("group " + e.name + " has no children");
      }
      // Each child needs at least one element, so a count above what remains fails before any
      // recursion.
      if (e.num_children < 0 || static_cast<std::size_t>(e.num_children) > elements.size() - next) {
        throw CorruptDataError("group " + e.name + " claims " + std::to_string(e.num_children) +
                               " children");
      }
      for (std::int32_t i = 0; i < e.num_children; ++i)
        node.children.push_back(build(depth + 1, def, rep, false));
    }
    node.leaf_end = tree.leaves.size();
    if (!is_root) path.pop_back();
    tree.nodes[index] = std::move(node);
    return index;
  }
};

}  // namespace

SchemaTree build_schema_tree(const std::vector<SchemaElement>& elements) {
  if (elements.empty()) throw CorruptDataError("empty schema");
  SchemaTree tree;
  Builder b{elements, tree, 0, {}};
  b.build(0, 0, 0, true);
  // Leftover elements belong to no group, for example a second top-level element after a root
  // claiming one child.
  if (b.next != elements.size())
    throw CorruptDataError("schema lists more elements than its groups hold");
  return tree;
}

}  // namespace Travine::parquet
