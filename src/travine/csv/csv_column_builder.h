#pragma once
// One CSV column during the parse: infers the element type cell by cell (int64 while every cell
// is an integer, float64 once a real or a missing cell is met, bool for truth words, text
// otherwise) and keeps numbers in one 8-byte slot per cell, so numeric cells allocate nothing.
// Text columns keep nothing here: their cells are collected in a second pass.

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "travine/csv/csv_cells.h"
#include "travine/table/series_to_vector.h"

namespace Travine {

class CsvColumnBuilder {
 public:
  enum class Kind : std::uint8_t { Empty, Int, Float, Bool, Text };

  CsvColumnBuilder() = default;
  // Numbers with a decimal comma in place of the point (read through the slower general path).
  explicit CsvColumnBuilder(bool decimal_comma) : decimal_comma_(decimal_comma) {}
  ~CsvColumnBuilder();
  CsvColumnBuilder(CsvColumnBuilder&& other) noexcept;
  CsvColumnBuilder& operator=(CsvColumnBuilder&&) = delete;
  CsvColumnBuilder(const CsvColumnBuilder&) = delete;
  CsvColumnBuilder& operator=(const CsvColumnBuilder&) = delete;

  // Room for `capacity` cells; the caller reserves before every add beyond the current room.
  void reserve(std::size_t capacity);
  void add(std::string_view cell) {
    if (decimal_comma_) return add_slow(cell);
    if (kind_ == Kind::Float) {
      double v;
      const auto r = scan_double(cell.data(), cell.data() + cell.size(), v);
      if (r.ec == std::errc() && r.ptr == cell.data() + cell.size() && !std::isnan(v)) {
        reals()[n_++] = v;
        return;
      }
    } else if (kind_ == Kind::Int) {
      std::int64_t v;
      const auto r = scan_int64(cell.data(), cell.data() + cell.size(), v);
      if (r.ec == std::errc() && r.ptr == cell.data() + cell.size()) {
        ints()[n_++] = v;
        return;
      }
    }
    add_slow(cell);
  }
  void add_missing();
  // Adds the number at p when it is the whole field (followed by the end or by a byte b with
  // field_end[b] set) and the column is numeric; returns where it ended, or nullptr having
  // added nothing.
  const char* add_leading_number(const char* p, const char* end, const std::uint8_t* field_end) {
    if (decimal_comma_) return nullptr;
    if (kind_ == Kind::Float) {
      double v;
      const auto r = scan_double(p, end, v);
      if (r.ec == std::errc() && (r.ptr == end || field_end[static_cast<unsigned char>(*r.ptr)]) &&
          !std::isnan(v)) {
        reals()[n_++] = v;
        return r.ptr;
      }
    } else if (kind_ == Kind::Int) {
      std::int64_t v;
      const auto r = scan_int64(p, end, v);
      if (r.ec == std::errc() && (r.ptr == end || field_end[static_cast<unsigned char>(*r.ptr)])) {
        ints()[n_++] = v;
        return r.ptr;
      }
    }
    return nullptr;
  }

  // Appends the cells of `tail`, a builder of the rows that follow, as if they had been added
  // here one by one: the kinds meet as cell-by-cell inference would have met them (integers
  // and reals give reals, truth words with numbers give text). The tail's memory is freed.
  void append(CsvColumnBuilder&& tail);

  Kind kind() const noexcept { return kind_; }
  std::size_t size() const noexcept { return n_; }
  // The column in the parser's element type with its missing marks; not for text columns.
  // Hands the cells over, so it is called once.
  TableColumn finish();
  // Whether finish() gives int64 or float64 (a numeric column with cells).
  bool finishes_as_number() const noexcept {
    return kind_ == Kind::Int || kind_ == Kind::Float || (kind_ == Kind::Empty && n_ > 0);
  }
  // finish() for a column that finishes as a number, with its cells copied into `block` from
  // element `offset` on (the array is a view there) and its own memory freed: columns of a few
  // cells share one block rather than each having a storage of its own.
  TableColumn finish_into(const std::shared_ptr<Storage>& block, std::size_t offset);

 private:
  void add_slow(std::string_view cell);
  void become_text();
  std::int64_t* ints() noexcept { return static_cast<std::int64_t*>(slots_); }
  double* reals() noexcept { return static_cast<double*>(slots_); }
  void mark_missing();
  void release_slots() noexcept;
  // Makes the cells of a numeric column final in place (integers with gaps or an all-missing
  // column become reals, missing cells NaN) and returns their element type.
  DType settle_numbers() noexcept;
  // The missing marks of the n cells, or none; the builder's own go.
  std::vector<std::uint8_t> take_missing();
  // The integer slots (of an Int, Empty or Bool column) as reals, in place.
  void ints_to_reals() noexcept;

  // The bytes of the huge-page mapping the slots are in, or 0 when they are on the heap.
  std::size_t mapped_bytes() const noexcept;

  // A wide table has a builder per column, so this stays small: what it holds beyond its cells
  // is one pointer, two counts and the missing marks.
  Kind kind_ = Kind::Empty;
  bool decimal_comma_ = false;
  void* slots_ = nullptr;  // see "Slot memory" in the source
  std::size_t capacity_ = 0;
  std::size_t n_ = 0;
  std::vector<std::uint8_t> missing_;  // empty until the first missing cell
};

}  // namespace Travine
