// A small metamodel of its own for the framework's tests, built directly on qf::zero::meta,
// with the helpers the tests share: writes through the reflective calls, a reflective dump
// of a whole model for before/after comparisons, and the check of a raised message id.
#pragma once

#include <qf/zero/Collections.hpp>
#include <qf/zero/Errors.hpp>
#include <qf/zero/Meta.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <foundation/core/except/IException.hpp>

#include <boost/optional.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qftest {

using qf::zero::Model;
using qf::zero::ModelElement;
using qf::zero::ModelElementImpl;
using qf::zero::Uuid;
using qf::zero::Value;

/// Node: name, tag (indexed), weight, key (uuid, the key of `items`), styles (the property
/// flag), target (plain reference), next/previous (opposite references), children (ordered,
/// opposite parent), bag (unordered), slot (single containment, opposite holder), items
/// (map keyed by key). Leaf < Node adds depth; SubLeaf < Leaf; Abstract < Node cannot be
/// instantiated. Other is unrelated to Node: label and ref (a plain reference to a Node).
class NodeImpl : public ModelElementImpl {
public:
  NodeImpl() { ++live; }
  ~NodeImpl() override { --live; }
  /// Node impls in memory, destroyed or not: the live-instance counter.
  static inline int live = 0;

  std::u16string name;
  std::u16string tag;
  std::int32_t weight = 0;
  boost::optional<Uuid> key;
  qf::zero::StringSet styles;
  ModelElementImpl* target = nullptr;
  ModelElementImpl* next = nullptr;
  ModelElementImpl* previous = nullptr;
  std::vector<ModelElementImpl*> children;
  std::vector<ModelElementImpl*> bag;
  ModelElementImpl* slot = nullptr;
  qf::zero::UuidElementMap items;
};
class LeafImpl : public NodeImpl {
public:
  std::int32_t depth = 0;
};
class SubLeafImpl : public LeafImpl {};
class OtherImpl : public ModelElementImpl {
public:
  std::u16string label;
  ModelElementImpl* ref = nullptr;
};

struct Meta {
  qf::zero::meta::Class const* node;
  qf::zero::meta::Class const* leaf;
  qf::zero::meta::Class const* subLeaf;
  qf::zero::meta::Class const* abstractNode;
  qf::zero::meta::Class const* other;
  qf::zero::meta::Property const *name, *tag, *weight, *key, *styles, *target, *next, *previous, *children,
      *parent, *bag, *slot, *holder, *items, *depth, *label, *ref;
};
/// The test metamodel, built on first use.
Meta const& mm();

template <class I, qf::zero::meta::Class const* Meta::*C> class Handle : public ModelElement {
public:
  using Impl = I;
  Handle() noexcept = default;
  explicit Handle(I* impl) noexcept : ModelElement(impl) {}
  I* get() const noexcept { return static_cast<I*>(ModelElement::get()); }
  I* operator->() const noexcept { return get(); }
  static qf::zero::meta::Class const& metaClass() { return *(mm().*C); }
};
using Node = Handle<NodeImpl, &Meta::node>;
using Leaf = Handle<LeafImpl, &Meta::leaf>;
using SubLeaf = Handle<SubLeafImpl, &Meta::subLeaf>;
using Other = Handle<OtherImpl, &Meta::other>;

/// A new element of `T` in `model` (a nil uuid draws one).
template <class T> T create(Model const& model, Uuid const& uuid = {}) {
  return T(static_cast<typename T::Impl*>(T::metaClass().instantiate(model, uuid).get()));
}
/// A new named Node of class `T`.
template <class T = Node> T make(Model const& model, std::u16string const& name, Uuid const& uuid = {});

/// The same uuid for the same text, for edits that are run twice.
Uuid fixedUuid(std::string const& text);

// Reflective writes; each goes through the element's model.
void set(ModelElement const& e, qf::zero::meta::Property const* p, Value const& v);
void setText(ModelElement const& e, qf::zero::meta::Property const* p, std::u16string const& text);
void setRef(ModelElement const& e, qf::zero::meta::Property const* p, ModelElement const& target);
void insert(ModelElement const& owner, qf::zero::meta::Property const* p, ModelElement const& child,
            std::size_t position = qf::zero::ModelImpl::npos);
void erase(ModelElement const& owner, qf::zero::meta::Property const* p, ModelElement const& child);
void mapInsert(ModelElement const& owner, qf::zero::meta::Property const* p, ModelElement const& child);
void destroy(ModelElement const& e);

// Reflective reads.
ModelElementImpl* ref(ModelElement const& e, qf::zero::meta::Property const* p);
std::vector<ModelElementImpl*> const& list(ModelElement const& e, qf::zero::meta::Property const* p);
/// The names of the Nodes in a list, joined by ",".
std::string names(ModelElement const& e, qf::zero::meta::Property const* p);
std::string nameOf(ModelElementImpl const* e);

/// Every element of the model (reached from the top level through the containments) with
/// every property, its container, its index entries and its class extent, one line each,
/// sorted; and the model's top-level order and size. Broken invariants (a reference to a
/// dead element, an opposite out of step, a child that does not know its container, an
/// index that misses an element) appear as lines starting with "BROKEN".
std::string dump(Model const& model);
/// Asserts that `dump(model)` has no broken invariant.
::testing::AssertionResult consistent(Model const& model);

/// Runs `f` and checks that it raises exactly `catalog` `key`.
template <class F> ::testing::AssertionResult raises(char const* catalog, char const* key, F&& f) {
  try {
    f();
  } catch (foundation::core::except::IException const& e) {
    if (e.catalog() == catalog && e.key() == key)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "raised " << e.what() << " instead of " << catalog << ":" << key;
  }
  return ::testing::AssertionFailure() << "nothing raised, expected " << catalog << ":" << key;
}

inline constexpr char const* kMessages = qf::zero::errors::kMessages;
inline constexpr char const* kQuery = qf::zero::errors::kQuery;

} // namespace qftest

namespace qftest {

/// A committed model that every kind of property is used in:
///   root(tag r) children [a b c]  bag [x y]  slot s  items {K1: m1, K2: m2}
///   a.next = b, b.target = c, x.target = c, c children [leaf]
///   a, b and leaf tagged "t1", c tagged "t2"; lone (weight 7, styles {s1}), sub and other
///   (ref = a) at the top level.
struct World {
  World();
  Model model;
  Node root, a, b, c, x, y, s, m1, m2, lone;
  Leaf leaf;
  SubLeaf sub;
  Other other;
};

} // namespace qftest
