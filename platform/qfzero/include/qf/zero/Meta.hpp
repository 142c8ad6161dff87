// Metaclasses and property descriptions: the reflective picture of a metamodel that the
// framework uses to create, write, undo, index, report and serialize elements.
#pragma once

#include <qf/zero/Export.hpp>
#include <qf/zero/UuidElementMap.hpp>
#include <qf/zero/Value.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qf::zero {

class Model;
class ModelElement;
class ModelElementImpl;
class ModelImpl;

namespace meta {

class Class;

enum class PropertyKind : std::uint8_t {
  Attribute,   ///< a value held by the element
  Reference,   ///< a single plain reference to another element, optionally with an opposite
  Containment, ///< the element owns the referenced element(s)
  Container,   ///< the owner of the element: the other end of a containment
};

enum class Multiplicity : std::uint8_t {
  One,  ///< a single value or element
  Many, ///< a list of contained elements
  Map,  ///< contained elements keyed by a uuid attribute of the contained element
};

/// One property of a metaclass. Descriptions are created once, when the metaclass is
/// built, and live for the whole process; everything refers to them by address.
class QF_ZERO_API Property {
public:
  virtual ~Property();
  Property(Property const&) = delete;
  Property& operator=(Property const&) = delete;

  std::string const& getName() const noexcept { return name_; }
  Class const& getOwner() const noexcept { return *owner_; }
  PropertyKind getKind() const noexcept { return kind_; }
  Multiplicity getMultiplicity() const noexcept { return multiplicity_; }
  ValueType getValueType() const noexcept { return valueType_; }
  /// The class of the referenced elements (references, containments and containers).
  Class const* getType() const noexcept { return type_; }
  /// The other end of a reference, of a containment, or of a container property.
  Property const* getOpposite() const noexcept { return opposite_; }
  /// For a map: the uuid attribute of the contained class that gives the key.
  Property const* getMapKey() const noexcept { return mapKey_; }
  bool isOrdered() const noexcept { return ordered_; }
  bool isOptional() const noexcept { return optional_; }
  bool isIndexed() const noexcept { return indexed_; }
  bool isMany() const noexcept { return multiplicity_ != Multiplicity::One; }
  bool isContainment() const noexcept { return kind_ == PropertyKind::Containment; }
  /// The property flag: set on properties that only describe the presentation of an
  /// element (layout figures, styles, change levels). A change through such properties
  /// alone does not change what the model says.
  bool getFlag() const noexcept { return flag_; }
  /// Dense number of the property over all properties of the process.
  std::uint32_t getId() const noexcept { return id_; }

  // Reflective access, used by the framework itself (undo, indexes, serialization).
  /// Attributes and single references: the current value.
  virtual Value getValue(ModelElementImpl const& element) const;
  /// Attributes and single references: stores `value` with no recording and no index
  /// update. Callers go through the model, which records and indexes.
  virtual void storeValue(ModelElementImpl& element, Value const& value) const;
  /// Containments with multiplicity Many: the list.
  virtual std::vector<ModelElementImpl*>* list(ModelElementImpl& element) const;
  /// Containments with multiplicity Map: the map from key to element.
  virtual UuidElementMap* map(ModelElementImpl& element) const;

  struct Spec {
    std::string name;
    PropertyKind kind = PropertyKind::Attribute;
    Multiplicity multiplicity = Multiplicity::One;
    ValueType valueType = ValueType::None;
    bool ordered = false;
    bool optional = false;
    bool indexed = false;
    bool flag = false;
    std::string typeName;     ///< referenced class, resolved when the package is sealed
    std::string oppositeName; ///< opposite property of the referenced class
    std::string mapKeyName;   ///< key attribute of the contained class (maps)
  };

protected:
  explicit Property(Spec const& spec);

private:
  friend class Class;
  friend class Package;
  std::string name_;
  Class const* owner_ = nullptr;
  Class const* type_ = nullptr;
  Property const* opposite_ = nullptr;
  Property const* mapKey_ = nullptr;
  PropertyKind kind_;
  Multiplicity multiplicity_;
  ValueType valueType_;
  bool ordered_, optional_, indexed_, flag_;
  std::uint32_t id_ = 0;
  std::string typeName_, oppositeName_, mapKeyName_;
};

/// A metaclass: a uuid, a name, one superclass (null at the root `ModelElement`), its
/// own and inherited properties and a factory for its instances.
///
/// The kind test is O(1): every class keeps the chain of its ancestors, so "is C a
/// subclass of B" compares one entry of C's chain with B.
class QF_ZERO_API Class {
public:
  using Factory = std::function<ModelElementImpl*()>;
  class Impl; ///< `Class::Impl::instantiate` is reached through `Class::instantiate`

  Class(std::string qualifiedName, std::string name, Class const* superclass, Factory factory,
        bool isAbstract);
  ~Class();
  Class(Class const&) = delete;
  Class& operator=(Class const&) = delete;

  Uuid const& getUuid() const noexcept { return uuid_; }
  std::string const& getName() const noexcept { return name_; }
  /// The package-qualified name, e.g. "sequencediagram.lang.syntax.Lifeline"; unique.
  std::string const& getQualifiedName() const noexcept { return qualifiedName_; }
  Class const* getSuperclass() const noexcept { return superclass_; }
  bool isAbstract() const noexcept { return abstract_; }
  /// True when this class is `other` or one of its subclasses.
  bool isKindOf(Class const& other) const noexcept {
    return other.depth_ <= depth_ && ancestors_[other.depth_] == &other;
  }
  /// Dense number of the class over all classes of the process.
  std::uint32_t getId() const noexcept { return id_; }
  std::uint32_t getDepth() const noexcept { return depth_; }

  /// Every property, inherited ones first, in declaration order.
  std::vector<Property const*> const& getAllProperties() const noexcept { return all_; }
  /// The property with that name (own or inherited), or null.
  Property const* findProperty(std::string const& name) const;
  /// This class and all its subclasses known so far (this class first).
  std::vector<Class const*> const& getSubclassesAndSelf() const noexcept { return family_; }

  /// A new element of this class in `model`; a nil `uuid` draws a fresh one. Refused with
  /// "qf0:messages" "CannotInstantiateAbstractClass" for an abstract class.
  ModelElement instantiate(Model const& model, Uuid const& uuid) const;

  /// Adds a property owned by this class (while the package is being built).
  Property& addProperty(std::unique_ptr<Property> property);

  /// The class registered with that qualified name, or null.
  static Class const* find(std::string const& qualifiedName);

private:
  friend class Package;
  friend class qf::zero::ModelImpl;
  std::string qualifiedName_;
  std::string name_;
  Uuid uuid_;
  Class const* superclass_;
  Factory factory_;
  bool abstract_;
  std::uint32_t id_;
  std::uint32_t depth_;
  std::vector<Class const*> ancestors_; ///< root first, this class last
  std::vector<Class const*> family_;
  std::vector<std::unique_ptr<Property>> own_;
  std::vector<Property const*> all_;
};

/// Seals a set of classes built together: resolves the referenced classes, opposites and
/// map keys named in the property specs. A metamodel calls it once, after building all
/// its classes.
class QF_ZERO_API Package {
public:
  static void seal(std::vector<Class*> const& classes);
};

/// The number of classes and of properties registered in the process so far.
QF_ZERO_API std::uint32_t classCount() noexcept;
QF_ZERO_API std::uint32_t propertyCount() noexcept;

} // namespace meta
} // namespace qf::zero
