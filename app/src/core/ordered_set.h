#pragma once
// A set that remembers insertion order, as the app's records need: iteration in the order items were
// added, constant-time lookup and removal, equality by content regardless of order.
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <list>
#include <unordered_map>

#include "core/text_form.h"

namespace corvane::app {

template <typename T, typename Hash = std::hash<T>>
class OrderedSet {
 public:
  using const_iterator = typename std::list<T>::const_iterator;

  OrderedSet() = default;
  OrderedSet(std::initializer_list<T> items) {
    for (const auto& item : items) insert(item);
  }
  // The index points into items_, so a copy rebuilds it; a move keeps list nodes and index valid.
  OrderedSet(const OrderedSet& other) { insertAll(other); }
  OrderedSet& operator=(const OrderedSet& other) {
    if (this != &other) {
      clear();
      insertAll(other);
    }
    return *this;
  }
  OrderedSet(OrderedSet&&) noexcept = default;
  OrderedSet& operator=(OrderedSet&&) noexcept = default;

  // Returns whether the item was new.
  bool insert(const T& item) {
    if (index_.contains(item)) return false;
    items_.push_back(item);
    index_.emplace(item, std::prev(items_.end()));
    return true;
  }
  void insertAll(const OrderedSet& other) {
    for (const auto& item : other) insert(item);
  }
  // Returns whether the item was there.
  bool remove(const T& item) {
    const auto found = index_.find(item);
    if (found == index_.end()) return false;
    items_.erase(found->second);
    index_.erase(found);
    return true;
  }
  template <typename Predicate>
  void removeIf(Predicate matches) {
    for (auto it = items_.begin(); it != items_.end();) {
      if (matches(*it)) {
        index_.erase(*it);
        it = items_.erase(it);
      } else {
        ++it;
      }
    }
  }
  void clear() {
    index_.clear();
    items_.clear();
  }

  bool contains(const T& item) const { return index_.contains(item); }
  std::size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  const_iterator begin() const { return items_.cbegin(); }
  const_iterator end() const { return items_.cend(); }

  friend bool operator==(const OrderedSet& a, const OrderedSet& b) {
    if (a.size() != b.size()) return false;
    for (const auto& item : a) {
      if (!b.contains(item)) return false;
    }
    return true;
  }

 private:
  std::list<T> items_;
  std::unordered_map<T, const_iterator, Hash> index_;
};

// Sets print as "{a, b}".
template <typename T, typename Hash>
QString textOf(const OrderedSet<T, Hash>& items) {
  QStringList texts;
  for (const auto& item : items) texts.append(textOf(item));
  return QLatin1Char('{') + texts.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace corvane::app
