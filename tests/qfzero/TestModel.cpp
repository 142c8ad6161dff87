/*
 * Builds the test metamodel, and gives the tests a ready-made model, reflective reads and writes,
 * and a text dump to compare states with. The metamodel is built once, on the first call of mm(),
 * and the handles, helpers and World all take their classes and properties from it. Writes go
 * through the model of the element they are given, so that model needs an open transaction. A dump
 * first walks the containments to collect the elements, then describes each one into a shared
 * sorted set of lines. Broken rules become lines marked BROKEN in that same set, and the
 * consistency check searches the text for that mark.
 */
#include "TestModel.hpp"

#include <qf/zero/Collections.hpp>
#include <qf/zero/Transaction.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <fl/i18n/Utf.hpp>

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid_io.hpp>

#include <algorithm>
#include <memory>
#include <set>
#include <sstream>

namespace qftest {

namespace meta = qf::zero::meta;
using meta::Multiplicity;
using meta::Property;
using meta::PropertyKind;

namespace {

// Fills in what every property needs. The less common settings (indexed, flag, ordered,
// mapKeyName) are made by the caller on the returned copy, before the property is created from it.
Property::Spec spec(char const* name, PropertyKind kind = PropertyKind::Attribute, char const* type = "",
                    char const* opposite = "") {
  Property::Spec s;
  s.name = name;
  s.kind = kind;
  s.typeName = type;
  s.oppositeName = opposite;
  return s;
}

// Owner and T are deduced from the member pointer, so the property's value type follows the
// field's. The class takes ownership of the property, and the returned pointer refers to that
// owned object.
template <class Owner, class T>
Property const* attribute(meta::Class& c, Property::Spec s, T Owner::*field) {
  return &c.addProperty(std::make_unique<meta::detail::AttributeProperty<Owner, T>>(std::move(s), field));
}
// For a field holding one element pointer. References and single containments both use it; the
// kind in the spec tells them apart.
template <class Owner>
Property const* slot(meta::Class& c, Property::Spec s, ModelElementImpl* Owner::*field) {
  return &c.addProperty(std::make_unique<meta::detail::SlotProperty<Owner>>(std::move(s), field));
}

// Order matters: a superclass exists before its subclasses, all properties are added before the
// classes are sealed, and sealing comes last.
Meta build() {
  // Owns the classes until the program ends, since Meta keeps plain pointers to them. Each class
  // is allocated on its own, so growth of the vector does not move it.
  static std::vector<std::unique_ptr<meta::Class>> store;
  auto newClass = [](char const* name, meta::Class const* super, meta::Class::Factory f) {
    // The last argument marks a class without a factory as abstract. Reading f beside std::move(f)
    // works because make_unique takes references: nothing is moved until all arguments are
    // evaluated.
    store.push_back(std::make_unique<meta::Class>(std::string("qftest.") + name, name, super, std::move(f), !f));
    return store.back().get();
  };
  meta::Class* node = newClass("Node", &ModelElement::metaClass(), [] { return new NodeImpl(); });
  meta::Class* leaf = newClass("Leaf", node, [] { return new LeafImpl(); });
  meta::Class* subLeaf = newClass("SubLeaf", leaf, [] { return new SubLeafImpl(); });
  meta::Class* abstractNode = newClass("Abstract", node, nullptr);
  meta::Class* other = newClass("Other", &ModelElement::metaClass(), [] { return new OtherImpl(); });

  Meta m{};
  m.node = node;
  m.leaf = leaf;
  m.subLeaf = subLeaf;
  m.abstractNode = abstractNode;
  m.other = other;
  m.name = attribute(*node, spec("name"), &NodeImpl::name);
  Property::Spec tag = spec("tag");
  tag.indexed = true;
  m.tag = attribute(*node, tag, &NodeImpl::tag);
  m.weight = attribute(*node, spec("weight"), &NodeImpl::weight);
  m.key = attribute(*node, spec("key"), &NodeImpl::key);
  Property::Spec styles = spec("styles");
  styles.flag = true;
  m.styles = attribute(*node, styles, &NodeImpl::styles);
  m.target = slot(*node, spec("target", PropertyKind::Reference, "qftest.Node"), &NodeImpl::target);
  // Opposites are given by name, so next can refer to previous before that property exists. Both
  // ends must name each other.
  m.next = slot(*node, spec("next", PropertyKind::Reference, "qftest.Node", "previous"), &NodeImpl::next);
  m.previous = slot(*node, spec("previous", PropertyKind::Reference, "qftest.Node", "next"), &NodeImpl::previous);
  Property::Spec children = spec("children", PropertyKind::Containment, "qftest.Node", "parent");
  children.ordered = true;
  m.children = &node->addProperty(std::make_unique<meta::detail::ListProperty<NodeImpl>>(children, &NodeImpl::children));
  // No field is passed, unlike for the other properties: NodeImpl has no parent or holder member,
  // and the container is known through the element itself.
  m.parent = &node->addProperty(std::make_unique<meta::detail::ContainerProperty>(
      spec("parent", PropertyKind::Container, "qftest.Node", "children")));
  // Has no opposite and accepts any model element, so a child in the bag has no property of its
  // own that leads back to the owner.
  m.bag = &node->addProperty(std::make_unique<meta::detail::ListProperty<NodeImpl>>(
      spec("bag", PropertyKind::Containment, "qf.zero.ModelElement"), &NodeImpl::bag));
  m.slot = slot(*node, spec("slot", PropertyKind::Containment, "qftest.Node", "holder"), &NodeImpl::slot);
  m.holder = &node->addProperty(std::make_unique<meta::detail::ContainerProperty>(
      spec("holder", PropertyKind::Container, "qftest.Node", "slot")));
  Property::Spec items = spec("items", PropertyKind::Containment, "qftest.Node");
  // The map key is a property of the contained element, so an element needs its key before it goes
  // into the map.
  items.mapKeyName = "key";
  m.items = &node->addProperty(std::make_unique<meta::detail::MapProperty<NodeImpl>>(items, &NodeImpl::items));
  m.depth = attribute(*leaf, spec("depth"), &LeafImpl::depth);
  m.label = attribute(*other, spec("label"), &OtherImpl::label);
  m.ref = slot(*other, spec("ref", PropertyKind::Reference, "qftest.Node"), &OtherImpl::ref);
  meta::Package::seal({node, leaf, subLeaf, abstractNode, other});
  return m;
}

// The first eight hex digits are enough to tell the test elements apart and keep the dump lines
// short.
std::string text(Uuid const& u) { return boost::uuids::to_string(u).substr(0, 8); }

// Turns each alternative of the value into text: an unset value is "-", strings are quoted, and
// string lists and sets end each entry with a semicolon, so {s1} gives [s1;].
std::string text(Value const& v) {
  std::ostringstream out;
  std::visit(
      [&](auto const& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out << "-";
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          out << '"' << fl::i18n::to_utf8(x) << '"';
        } else if constexpr (std::is_same_v<T, Uuid>) {
          out << text(x);
        } else if constexpr (std::is_same_v<T, qf::zero::StringList> || std::is_same_v<T, qf::zero::StringSet>) {
          out << "[";
          for (auto const& s : x)
            out << fl::i18n::to_utf8(s) << ";";
          out << "]";
        } else if constexpr (std::is_same_v<T, qf::zero::DoublePair>) {
          out << "(" << x[0] << "," << x[1] << ")";
        } else if constexpr (std::is_same_v<T, ModelElementImpl*>) {
          // A null reference is a normal value. One to a destroyed element puts BROKEN into
          // whichever line prints it, which makes the consistency check fail.
          if (!x)
            out << "null";
          else
            out << (x->isValid() ? "" : "BROKEN dead:") << text(x->getUuid());
        } else {
          // The remaining alternatives are printed by their own stream operator.
          out << x;
        }
      },
      v);
  return out.str();
}

/// Every element reachable from the top level through containments.
std::vector<ModelElementImpl*> reachable(Model const& model, std::set<std::string>& lines) {
  std::vector<ModelElementImpl*> all;
  // The top-level elements are the starting points of the walk, and by definition none of them may
  // have a container.
  for (ModelElement const& e : model->getTopLevelElements()) {
    if (e->getContainer())
      lines.insert("BROKEN top-level element with a container " + text(e->getUuid()));
    all.push_back(e.get());
  }
  // Goes by index because the loop body appends to the vector, which can reallocate and would
  // invalidate iterators. Appended children are visited in turn, so for World root brings in c,
  // and c later brings in leaf.
  for (std::size_t i = 0; i < all.size(); ++i) {
    ModelElementImpl& e = *all[i];
    // Compares both directions of a containment: the child must name this element as its container
    // and this property as the place it is held in.
    auto child = [&](ModelElementImpl* c, Property const* p) {
      if (c->getContainer() != &e || c->getContainingProperty() != p)
        lines.insert("BROKEN " + text(c->getUuid()) + " does not know its container " + p->getName());
      all.push_back(c);
    };
    for (Property const* p : e.metaClass().getAllProperties()) {
      if (p->getKind() != PropertyKind::Containment)
        continue;
      // Each multiplicity has its own accessor: a single child comes as a value and may be null, a
      // list through list(), and what is left is a map.
      if (p->getMultiplicity() == Multiplicity::One) {
        if (auto* c = std::get<ModelElementImpl*>(p->getValue(e)))
          child(c, p);
      } else if (p->getMultiplicity() == Multiplicity::Many) {
        for (ModelElementImpl* c : *p->list(e))
          child(c, p);
      } else {
        for (auto const& [k, c] : *p->map(e))
          child(c, p);
      }
    }
  }
  return all;
}

// Index and extent lines come out the same for every element that shares the value or class; the
// set keeps one copy of each.
void describe(Model const& model, ModelElementImpl& e, std::set<std::string>& lines) {
  std::string id = text(e.getUuid());
  std::string head = id + " " + e.metaClass().getName();
  if (!e.isValid())
    lines.insert("BROKEN dead element reachable " + id);
  // Looks the element up by its uuid and expects the very same object back.
  if (model->findElement(e.getUuid()).get() != &e)
    lines.insert("BROKEN findElement misses " + id);
  lines.insert(head + " in " +
               (e.getContainer() ? text(e.getContainer()->getUuid()) + "." + e.getContainingProperty()->getName()
                                 : std::string("top")));
  for (Property const* p : e.metaClass().getAllProperties()) {
    std::string line = head + "." + p->getName() + " = ";
    switch (p->getKind()) {
    case PropertyKind::Attribute:
    case PropertyKind::Reference:
    case PropertyKind::Container: {
      Value v = p->getValue(e);
      lines.insert(line + text(v));
      // Follows the reference and back again: with a.next = b, b.previous must be a. A null
      // reference or one without an opposite has nothing to check.
      if (p->getKind() == PropertyKind::Reference && p->getOpposite()) {
        if (auto* t = std::get<ModelElementImpl*>(v); t && std::get<ModelElementImpl*>(p->getOpposite()->getValue(*t)) != &e)
          lines.insert("BROKEN opposite of " + line + text(v));
      }
      // A null result means there is no index entry to describe. In World the tag "t1" gives one
      // line that lists a, b and leaf.
      if (auto const* hits = model->indexLookup(*p, v)) {
        std::vector<std::string> ids;
        // An entry is stale when its element is dead or no longer has the value it is filed under.
        for (ModelElementImpl* h : *hits)
          ids.push_back(text(h->getUuid()) + (h->isValid() && p->getValue(*h) == v ? "" : " BROKEN stale"));
        // Sorted so that two dumps compare equal when the index holds the same elements in a
        // different order.
        std::sort(ids.begin(), ids.end());
        std::string entry = "index " + p->getName() + "=" + text(v) + " ->";
        for (auto const& s : ids)
          entry += " " + s;
        lines.insert(entry);
        // The reverse check: the element has this value, so it must be among the hits.
        if (std::find(hits->begin(), hits->end(), &e) == hits->end())
          lines.insert("BROKEN index " + p->getName() + " misses " + id);
      }
      break;
    }
    case PropertyKind::Containment:
      if (p->getMultiplicity() == Multiplicity::One) {
        lines.insert(line + text(p->getValue(e)));
      } else if (p->getMultiplicity() == Multiplicity::Many) {
        // Children stay in stored order, for unordered lists too, so a changed order shows up as a
        // difference between dumps.
        for (ModelElementImpl* c : *p->list(e))
          line += text(c->getUuid()) + " ";
        lines.insert(line);
      } else {
        // The map iterates in key order, so the line does not depend on the order of insertion.
        for (auto const& [k, c] : *p->map(e))
          line += text(k) + ":" + text(c->getUuid()) + " ";
        lines.insert(line);
      }
      break;
    }
  }
  // Like the index hits, the extent is sorted to make its line independent of the stored order.
  std::string extent = "extent " + e.metaClass().getName() + " ->";
  std::vector<std::string> ids;
  for (ModelElementImpl* x : model->extent(e.metaClass()))
    ids.push_back(text(x->getUuid()));
  std::sort(ids.begin(), ids.end());
  for (auto const& s : ids)
    extent += " " + s;
  lines.insert(extent);
}

} // namespace

// The static local is initialised once, by the first caller. build() must not reach this function,
// directly or through a handle's metaClass(), because re-entering the initialisation is undefined
// behaviour.
Meta const& mm() {
  static Meta const m = build();
  return m;
}

// Naming is a separate write after the creation, so both need the same open transaction. T has to
// be a Node class, as the name property belongs to Node.
template <class T> T make(Model const& model, std::u16string const& name, Uuid const& uuid) {
  T e = create<T>(model, uuid);
  setText(e, mm().name, name);
  return e;
}
// The template's body is visible only here, so other files can link just the instantiations
// listed. A further Node class needs its own line.
template Node make<Node>(Model const&, std::u16string const&, Uuid const&);
template Leaf make<Leaf>(Model const&, std::u16string const&, Uuid const&);
template SubLeaf make<SubLeaf>(Model const&, std::u16string const&, Uuid const&);

// A name-based uuid is computed from the text alone, so it is the same in every run and in every
// model.
Uuid fixedUuid(std::string const& text) {
  return boost::uuids::name_generator_sha1(boost::uuids::ns::oid())(text);
}

void set(ModelElement const& e, Property const* p, Value const& v) {
  qf::zero::detail::writableModel(*e).setValue(*e, *p, v);
}
void setText(ModelElement const& e, Property const* p, std::u16string const& t) { set(e, p, Value(t)); }
// Also serves single containments: World fills root's slot with it.
void setRef(ModelElement const& e, Property const* p, ModelElement const& target) { set(e, p, Value(target.get())); }
void insert(ModelElement const& owner, Property const* p, ModelElement const& child, std::size_t position) {
  qf::zero::detail::writableModel(*owner).insert(*owner, *p, *child, position);
}
void erase(ModelElement const& owner, Property const* p, ModelElement const& child) {
  qf::zero::detail::writableModel(*owner).erase(*owner, *p, *child);
}
// Takes no key, because the map files the child under the child's own key property.
void mapInsert(ModelElement const& owner, Property const* p, ModelElement const& child) {
  qf::zero::detail::writableModel(*owner).mapInsert(*owner, *p, *child);
}
void destroy(ModelElement const& e) { e->destroy(); }

// The property must hold an element pointer; std::get throws for any other kind of value.
ModelElementImpl* ref(ModelElement const& e, Property const* p) { return std::get<ModelElementImpl*>(p->getValue(*e)); }
// Returns a reference, not a copy, so copy the list before a write if the old contents are needed.
std::vector<ModelElementImpl*> const& list(ModelElement const& e, Property const* p) { return *p->list(*e); }

// For Nodes only, since it reads the Node name property. A null pointer gives "null", so results
// can be compared without a check first.
std::string nameOf(ModelElementImpl const* e) {
  if (!e)
    return "null";
  return fl::i18n::to_utf8(std::get<std::u16string>(mm().name->getValue(*e)));
}

std::string names(ModelElement const& e, Property const* p) {
  std::string out;
  for (ModelElementImpl* c : list(e, p))
    out += (out.empty() ? "" : ",") + nameOf(c);
  return out;
}

std::string dump(Model const& model) {
  std::set<std::string> lines;
  std::vector<ModelElementImpl*> all = reachable(model, lines);
  for (ModelElementImpl* e : all)
    describe(model, *e, lines);
  // The walk sees just what hangs from the top level. A count that differs from the model's own
  // reveals an element that was lost, or one reached twice.
  if (all.size() != model->size())
    lines.insert("BROKEN size " + std::to_string(model->size()) + " but " + std::to_string(all.size()) + " reachable");
  std::string out;
  for (auto const& l : lines)
    out += l + "\n";
  // The set has sorted all lines, so the top-level order would be lost if it were not written
  // separately here.
  out += "top:";
  for (ModelElement const& e : model->getTopLevelElements())
    out += " " + text(e.getUuid());
  return out + "\nsize " + std::to_string(model->size()) + "\n";
}

::testing::AssertionResult consistent(Model const& model) {
  // On failure the whole dump becomes the message, so the broken lines can be read next to the
  // state around them.
  std::string d = dump(model);
  if (d.find("BROKEN") == std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << d;
}

} // namespace qftest

namespace qftest {

// Everything is built in one transaction and with fixed uuids, so two Worlds have the same
// identities and their dumps can be compared line by line.
World::World() : model(Model::create()) {
  qf::zero::Transaction t = model->beginTransaction();
  Meta const& m = mm();
  root = make(model, u"root", fixedUuid("root"));
  a = make(model, u"a", fixedUuid("a"));
  b = make(model, u"b", fixedUuid("b"));
  c = make(model, u"c", fixedUuid("c"));
  x = make(model, u"x", fixedUuid("x"));
  y = make(model, u"y", fixedUuid("y"));
  s = make(model, u"s", fixedUuid("s"));
  m1 = make(model, u"m1", fixedUuid("m1"));
  m2 = make(model, u"m2", fixedUuid("m2"));
  lone = make(model, u"lone", fixedUuid("lone"));
  leaf = make<Leaf>(model, u"leaf", fixedUuid("leaf"));
  sub = make<SubLeaf>(model, u"sub", fixedUuid("sub"));
  other = create<Other>(model, fixedUuid("other"));
  setText(root, m.tag, u"r");
  // The insertion order is the order of the children: a, b, c.
  for (Node const& n : {a, b, c})
    insert(root, m.children, n);
  insert(root, m.bag, x);
  insert(root, m.bag, y);
  setRef(root, m.slot, s);
  set(m1, m.key, Value(fixedUuid("K1")));
  set(m2, m.key, Value(fixedUuid("K2")));
  // Both keys have been set above, as the map needs them at this point.
  mapInsert(root, m.items, m1);
  mapInsert(root, m.items, m2);
  // Only one end is written; b.previous becomes a through the opposite.
  setRef(a, m.next, b);
  setRef(b, m.target, c);
  setRef(x, m.target, c);
  // Until now leaf was a top-level element; this moves it below c.
  insert(c, m.children, leaf);
  setText(a, m.tag, u"t1");
  setText(b, m.tag, u"t1");
  setText(leaf, m.tag, u"t1");
  setText(c, m.tag, u"t2");
  set(leaf, m.depth, Value(std::int32_t{2}));
  set(lone, m.weight, Value(std::int32_t{7}));
  set(lone, m.styles, Value(qf::zero::StringSet{u"s1"}));
  setText(other, m.label, u"other");
  setRef(other, m.ref, a);
  // Without the commit, the transaction's end would undo the whole model.
  t.commit();
}

} // namespace qftest
