// Property descriptions bound to the fields of a metamodel class. A generated metaclass
// builds one of these per property; the framework reads and writes the field through it.
#pragma once

#include <qf/zero/Meta.hpp>
#include <qf/zero/ModelElement.hpp>
#include <qf/zero/Value.hpp>

#include <boost/optional.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace qf::zero::meta::detail {

/// The C++ type that holds a value of `type` in `Value` (`bool`, `std::int32_t`, ...,
/// `DoublePair`): the type in which the text forms read and write an attribute.
template <ValueType type>
using CanonicalType = std::variant_alternative_t<static_cast<std::size_t>(type), Value>;

/// Typed access to the field of an attribute, for the text forms: reads and writes go
/// straight to the field in its canonical type, without a `Value` in between.
struct FieldAccess {
  /// The field's value in the canonical type of the property's value type, or null when an
  /// optional field is empty. A value that needs converting (an enumeration, a record
  /// type) is converted into `scratch`, which must live while the pointer is used.
  void const* (*read)(Property const& p, ModelElementImpl const& e, Value& scratch) = nullptr;
  /// Sets the field from a value of the canonical type, which may be moved from; null
  /// empties an optional field. No recording, no index upkeep: that is the caller's.
  void (*store)(Property const& p, ModelElementImpl& e, void* value) = nullptr;
};

/// Registers the field access of `p` (done by `AttributeProperty`); `fieldAccess` gives it,
/// or null for a property without one.
QF_ZERO_API void registerFieldAccess(Property const& p, FieldAccess access);
QF_ZERO_API FieldAccess const* fieldAccess(Property const& p) noexcept;

/// Reads and writes a field of type `T` in the canonical type `C` of its value type.
template <class T> struct FieldCodec {
  using C = CanonicalType<ValueTraits<T>::type>;
  static C const* read(T const& field, Value& scratch) {
    if constexpr (std::is_same_v<T, C>) {
      return &field;
    } else if constexpr (std::is_enum_v<T>) {
      scratch = Value(static_cast<std::int32_t>(field));
      return &std::get<std::int32_t>(scratch);
    } else {
      scratch = ValueTraits<T>::to(field);
      return std::get_if<C>(&scratch);
    }
  }
  static void store(T& field, C* value) {
    if constexpr (std::is_same_v<T, C>)
      field = std::move(*value);
    else if constexpr (std::is_enum_v<T>)
      field = static_cast<T>(*value);
    else
      field = ValueTraits<T>::from(Value(std::move(*value)));
  }
};

template <class T> struct FieldCodec<boost::optional<T>> {
  using C = typename FieldCodec<T>::C;
  static C const* read(boost::optional<T> const& field, Value& scratch) {
    return field ? FieldCodec<T>::read(*field, scratch) : nullptr;
  }
  static void store(boost::optional<T>& field, C* value) {
    if (!value) {
      field = boost::none;
      return;
    }
    if (!field)
      field.emplace();
    FieldCodec<T>::store(*field, value);
  }
};

/// An attribute held in a field of type `T` of class `Owner`.
template <class Owner, class T> class AttributeProperty final : public Property {
public:
  AttributeProperty(Spec spec, T Owner::*field) : Property(complete(std::move(spec))), field_(field) {
    registerFieldAccess(*this, FieldAccess{&readField, &storeField});
  }
  Value getValue(ModelElementImpl const& e) const override {
    return ValueTraits<T>::to(static_cast<Owner const&>(e).*field_);
  }
  void storeValue(ModelElementImpl& e, Value const& v) const override {
    static_cast<Owner&>(e).*field_ = ValueTraits<T>::from(v);
  }

private:
  static void const* readField(Property const& p, ModelElementImpl const& e, Value& scratch) {
    return FieldCodec<T>::read(
        static_cast<Owner const&>(e).*(static_cast<AttributeProperty const&>(p).field_), scratch);
  }
  static void storeField(Property const& p, ModelElementImpl& e, void* value) {
    FieldCodec<T>::store(static_cast<Owner&>(e).*(static_cast<AttributeProperty const&>(p).field_),
                         static_cast<typename FieldCodec<T>::C*>(value));
  }
  static Spec complete(Spec s) {
    s.kind = PropertyKind::Attribute;
    s.valueType = ValueTraits<T>::type;
    s.optional = ValueTraits<T>::optional;
    return s;
  }
  T Owner::*field_;
};

/// Whether two values of a padding-free type (a double, a record of doubles) hold the same
/// bits: the no-change test of a write (`sameValue`) without boxing the values.
template <class T> bool sameBits(T const& a, T const& b) noexcept {
  static_assert(std::is_trivially_copyable_v<T>, "compared bit for bit");
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

/// An optional attribute of type `T` kept as a plain field and one bit of a presence byte
/// that several such attributes of a class share, where a `boost::optional<T>` spends a
/// padded flag of its own (7 bytes over a double). Reflective and text-form access see an
/// optional attribute like any other; an absent value keeps the field's bits as they are.
template <class Owner, class T> class PackedOptionalProperty final : public Property {
public:
  PackedOptionalProperty(Spec spec, T Owner::*field, std::uint8_t Owner::*presence, std::uint8_t bit)
      : Property(complete(std::move(spec))), field_(field), presence_(presence), bit_(bit) {
    registerFieldAccess(*this, FieldAccess{&readField, &storeField});
  }
  Value getValue(ModelElementImpl const& e) const override {
    Owner const& o = static_cast<Owner const&>(e);
    return (o.*presence_ & bit_) ? ValueTraits<T>::to(o.*field_) : Value(std::monostate{});
  }
  void storeValue(ModelElementImpl& e, Value const& v) const override {
    Owner& o = static_cast<Owner&>(e);
    if (std::holds_alternative<std::monostate>(v)) {
      o.*presence_ = static_cast<std::uint8_t>(o.*presence_ & ~bit_);
      return;
    }
    o.*field_ = ValueTraits<T>::from(v);
    o.*presence_ = static_cast<std::uint8_t>(o.*presence_ | bit_);
  }

private:
  static void const* readField(Property const& p, ModelElementImpl const& e, Value& scratch) {
    auto const& self = static_cast<PackedOptionalProperty const&>(p);
    Owner const& o = static_cast<Owner const&>(e);
    return (o.*self.presence_ & self.bit_) ? FieldCodec<T>::read(o.*self.field_, scratch) : nullptr;
  }
  static void storeField(Property const& p, ModelElementImpl& e, void* value) {
    auto const& self = static_cast<PackedOptionalProperty const&>(p);
    Owner& o = static_cast<Owner&>(e);
    if (!value) {
      o.*self.presence_ = static_cast<std::uint8_t>(o.*self.presence_ & ~self.bit_);
      return;
    }
    FieldCodec<T>::store(o.*self.field_, static_cast<typename FieldCodec<T>::C*>(value));
    o.*self.presence_ = static_cast<std::uint8_t>(o.*self.presence_ | self.bit_);
  }
  static Spec complete(Spec s) {
    s.kind = PropertyKind::Attribute;
    s.valueType = ValueTraits<T>::type;
    s.optional = true;
    return s;
  }
  T Owner::*field_;
  std::uint8_t Owner::*presence_;
  std::uint8_t bit_;
};

/// A single reference or single containment held in a pointer field.
template <class Owner> class SlotProperty final : public Property {
public:
  SlotProperty(Spec spec, ModelElementImpl* Owner::*field)
      : Property(complete(std::move(spec))), field_(field) {}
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
  MapProperty(Spec spec, UuidElementMap Owner::*field) : Property(complete(std::move(spec))), field_(field) {}
  UuidElementMap* map(ModelElementImpl& e) const override { return &(static_cast<Owner&>(e).*field_); }

private:
  static Spec complete(Spec s) {
    s.kind = PropertyKind::Containment;
    s.valueType = ValueType::Element;
    s.multiplicity = Multiplicity::Map;
    return s;
  }
  UuidElementMap Owner::*field_;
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
