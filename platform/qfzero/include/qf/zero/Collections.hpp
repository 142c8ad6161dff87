// Typed views of an element's collections. A view is bound to one element and one
// property; every change goes through the element's model, inside its open transaction.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>

#include <cstddef>
#include <iterator>
#include <map>
#include <vector>

namespace qf::zero {

namespace detail {
QF_ZERO_API ModelImpl& writableModel(ModelElementImpl const& e);
}

/// An iterator over impl pointers that yields handles of class `T`.
template <class T, class Base> class HandleIterator {
public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = T;

  HandleIterator() = default;
  explicit HandleIterator(Base it) : it_(it) {}
  T operator*() const { return T(static_cast<typename T::Impl*>(deref(it_))); }
  HandleIterator& operator++() {
    ++it_;
    return *this;
  }
  HandleIterator operator++(int) {
    HandleIterator r = *this;
    ++it_;
    return r;
  }
  friend bool operator==(HandleIterator const& a, HandleIterator const& b) { return a.it_ == b.it_; }
  friend bool operator!=(HandleIterator const& a, HandleIterator const& b) { return a.it_ != b.it_; }

private:
  static ModelElementImpl* deref(typename std::vector<ModelElementImpl*>::const_iterator i) { return *i; }
  static ModelElementImpl* deref(UuidElementMap::const_iterator i) { return i->second; }
  Base it_{};
};

/// A list of contained elements (ordered or not, as its property says).
template <class T> class ElementList {
public:
  using iterator = HandleIterator<T, std::vector<ModelElementImpl*>::const_iterator>;

  ElementList(ModelElementImpl* owner, meta::Property const* property) : owner_(owner), property_(property) {}

  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  T operator[](std::size_t i) const { return T(static_cast<typename T::Impl*>(items()[i])); }
  iterator begin() const { return iterator(items().begin()); }
  iterator end() const { return iterator(items().end()); }
  bool contains(ModelElement const& e) const {
    return !e.isNull() && e->getContainer() == owner_ && e->getContainingProperty() == property_;
  }
  /// Position of `e`, or `size()` when it is not in the list.
  std::size_t indexOf(ModelElement const& e) const {
    auto const& v = items();
    for (std::size_t i = 0; i < v.size(); ++i)
      if (v[i] == e.get())
        return i;
    return v.size();
  }
  /// Appends `e`; see `ModelImpl::insert`.
  void insert(T const& e) { insert(ModelImpl::npos, e); }
  void insert(std::size_t position, T const& e) {
    detail::writableModel(*owner_).insert(*owner_, *property_, *e.get(), position);
  }
  void erase(T const& e) { detail::writableModel(*owner_).erase(*owner_, *property_, *e.get()); }
  std::vector<ModelElementImpl*> const& items() const { return *property_->list(*owner_); }

private:
  ModelElementImpl* owner_;
  meta::Property const* property_;
};

/// Contained elements keyed by a uuid attribute of theirs, iterated in key order.
template <class T> class ElementMap {
public:
  using iterator = HandleIterator<T, UuidElementMap::const_iterator>;

  ElementMap(ModelElementImpl* owner, meta::Property const* property) : owner_(owner), property_(property) {}

  std::size_t size() const { return items().size(); }
  bool empty() const { return items().empty(); }
  iterator begin() const { return iterator(items().begin()); }
  iterator end() const { return iterator(items().end()); }
  /// The element under `key`, or a null handle.
  T find(Uuid const& key) const {
    auto const& m = items();
    auto it = m.find(key);
    return it == m.end() ? T() : T(static_cast<typename T::Impl*>(it->second));
  }
  bool contains(Uuid const& key) const { return items().count(key) != 0; }
  /// Registers `e` under its key; see `ModelImpl::mapInsert`.
  void insert(T const& e, int collisionResolution = 0) {
    detail::writableModel(*owner_).mapInsert(*owner_, *property_, *e.get(), collisionResolution);
  }
  /// Takes the element under `key` out (it becomes top-level); absent: nothing.
  void erase(Uuid const& key) {
    T e = find(key);
    if (!e.isNull())
      detail::writableModel(*owner_).erase(*owner_, *property_, *e.get());
  }
  UuidElementMap const& items() const { return *property_->map(*owner_); }

private:
  ModelElementImpl* owner_;
  meta::Property const* property_;
};

/// A sorted set of texts held by an element (each text at most once).
class StringSetRef {
public:
  StringSetRef(ModelElementImpl* owner, meta::Property const* property, StringSet* field)
      : owner_(owner), property_(property), field_(field) {}
  std::size_t size() const { return field_->size(); }
  bool empty() const { return field_->empty(); }
  bool contains(std::u16string const& s) const { return field_->count(s) != 0; }
  StringSet::const_iterator begin() const { return field_->begin(); }
  StringSet::const_iterator end() const { return field_->end(); }
  /// Inserts `s`; a text already there stays once and nothing is recorded.
  void insert(std::u16string const& s) {
    if (contains(s))
      return;
    StringSet next = *field_;
    next.insert(s);
    detail::writableModel(*owner_).setAttribute(*owner_, *property_, *field_, next);
  }
  /// Erases `s`; an absent text changes nothing.
  void erase(std::u16string const& s) {
    if (!contains(s))
      return;
    StringSet next = *field_;
    next.erase(s);
    detail::writableModel(*owner_).setAttribute(*owner_, *property_, *field_, next);
  }
  StringSet const& get() const { return *field_; }

private:
  ModelElementImpl* owner_;
  meta::Property const* property_;
  StringSet* field_;
};

} // namespace qf::zero
