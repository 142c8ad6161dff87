// Property descriptions bound to the fields of a metamodel class. A generated metaclass
// builds one of these per property; the framework reads and writes the field through it.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <map>
#include <memory>
#include <vector>

namespace qf::zero::meta::detail {

/// An attribute held in a field of type `T` of class `Owner`.
template <class Owner, class T> class AttributeProperty final : public Property {
public:
  AttributeProperty(Spec spec, T Owner::*field) : Property(complete(std::move(spec))), field_(field) {}
  Value getValue(ModelElementImpl const& e) const override {
    return ValueTraits<T>::to(static_cast<Owner const&>(e).*field_);
  }
  void storeValue(ModelElementImpl& e, Value const& v) const override {
    static_cast<Owner&>(e).*field_ = ValueTraits<T>::from(v);
  }

private:
  static Spec complete(Spec s) {
    s.kind = PropertyKind::Attribute;
    s.valueType = ValueTraits<T>::type;
    s.optional = ValueTraits<T>::optional;
    return s;
  }
  T Owner::*field_;
};

/// A single reference or single containment held in a pointer field.
template <class Owner> class SlotProperty final : public Property {
public:
  SlotProperty(Spec spec, ModelElementImpl* Owner::*field) : Property(complete(std::move(spec))), field_(field) {}
  Value getValue(ModelElementImpl const& e) const override {
    return Value(static_cast<Owner const&>(e).*field_);
  }
  void storeValue(ModelElementImpl& e, Value const& v) const override {
    static_cast<Owner&>(e).*field_ = std::get<ModelElementImpl*>(v);
  }

private:
  static Spec complete(Spec s) {
    s.valueType = ValueType::Element;
    s.multiplicity = Multiplicity::One;
    s.optional = true;
    return s;
  }
  ModelElementImpl* Owner::*field_;
};

/// A list of contained elements.
template <class Owner> class ListProperty final : public Property {
public:
  ListProperty(Spec spec, std::vector<ModelElementImpl*> Owner::*field)
      : Property(complete(std::move(spec))), field_(field) {}
  std::vector<ModelElementImpl*>* list(ModelElementImpl& e) const override {
    return &(static_cast<Owner&>(e).*field_);
  }

private:
  static Spec complete(Spec s) {
    s.kind = PropertyKind::Containment;
    s.valueType = ValueType::Element;
    s.multiplicity = Multiplicity::Many;
    return s;
  }
  std::vector<ModelElementImpl*> Owner::*field_;
};

/// Contained elements keyed by a uuid attribute of the contained class.
template <class Owner> class MapProperty final : public Property {
public:
  MapProperty(Spec spec, std::map<Uuid, ModelElementImpl*> Owner::*field)
      : Property(complete(std::move(spec))), field_(field) {}
  std::map<Uuid, ModelElementImpl*>* map(ModelElementImpl& e) const override {
    return &(static_cast<Owner&>(e).*field_);
  }

private:
  static Spec complete(Spec s) {
    s.kind = PropertyKind::Containment;
    s.valueType = ValueType::Element;
    s.multiplicity = Multiplicity::Map;
    return s;
  }
  std::map<Uuid, ModelElementImpl*> Owner::*field_;
};

/// The container of an element, seen from the contained side: the element's container
/// when it is held through the opposite containment property, else null.
class QF_ZERO_API ContainerProperty final : public Property {
public:
  explicit ContainerProperty(Spec spec);
  Value getValue(ModelElementImpl const& e) const override;
  void storeValue(ModelElementImpl& e, Value const& v) const override;
};

} // namespace qf::zero::meta::detail
