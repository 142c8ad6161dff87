// A small sorted set of texts: the type of a view element's styles.
#pragma once

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qf::zero {

/// A set of texts ordered by code units, each text at most once, with the reading and
/// writing members of `std::set` that its users need. It is one pointer wide: an empty set
/// holds no memory, a set of n texts one heap block with its size and the n texts side by
/// side. Sets of styles hold a handful of texts, so a change builds a new block; lookups
/// are binary searches.
class StringSet {
public:
  using value_type = std::u16string;
  using key_type = std::u16string;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using const_reference = std::u16string const&;
  using reference = const_reference;
  using const_iterator = std::u16string const*;
  using iterator = const_iterator;

  StringSet() noexcept = default;
  StringSet(std::initializer_list<std::u16string> items) : StringSet(items.begin(), items.end()) {}
  template <class It> StringSet(It first, It last) {
    std::vector<std::u16string> items(first, last);
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    if (items.empty())
      return;
    rep_ = allocate(items.size());
    for (std::u16string& s : items)
      new (data(rep_) + rep_->size++) std::u16string(std::move(s));
  }
  StringSet(StringSet const& other) {
    if (other.empty())
      return;
    Rep* rep = allocate(other.size());
    try {
      for (std::u16string const& s : other) {
        new (data(rep) + rep->size) std::u16string(s);
        ++rep->size;
      }
    } catch (...) {
      release(rep);
      throw;
    }
    rep_ = rep;
  }
  StringSet(StringSet&& other) noexcept : rep_(std::exchange(other.rep_, nullptr)) {}
  StringSet& operator=(StringSet const& other) {
    if (this != &other)
      StringSet(other).swap(*this);
    return *this;
  }
  StringSet& operator=(StringSet&& other) noexcept {
    StringSet(std::move(other)).swap(*this);
    return *this;
  }
  ~StringSet() { release(rep_); }
  void swap(StringSet& other) noexcept { std::swap(rep_, other.rep_); }

  size_type size() const noexcept { return rep_ ? rep_->size : 0; }
  bool empty() const noexcept { return rep_ == nullptr; }
  const_iterator begin() const noexcept { return rep_ ? data(rep_) : nullptr; }
  const_iterator end() const noexcept { return rep_ ? data(rep_) + rep_->size : nullptr; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }

  const_iterator lower_bound(std::u16string const& s) const { return std::lower_bound(begin(), end(), s); }
  const_iterator find(std::u16string const& s) const {
    const_iterator it = lower_bound(s);
    return it != end() && *it == s ? it : end();
  }
  size_type count(std::u16string const& s) const { return find(s) != end() ? 1 : 0; }
  bool contains(std::u16string const& s) const { return find(s) != end(); }

  /// Inserts `s` unless an equal text is there; gives its place and whether it was new.
  std::pair<const_iterator, bool> insert(std::u16string s) {
    const_iterator at = lower_bound(s);
    if (at != end() && *at == s)
      return {at, false};
    auto const position = static_cast<size_type>(at - begin());
    size_type const n = size();
    Rep* rep = allocate(n + 1);
    // Moving a text throws nothing, so after the allocation nothing can fail half-way.
    std::u16string* out = data(rep);
    for (size_type i = 0; i < position; ++i)
      new (out + i) std::u16string(std::move(data(rep_)[i]));
    new (out + position) std::u16string(std::move(s));
    for (size_type i = position; i < n; ++i)
      new (out + i + 1) std::u16string(std::move(data(rep_)[i]));
    rep->size = n + 1;
    release(std::exchange(rep_, rep));
    return {data(rep_) + position, true};
  }
  template <class It> void insert(It first, It last) {
    for (; first != last; ++first)
      insert(std::u16string(*first));
  }
  /// Erases `s`; gives 1 when it was there, else 0.
  size_type erase(std::u16string const& s) {
    const_iterator at = find(s);
    if (at == end())
      return 0;
    erase(at);
    return 1;
  }
  /// Erases the text at `at`; gives the place of the text that followed it.
  const_iterator erase(const_iterator at) {
    auto const position = static_cast<size_type>(at - begin());
    size_type const n = size();
    if (n <= 1) {
      clear();
      return end();
    }
    Rep* rep = allocate(n - 1);
    std::u16string* out = data(rep);
    for (size_type i = 0, j = 0; i < n; ++i)
      if (i != position)
        new (out + j++) std::u16string(std::move(data(rep_)[i]));
    rep->size = n - 1;
    release(std::exchange(rep_, rep));
    return begin() + position;
  }
  void clear() noexcept { release(std::exchange(rep_, nullptr)); }

  friend bool operator==(StringSet const& a, StringSet const& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator!=(StringSet const& a, StringSet const& b) { return !(a == b); }
  friend bool operator<(StringSet const& a, StringSet const& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end());
  }
  /// The same texts as a `std::set` (whose order is the same).
  friend bool operator==(StringSet const& a, std::set<std::u16string> const& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }
  friend bool operator==(std::set<std::u16string> const& a, StringSet const& b) { return b == a; }
  friend bool operator!=(StringSet const& a, std::set<std::u16string> const& b) { return !(a == b); }
  friend bool operator!=(std::set<std::u16string> const& a, StringSet const& b) { return !(b == a); }

private:
  struct Rep {
    size_type size;
  };
  static_assert(alignof(std::u16string) <= alignof(Rep), "texts follow the size word");
  static std::u16string* data(Rep* rep) noexcept { return reinterpret_cast<std::u16string*>(rep + 1); }
  static std::u16string const* data(Rep const* rep) noexcept {
    return reinterpret_cast<std::u16string const*>(rep + 1);
  }
  static Rep* allocate(size_type n) {
    return new (::operator new(sizeof(Rep) + n * sizeof(std::u16string))) Rep{0};
  }
  /// Destroys the texts of `rep` and frees it; null does nothing.
  static void release(Rep* rep) noexcept {
    if (!rep)
      return;
    for (size_type i = rep->size; i-- > 0;)
      data(rep)[i].~basic_string();
    ::operator delete(rep);
  }

  Rep* rep_ = nullptr;
};

} // namespace qf::zero
