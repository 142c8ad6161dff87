// Pass 5 (metaclass construction) and pass 6 (out-of-line definitions) of a generated
// package. A package source defines QF_PACKAGE_PREFIX, then expands both passes.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/detail/Properties.hpp>

#include <memory>
#include <string>
#include <vector>

namespace sequencediagram::lang::detail {

/// Builds the classes of one package and seals them when it goes out of scope.
class Builder {
public:
  using Class = qf::zero::meta::Class;
  using Property = qf::zero::meta::Property;
  using Kind = qf::zero::meta::PropertyKind;
  using Impl = qf::zero::ModelElementImpl;

  // The prefix is joined to names as it is, so it must end with its separator:
  // "sequencediagram.lang.syntax." and "Lifeline" give "sequencediagram.lang.syntax.Lifeline". The
  // store is held by reference and must outlive the builder.
  Builder(std::string prefix, std::vector<std::unique_ptr<Class>>& store)
      : prefix_(std::move(prefix)), store_(store) {}
  // Sealing waits until the end of the scope because targets, opposites and map keys are recorded
  // as names and may refer to classes built later.
  ~Builder() { qf::zero::meta::Package::seal(classes_); }
  // A copy would seal the same classes a second time.
  Builder(Builder const&) = delete;
  Builder& operator=(Builder const&) = delete;

  template <class Self> Class* makeClass(char const* name, Class const* super, bool isAbstract) {
    static_assert(alignof(Self) <= 8, "the element store aligns elements to 8 bytes");
    Class::Factory factory;
    // This is a run-time test, so `new Self()` must compile for abstract classes as well; they
    // merely keep an empty factory.
    if (!isAbstract)
      factory = [] { return static_cast<Impl*>(new Self()); };
    // The store owns the class through a unique_ptr, so its address stays valid when the vector
    // grows.
    store_.push_back(std::make_unique<Class>(prefix_ + name, name, super, std::move(factory), isAbstract));
    classes_.push_back(store_.back().get());
    return classes_.back();
  }

  template <class Self, class T>
  Property const* attribute(Class* c, char const* name, int flags, T Self::*field) {
    return &c->addProperty(
        std::make_unique<qf::zero::meta::detail::AttributeProperty<Self, T>>(spec(name, flags), field));
  }
  template <class Self, class T>
  Property const* packedAttribute(Class* c, char const* name, int flags, T Self::*field,
                                  std::uint8_t Self::*presence, unsigned bit) {
    // Turns the bit index into a mask: bit 3 gives 8. The index must be 0 to 7, since 1u << 8 is
    // 256 and the cast would cut it to 0.
    return &c->addProperty(std::make_unique<qf::zero::meta::detail::PackedOptionalProperty<Self, T>>(
        spec(name, flags), field, presence, static_cast<std::uint8_t>(1u << bit)));
  }
  template <class Self>
  Property const* slot(Class* c, char const* name, Kind kind, char const* target, char const* opposite,
                       int flags, Impl* Self::*field) {
    Property::Spec s = spec(name, flags);
    // The kind is a parameter because references and single containments share this method and
    // SlotProperty.
    s.kind = kind;
    // The prefix is added to every target, so a property can only refer to a class of its own
    // package.
    s.typeName = prefix_ + target;
    // The opposite is a property name looked up in the target class, so it gets no prefix. It must
    // not be null, as a std::string is assigned from it.
    s.oppositeName = opposite;
    return &c->addProperty(std::make_unique<qf::zero::meta::detail::SlotProperty<Self>>(s, field));
  }
  template <class Self>
  Property const* list(Class* c, char const* name, char const* target, char const* opposite, bool ordered,
                       std::vector<Impl*> Self::*field) {
    Property::Spec s = spec(name, 0);
    s.typeName = prefix_ + target;
    s.oppositeName = opposite;
    s.ordered = ordered;
    return &c->addProperty(std::make_unique<qf::zero::meta::detail::ListProperty<Self>>(s, field));
  }
  template <class Self>
  Property const* map(Class* c, char const* name, char const* target, char const* key,
                      qf::zero::UuidElementMap Self::*field) {
    Property::Spec s = spec(name, 0);
    s.typeName = prefix_ + target;
    s.mapKeyName = key;
    // A map iterates in key order, so it is marked as ordered without asking the caller.
    s.ordered = true;
    return &c->addProperty(std::make_unique<qf::zero::meta::detail::MapProperty<Self>>(s, field));
  }
  Property const* container(Class* c, char const* name, char const* target, char const* opposite) {
    Property::Spec s = spec(name, 0);
    s.typeName = prefix_ + target;
    s.oppositeName = opposite;
    return &c->addProperty(std::make_unique<qf::zero::meta::detail::ContainerProperty>(s));
  }

private:
  // Decodes the flags: 1 sets indexed, 2 sets flag, 3 sets both, and other bits are ignored.
  static Property::Spec spec(char const* name, int flags) {
    Property::Spec s;
    s.name = name;
    s.indexed = (flags & 1) != 0;
    s.flag = (flags & 2) != 0;
    return s;
  }
  std::string prefix_;
  std::vector<std::unique_ptr<Class>>& store_;
  // Non-owning, and limited to the classes made by this builder, so sealing leaves alone whatever
  // else the store holds.
  std::vector<Class*> classes_;
};

} // namespace sequencediagram::lang::detail
