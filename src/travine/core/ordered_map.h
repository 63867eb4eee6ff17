#pragma once
// A map from text keys that keeps first-insertion order. Assigning an existing key replaces the
// value in place, so the key keeps its position; erasing closes the gap.

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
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
    index_.reserve(n);
  }
  bool empty() const noexcept { return items_.empty(); }
  bool contains(std::string_view key) const { return index_.count(std::string(key)) != 0; }

  // Returns a pointer to the value, or nullptr when the key is not present.
  const V* find(std::string_view key) const {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }
  V* find(std::string_view key) {
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : &items_[it->second].second;
  }

  // Throws MissingKeyError naming the key when absent; callers that own a message check `find`
  // first.
  const V& at(std::string_view key) const {
    if (const V* v = find(key)) return *v;
    throw MissingKeyError("'" + std::string(key) + "'");
  }

  void insert_or_assign(std::string key, V value) {
    auto it = index_.find(key);
    if (it != index_.end()) {
      items_[it->second].second = std::move(value);
      return;
    }
    // The entry goes in first and comes out again if indexing it fails, so that a failed
    // allocation leaves the index naming only entries that exist.
    items_.emplace_back(std::move(key), std::move(value));
    try {
      index_.emplace(items_.back().first, items_.size() - 1);
    } catch (...) {
      items_.pop_back();
      throw;
    }
  }

  bool erase(std::string_view key) {
    auto it = index_.find(std::string(key));
    if (it == index_.end()) return false;
    const std::size_t pos = it->second;
    index_.erase(it);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(pos));
    for (std::size_t i = pos; i < items_.size(); ++i) index_[items_[i].first] = i;
    return true;
  }

  void clear() {
    items_.clear();
    index_.clear();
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
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }

  friend bool operator==(const OrderedMap& a, const OrderedMap& b) { return a.items_ == b.items_; }

 private:
  std::vector<value_type> items_;
  std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace Travine
