/*
 * Builds and registers the runtime descriptions of classes and properties that models use to read,
 * write and create elements. Constructing a property or class enters it in one process-wide
 * registry and fixes its numeric id; links to other classes and properties start out as plain
 * names. `Package::seal` then turns those names into pointers and rebuilds the inherited property
 * lists, so it has to run after every class it refers to is registered. Element creation passes
 * through `Class::instantiate` to the model, which calls the class's factory.
 */
#include <qf/zero/Meta.hpp>

#include <qf/zero/Errors.hpp>
#include <qf/zero/Model.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <boost/uuid/name_generator_sha1.hpp>
#include <boost/uuid/uuid_generators.hpp>

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

namespace qf::zero::meta {
namespace {

// An id is the position in `classes` or `properties`, so it depends on registration order and
// entries must not be reordered or removed.
struct Registry {
  std::vector<Class const*> classes;
  std::unordered_map<std::string, Class const*> byName;
  std::vector<Property const*> properties;
};

/// Never destroyed: elements and metaclasses that static destructors release still find
/// their class and property by id.
Registry& registry() {
  static Registry* const r = new Registry();
  return *r;
}

std::uint32_t registerProperty(Property const* p) {
  Registry& r = registry();
  r.properties.push_back(p);
  // `push_back` may move the array, so the published pointer is refreshed on each registration.
  detail::propertyById = r.properties.data();
  return static_cast<std::uint32_t>(r.properties.size() - 1);
}

} // namespace

namespace detail {
Class const* const* classById = nullptr;
Property const* const* propertyById = nullptr;
} // namespace detail

std::uint32_t classCount() noexcept { return static_cast<std::uint32_t>(registry().classes.size()); }
std::uint32_t propertyCount() noexcept { return static_cast<std::uint32_t>(registry().properties.size()); }

// Only the address of `this` is registered, since the derived part is not built yet.
Property::Property(Spec const& spec)
    : name_(spec.name), kind_(spec.kind), multiplicity_(spec.multiplicity),
      valueType_(spec.valueType), ordered_(spec.ordered), optional_(spec.optional),
      indexed_(spec.indexed), flag_(spec.flag), id_(registerProperty(this)),
      typeName_(spec.typeName), oppositeName_(spec.oppositeName), mapKeyName_(spec.mapKeyName) {}

Property::~Property() = default;

// This and the next three accessors are fallbacks for a property whose kind or multiplicity does
// not support the access.
Value Property::getValue(ModelElementImpl const&) const {
  throw std::logic_error("property " + name_ + " has no single value");
}
void Property::storeValue(ModelElementImpl&, Value const&) const {
  throw std::logic_error("property " + name_ + " has no single value");
}
std::vector<ModelElementImpl*>* Property::list(ModelElementImpl&) const {
  throw std::logic_error("property " + name_ + " is not a list");
}
UuidElementMap* Property::map(ModelElementImpl&) const {
  throw std::logic_error("property " + name_ + " is not a map");
}

// The uuid is a SHA-1 hash of the qualified name, so a class gets the same one in every run.
Class::Class(std::string qualifiedName, std::string name, Class const* superclass, Factory factory,
             bool isAbstract)
    : qualifiedName_(std::move(qualifiedName)), name_(std::move(name)),
      uuid_(boost::uuids::name_generator_sha1(boost::uuids::ns::url())(qualifiedName_)),
      superclass_(superclass), factory_(std::move(factory)), abstract_(isAbstract) {
  Registry& r = registry();
  // Checked before anything is stored, so a refused duplicate leaves the registry as it was.
  if (r.byName.count(qualifiedName_))
    throw std::logic_error("metaclass registered twice: " + qualifiedName_);
  id_ = static_cast<std::uint32_t>(r.classes.size());
  r.classes.push_back(this);
  detail::classById = r.classes.data();
  r.byName.emplace(qualifiedName_, this);
  if (superclass_) {
    // A provisional copy: properties the superclass gains later arrive only with `Package::seal`.
    ancestors_ = superclass_->ancestors_;
    all_ = superclass_->all_;
  }
  ancestors_.push_back(this);
  // Ancestors run from the root to the class itself: with root, A and B in a chain, B lists all
  // three and has depth 2.
  depth_ = static_cast<std::uint32_t>(ancestors_.size() - 1);
  for (Class const* a : ancestors_)
    const_cast<Class*>(a)->family_.push_back(this);
}

Class::~Class() = default;

// Inherited properties come first in the list, so one wins over an own property of the same name.
Property const* Class::findProperty(std::string const& name) const {
  for (Property const* p : all_)
    if (p->getName() == name)
      return p;
  return nullptr;
}

// The returned reference stays valid as `own_` grows, because the vector moves the owning pointers
// and not the properties.
Property& Class::addProperty(std::unique_ptr<Property> property) {
  property->owner_ = this;
  own_.push_back(std::move(property));
  all_.push_back(own_.back().get());
  return *own_.back();
}

Class const* Class::find(std::string const& qualifiedName) {
  Registry& r = registry();
  auto it = r.byName.find(qualifiedName);
  return it == r.byName.end() ? nullptr : it->second;
}

// Needs an open transaction on the model; a nil uuid makes the model draw one.
ModelElement Class::instantiate(Model const& model, Uuid const& uuid) const {
  if (!model)
    errors::raise(errors::kQuery, "NoModel");
  return ModelElement(model->createElement(*this, uuid));
}

// Superclasses outside `classes` must be sealed beforehand, as their lists are copied as they
// stand.
void Package::seal(std::vector<Class*> const& classes) {
  auto resolveClass = [](std::string const& name, std::string const& context) {
    Class const* c = Class::find(name);
    if (!c)
      throw std::logic_error("unknown class " + name + " named by " + context);
    return c;
  };
  for (Class* c : classes) {
    for (auto& p : c->own_) {
      std::string context = c->qualifiedName_ + "." + p->name_;
      if (!p->typeName_.empty())
        p->type_ = resolveClass(p->typeName_, context);
      if (!p->oppositeName_.empty()) {
        // The lookup goes through `type_`, so a property naming an opposite or a map key must name
        // its type too.
        p->opposite_ = p->type_->findProperty(p->oppositeName_);
        if (!p->opposite_)
          throw std::logic_error("unknown opposite " + p->oppositeName_ + " of " + context);
      }
      if (!p->mapKeyName_.empty()) {
        p->mapKey_ = p->type_->findProperty(p->mapKeyName_);
        if (!p->mapKey_ || p->mapKey_->getValueType() != ValueType::Id)
          throw std::logic_error("map key " + p->mapKeyName_ + " of " + context + " is no uuid");
      }
    }
  }
  // Inherited property lists, parents before children.
  std::vector<Class*> ordered(classes);
  // Depths 2, 0, 1 become 0, 1, 2, so each superclass list is complete before a subclass copies
  // it.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](Class const* a, Class const* b) { return a->depth_ < b->depth_; });
  for (Class* c : ordered) {
    c->all_.clear();
    if (c->superclass_)
      c->all_ = c->superclass_->all_;
    for (auto& p : c->own_)
      c->all_.push_back(p.get());
  }
}

namespace detail {

// The lambda overwrites these fields in the by-value `spec` before the base constructor reads it,
// whatever the caller passed.
ContainerProperty::ContainerProperty(Spec spec)
    : Property([&] {
        spec.kind = PropertyKind::Container;
        spec.valueType = ValueType::Element;
        spec.multiplicity = Multiplicity::One;
        spec.optional = true;
        return spec;
      }()) {}

// An element has one container at a time, so this gives null when another containment holds it.
Value ContainerProperty::getValue(ModelElementImpl const& e) const {
  return Value(e.getContainingProperty() == getOpposite() ? e.getContainer() : nullptr);
}

// `ModelImpl::setValue` never gets here: it edits the opposite containment instead.
void ContainerProperty::storeValue(ModelElementImpl&, Value const&) const {
  throw std::logic_error("a container is changed through its containment");
}

} // namespace detail
} // namespace qf::zero::meta

namespace qf::zero {

meta::Class const& ModelElement::metaClass() {
  // Built on the first call, so a metaclass constructed during static initialisation can already
  // use it as its superclass.
  static meta::Class const root("qf.zero.ModelElement", "ModelElement", nullptr, nullptr, true);
  return root;
}

bool ModelElementImpl::isKindOf(meta::Class const& c) const noexcept { return metaClass().isKindOf(c); }

} // namespace qf::zero
