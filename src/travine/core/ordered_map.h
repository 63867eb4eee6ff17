#pragma once
// A map from text keys that keeps first-insertion order. Assigning an existing key replaces the
// value in place, so the key keeps its position; erasing closes the gap.
//
// The entries live in one vector in order. A map of more than a few entries also keeps an
// open-addressing table of entry positions (4 bytes a slot, at most half full), so an entry costs
// its key and value and a few bytes of index rather than a node of its own, and looking a key up
// hashes the text it is given without making a string of it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "travine/core/errors.h"

namespace Travine {

template <typename V>
class OrderedMap {
 public:
  using value_type = std::pair<std::string, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;
  using iterator = typename std::vector<value_type>::iterator;

  OrderedMap() = default;
  OrderedMap(std::initializer_list<value_type> items) {
    for (const auto& [k, v] : items) insert_or_assign(k, v);
  }

  std::size_t size() const noexcept { return items_.size(); }
  // Room for `n` entries, for a caller that knows how many it will insert: a map of many entries
  // then never holds its old and new arrays at once while it grows.
  void reserve(std::size_t n) {
    items_.reserve(n);
    if (n > LINEAR_ENTRIES && slots_for(n) > slots_.size()) reindex(slots_for(n));
  }
  bool empty() const noexcept { return items_.empty(); }
  bool contains(std::string_view key) const { return position(key) != NONE; }

  // Returns a pointer to the value, or nullptr when the key is not present.
  const V* find(std::string_view key) const {
    const std::size_t at = position(key);
    return at == NONE ? nullptr : &items_[at].second;
  }
  V* find(std::string_view key) {
    const std::size_t at = position(key);
    return at == NONE ? nullptr : &items_[at].second;
  }

  // Throws MissingKeyError naming the key when absent; callers that own a message check `find`
  // first.
  const V& at(std::string_view key) const {
    if (const V* v = find(key)) return *v;
    throw MissingKeyError("'" + std::string(key) + "'");
  }

  void insert_or_assign(std::string key, V value) {
    if (V* present = find(key)) {
      *present = std::move(value);
      return;
    }
    // The index grows first and the entry goes in next; only then is the entry indexed, which
    // cannot fail, so a failed allocation leaves the map as it was.
    const std::size_t n = items_.size() + 1;
    if (n > LINEAR_ENTRIES && slots_.size() < 2 * n) reindex(slots_for(std::max(n, 2 * n - 2)));
    items_.emplace_back(std::move(key), std::move(value));
    if (!slots_.empty()) place(items_.size() - 1);
  }

  bool erase(std::string_view key) {
    const std::size_t at = position(key);
    if (at == NONE) return false;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    // Every later entry moved down one place; the index is made again (erasing is rare).
    if (!slots_.empty()) {
      if (items_.size() > LINEAR_ENTRIES) {
        reindex(slots_.size());
      } else {
        std::vector<std::uint32_t>().swap(slots_);
      }
    }
    return true;
  }

  void clear() {
    items_.clear();
    std::vector<std::uint32_t>().swap(slots_);
  }

  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    out.reserve(items_.size());
    for (const auto& item : items_) out.push_back(item.first);
    return out;
  }

  const value_type& front() const { return items_.front(); }
  const_iterator begin() const { return items_.begin(); }
  const_iterator end() const { return items_.end(); }
  // Keys must not be changed through these: the index would no longer find them.
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

 private:
  // Up to this many entries a lookup compares the keys one by one and no index is kept.
  static constexpr std::size_t LINEAR_ENTRIES = 8;
  static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

  static std::size_t hash(std::string_view key) noexcept {
    return std::hash<std::string_view>{}(key);
  }
  // A power of two of at least twice `n` slots.
  static std::size_t slots_for(std::size_t n) {
    std::size_t slot_count = 16;
    while (slot_count < 2 * n) slot_count *= 2;
    return slot_count;
  }

  std::size_t position(std::string_view key) const noexcept {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].first == key) return i;
      }
      return NONE;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t s = hash(key) & mask;; s = (s + 1) & mask) {
      const std::uint32_t slot = slots_[s];
      if (slot == 0) return NONE;
      if (items_[slot - 1].first == key) return slot - 1;
    }
  }

  // Indexes entry `at` (slots hold entry position + 1; 0 is a free slot).
  void place(std::size_t at) noexcept {
    const std::size_t mask = slots_.size() - 1;
    std::size_t s = hash(items_[at].first) & mask;
    while (slots_[s] != 0) s = (s + 1) & mask;
    slots_[s] = static_cast<std::uint32_t>(at + 1);
  }

  // A fresh index of `slot_count` slots over the present entries. (Not named `slots`: Qt code
  // that includes this header defines that word away.)
  void reindex(std::size_t slot_count) {
    std::vector<std::uint32_t> fresh(slot_count, 0);
    slots_.swap(fresh);
    for (std::size_t i = 0; i < items_.size(); ++i) place(i);
  }

  std::vector<value_type> items_;
  std::vector<std::uint32_t> slots_;  // empty while the map has at most LINEAR_ENTRIES entries
};

}  // namespace Travine
