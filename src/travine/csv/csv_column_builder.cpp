/*
 * Collects the cells of one CSV column while the rows are parsed, works out its element type on
 * the way and hands the cells over as an array. Cells that don't fit the quick path of add() reach
 * add_slow(), which may change the kind; a numeric or truth cell takes one 8-byte slot, while a
 * text column only counts its cells. While missing_ is not empty it holds one mark per reserved
 * slot, so it grows together with the slots. The caller reserves room, adds cells, may join the
 * builder of the following rows with append(), and then calls finish() or finish_into() once.
 */
#include "travine/csv/csv_column_builder.h"
#include "travine/core/memory.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <algorithm>
#include "travine/core/storage.h"
#include "travine/core/value.h"
#include "travine/csv/csv_cells.h"

namespace Travine {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Slot memory: small columns live on the heap; from 2 MiB on, a column is huge-page memory
// (huge_pages.h) that grows by remapping, which moves page tables rather than copying cells.
std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }

}  // namespace

// One builder per column of a table that may have a million of them.
static_assert(sizeof(CsvColumnBuilder) <= 64, "a CSV column builder takes one cache line at most");

CsvColumnBuilder::~CsvColumnBuilder() { release_slots(); }

std::size_t CsvColumnBuilder::mapped_bytes() const noexcept {
  // No flag records where the slots live: capacity_ alone decides, so it must match the last
  // allocation. With 8-byte slots, 262,143 cells (2,097,144 bytes) are on the heap and 262,144
  // cells (2 MiB) are mapped.
  const std::size_t bytes = capacity_ * sizeof(std::int64_t);
  return bytes >= HUGE_PAGE_BYTES ? huge_page_rounded(bytes) : 0;
}

void CsvColumnBuilder::release_slots() noexcept {
  if (const std::size_t mapped = mapped_bytes(); mapped != 0) {
    unmap_huge_pages(static_cast<std::byte*>(slots_), mapped);
  } else {
    std::free(slots_);
  }
  // With a null pointer and a capacity of 0, a second release, such as the destructor's, comes
  // down to free(nullptr), which does nothing.
  slots_ = nullptr;
  capacity_ = 0;
}

CsvColumnBuilder::CsvColumnBuilder(CsvColumnBuilder&& other) noexcept
    : kind_(other.kind_),
      decimal_comma_(other.decimal_comma_),
      slots_(other.slots_),
      capacity_(other.capacity_),
      n_(other.n_),
      missing_(std::move(other.missing_)) {
  // Ownership has moved, so the source must forget the slots, or both destructors would free them.
  // Its capacity goes too, because mapped_bytes() would otherwise report a mapping for a null
  // pointer.
  other.slots_ = nullptr;
  other.capacity_ = 0;
}

void CsvColumnBuilder::reserve(std::size_t capacity) {
  if (kind_ == Kind::Text || capacity <= capacity_) return;
  const std::size_t bytes = capacity * sizeof(std::int64_t);
  // Capacity only grows here, so a column that is already mapped stays mapped, and heap slots
  // cross over at most once, in the next branch.
  if (const std::size_t old_mapped = mapped_bytes(); old_mapped != 0) {
    const std::size_t mapped = huge_page_rounded(bytes);
    slots_ = allocating("A CSV column", mapped, [&] {
      return remap_huge_pages(static_cast<std::byte*>(slots_), old_mapped, mapped);
    });
  } else if (bytes >= HUGE_PAGE_BYTES) {
    const std::size_t mapped = huge_page_rounded(bytes);
    std::byte* fresh = allocating("A CSV column", mapped, [&] { return map_huge_pages(mapped); });
    // Only the n_ filled slots are worth copying. The heap block is freed after the copy, and it
    // is still owned by the builder if mapping the new memory throws.
    if (n_ > 0) std::memcpy(fresh, slots_, n_ * sizeof(std::int64_t));
    std::free(slots_);
    slots_ = fresh;
  } else {
    void* grown = std::realloc(slots_, bytes);
    if (grown == nullptr) throw OutOfMemoryError("A CSV column", bytes);
    slots_ = grown;
  }
  // Set only once the memory is there: a throw above leaves the old capacity beside the old slots,
  // and mapped_bytes() still describes them correctly.
  capacity_ = capacity;
  if (!missing_.empty()) missing_.resize(capacity, 0);
}

void CsvColumnBuilder::mark_missing() {
  if (missing_.empty()) missing_.assign(capacity_, 0);
  missing_[n_] = 1;
  // The slot is filled even though the mark decides, so that slot i stays cell i. Integer 0 has
  // the same bytes as 0.0, which makes this write right for a Float column too.
  ints()[n_++] = 0;
}

void CsvColumnBuilder::add_missing() {
  if (kind_ == Kind::Text) {
    ++n_;
    return;
  }
  mark_missing();
}

void CsvColumnBuilder::become_text() {
  kind_ = Kind::Text;
  release_slots();
  missing_ = {};
  // Counts the cell that forced the change; the cells before it are already in n_. The numbers can
  // be dropped because text is collected from the file again in the second pass.
  ++n_;
}

void CsvColumnBuilder::add_slow(std::string_view cell) {
  if (kind_ == Kind::Text) {
    ++n_;
    return;
  }
  // The order of the tests matters: number, then missing, then truth word. A missing cell leaves
  // the kind alone, whereas a number in a Bool column, or a truth word in an Int or Float column,
  // turns the column into text.
  const CsvNumber number =
      decimal_comma_ ? parse_csv_number_decimal_comma(cell) : parse_csv_number(cell);
  if (number.kind != CsvNumber::Kind::None) {
    if (kind_ == Kind::Bool) return become_text();
    if (number.kind == CsvNumber::Kind::Integer && kind_ != Kind::Float) {
      kind_ = Kind::Int;
      ints()[n_++] = number.integer;
      return;
    }
    // The integers so far become reals in place.
    if (kind_ == Kind::Int) ints_to_reals();
    // An Empty column needs no conversion first: its slots hold only the zeros of missing cells,
    // which read as 0.0.
    kind_ = Kind::Float;
    reals()[n_++] =
        number.kind == CsvNumber::Kind::Integer ? static_cast<double>(number.integer) : number.real;
    return;
  }
  if (is_csv_missing(cell)) return mark_missing();
  if (const auto truth = csv_truth_value(cell);
      truth && (kind_ == Kind::Empty || kind_ == Kind::Bool)) {
    kind_ = Kind::Bool;
    ints()[n_++] = *truth ? 1 : 0;
    return;
  }
  become_text();
}

void CsvColumnBuilder::ints_to_reals() noexcept {
  for (std::size_t i = 0; i < n_; ++i) {
    const double d = static_cast<double>(ints()[i]);
    // Integer and real are both 8 bytes wide, so each slot can be overwritten once its integer has
    // been read. After 1, 2 a cell 2.5 leaves the slots 1.0, 2.0, 2.5.
    std::memcpy(reals() + i, &d, sizeof d);
  }
}

namespace {

// The kind of a column whose first cells gave `head` and whose remaining cells, on their own,
// gave `tail`.
CsvColumnBuilder::Kind meet(CsvColumnBuilder::Kind head, CsvColumnBuilder::Kind tail) {
  using Kind = CsvColumnBuilder::Kind;
  if (head == Kind::Text || tail == Kind::Text) return Kind::Text;
  if (head == Kind::Empty) return tail;
  if (tail == Kind::Empty) return head;
  // Empty is ruled out by now, so Bool goes only with Bool. Halves of truth words and integers
  // give Text, just as add_slow() would have decided.
  if (head == Kind::Bool || tail == Kind::Bool) return head == tail ? Kind::Bool : Kind::Text;
  return head == Kind::Float || tail == Kind::Float ? Kind::Float : Kind::Int;
}

}  // namespace

void CsvColumnBuilder::append(CsvColumnBuilder&& tail) {
  const std::size_t total = n_ + tail.n_;
  const Kind kind = meet(kind_, tail.kind_);
  if (kind == Kind::Text) {
    if (kind_ != Kind::Text) release_slots();
    kind_ = Kind::Text;
    missing_ = {};
    n_ = total;
    tail.release_slots();
    return;
  }
  if (kind == Kind::Float) {
    // Both sides must hold the same representation before the raw copy below. This runs before
    // kind_ and n_ change, since the conversion covers just the cells this builder held until now.
    if (kind_ != Kind::Float) ints_to_reals();
    if (tail.kind_ != Kind::Float) tail.ints_to_reals();
  }
  kind_ = kind;
  reserve(total);
  // The slots are copied as bytes, whatever their kind. With 3 cells here and 2 in the tail, the
  // tail's land in slots 3 and 4, and its marks go to the same positions.
  if (tail.n_ > 0) std::memcpy(ints() + n_, tail.slots_, tail.n_ * sizeof(std::int64_t));
  if (!tail.missing_.empty()) {
    if (missing_.empty()) missing_.assign(capacity_, 0);
    std::copy_n(tail.missing_.begin(), tail.n_, missing_.begin() + static_cast<std::ptrdiff_t>(n_));
  }
  n_ = total;
  // The tail's cells are here now; its memory goes before the next column is joined.
  tail.release_slots();
  tail.missing_ = {};
}

DType CsvColumnBuilder::settle_numbers() noexcept {
  const bool any_missing = !missing_.empty();
  DType dtype(DTypeKind::Int64);
  // An Empty column with cells has nothing but missing ones. Integers have no value for a gap, so
  // 1, missing, 3 becomes 1.0, NaN, 3.0, while integers without gaps stay int64.
  if (kind_ == Kind::Empty || (kind_ == Kind::Int && any_missing)) {
    ints_to_reals();
    dtype = DType(DTypeKind::Float64);
  } else if (kind_ == Kind::Float) {
    dtype = DType(DTypeKind::Float64);
  }
  if (dtype.kind() == DTypeKind::Float64 && any_missing) {
    for (std::size_t i = 0; i < n_; ++i) {
      if (missing_[i]) reals()[i] = NaN;
    }
  }
  return dtype;
}

std::vector<std::uint8_t> CsvColumnBuilder::take_missing() {
  std::vector<std::uint8_t> missing;
  if (!missing_.empty()) {
    // The marks cover the reserved capacity; this cuts them to the cells in use. settle_numbers()
    // has to run before this, as it still reads missing_.
    missing_.resize(n_);
    missing = std::move(missing_);
  }
  return missing;
}

TableColumn CsvColumnBuilder::finish() {
  const std::size_t n = n_;
  if (kind_ == Kind::Bool) {
    std::vector<std::uint8_t> missing = take_missing();
    if (missing.empty()) {
      std::vector<std::uint8_t> bytes(n);
      for (std::size_t i = 0; i < n; ++i) bytes[i] = ints()[i] != 0;
      return TableColumn{
          Array::from_bool_bytes(std::move(bytes), Shape{static_cast<std::int64_t>(n)}), {}};
    }
    // Truth words with gaps are general values: True, False and a real NaN.
    std::vector<Value> values;
    values.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      values.emplace_back(missing[i] ? Value(NaN) : Value(ints()[i] != 0));
    return TableColumn{Array::from_values(std::move(values)), std::move(missing)};
  }
  // A column without any cells has no type to infer and may have no slots at all, so it doesn't go
  // through the storage path below.
  if (kind_ == Kind::Empty && n == 0) return TableColumn{Array::from_values({}), take_missing()};
  const DType dtype = settle_numbers();
  std::vector<std::uint8_t> missing = take_missing();
  // The slots become the array's storage, without the room that was not used. The builder lets
  // go of them first: from here the storage (or, if wrapping fails, Storage::take) frees them.
  auto* data = static_cast<std::byte*>(slots_);
  // Must be read before capacity_ is cleared, since the size of the mapping is derived from it.
  const std::size_t mapped = mapped_bytes();
  slots_ = nullptr;
  capacity_ = 0;
  std::shared_ptr<Storage> storage;
  if (mapped != 0) {
    // The unused tail is returned in 4096-byte pages, and at least one page is kept. For 300,000
    // cells, 2,400,000 bytes round up to 586 pages, or 2,400,256 bytes, and the rest is unmapped.
    const std::size_t used = std::max<std::size_t>(round_up(n * sizeof(std::int64_t), 4096), 4096);
    if (used < mapped) unmap_huge_pages(data + used, mapped - used);
    const std::size_t keep = std::min(used, mapped);
    storage = Storage::take(data, n * sizeof(std::int64_t),
                            [data, keep] { unmap_huge_pages(data, keep); });
  } else {
    // If shrinking fails, realloc leaves the old block valid and data keeps pointing to it. The
    // size is at least one slot because realloc to 0 bytes may free the block. The deleter below
    // captures data after this step, so it frees the right address.
    if (void* shrunk = std::realloc(data, (n == 0 ? 1 : n) * sizeof(std::int64_t)))
      data = static_cast<std::byte*>(shrunk);
    storage = Storage::take(data, n * sizeof(std::int64_t), [data] { std::free(data); });
  }
  return TableColumn{Array(dtype, Shape{static_cast<std::int64_t>(n)}, {1}, 0, std::move(storage)),
                     std::move(missing)};
}

TableColumn CsvColumnBuilder::finish_into(const std::shared_ptr<Storage>& block,
                                          std::size_t offset) {
  // Settles in the builder's own slots first, so that the block receives final values. The offset
  // counts elements, not bytes: with 3 rows, the second column starts at element 3, byte 24, and
  // the block must have room for offset + n elements.
  const DType dtype = settle_numbers();
  const std::size_t n = n_;
  if (n > 0) {
    std::memcpy(block->mutable_data() + offset * sizeof(std::int64_t), slots_,
                n * sizeof(std::int64_t));
  }
  std::vector<std::uint8_t> missing = take_missing();
  release_slots();
  return TableColumn{Array(dtype, Shape{static_cast<std::int64_t>(n)}, {1},
                           static_cast<std::int64_t>(offset), block),
                     std::move(missing)};
}

}  // namespace Travine
