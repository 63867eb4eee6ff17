#pragma once
// The bytes in which a worker process hands back what it read for a merge: tables (named columns)
// and MAT records, with every value, element type, shape and stride kept, so that the receiving
// side writes the same output from them as from what it read itself. Both sides are the same
// program, so numbers travel in the machine's own order; every length is still checked.

#include <string>
#include <string_view>

#include "travine/core/array.h"
#include "travine/core/ordered_map.h"
#include "travine/core/value.h"
#include "travine/mat/mat_file.h"

namespace Travine {

class WireWriter {
 public:
  void put_u64(std::uint64_t v);
  void put_text(std::string_view text);
  void put_value(const Value& value);
  void put_array(const Array& array);
  void put_table(const OrderedMap<Array>& table);
  void put_mat_file(const MatFile& file);
  std::string take() { return std::move(bytes_); }

 private:
  void put_raw(const void* data, std::size_t size);
  std::string bytes_;
};

// Throws StateError "Malformed reply of a worker process" on bytes that do not hold what is read.
class WireReader {
 public:
  explicit WireReader(std::string_view bytes) : bytes_(bytes) {}
  std::uint64_t u64();
  std::string text();
  Value value();
  Array array();
  OrderedMap<Array> table();
  MatFile mat_file();
  bool at_end() const noexcept { return pos_ == bytes_.size(); }

 private:
  const char* take(std::size_t size);
  template <typename T>
  T raw();
  std::string_view bytes_;
  std::size_t pos_ = 0;
  int depth_ = 0;
};

}  // namespace Travine
