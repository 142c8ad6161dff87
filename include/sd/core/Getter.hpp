// Typed read access to the properties of the elements of one model, by uuid.
#pragma once

#include <sd/core/Export.hpp>
#include <sd/core/Types.hpp>

#include <qf/zero/Model.hpp>

#include <boost/optional.hpp>
#include <boost/uuid/uuid.hpp>

#include <set>
#include <vector>

namespace sd::core {

/// Reads one model and never changes it. Every `get` and `has` first looks the uuid up as
/// the class that the property belongs to (a subclass counts) and raises
/// "sequencediagram:Command" "InvalidModelElement" when the model holds no such element.
/// Uuid results are the nil uuid for an empty (or, where noted, invalid) reference.
/// References returned point into the element and stay usable while it exists.
class SD_CORE_API Getter {
public:
  enum Properties : int {
    NamedElementName = 0,
    NamedElementBackendID = 1, ///< ConditionElement, Lifeline, MessageEnd, Message only
    ViewElementSyntaxElement = 2,
    CompositeFragmentOperands = 3,
    LifelineParent = 4,
    ViewLifelinePrevious = 5,
    FragmentPrevious = 6,
    FragmentParent = 7,
    MessageStart = 8,
    MessageEnd = 9,
    OperandOperandInfo = 10,
    OperandInfoCondition = 11, ///< alt, opt and loop operand infos only
    MessageDefinition = 12,
    MessageDefinitionCondition = 13,
    LoopCompositeFragmentMin = 14,
    LoopCompositeFragmentMax = 15,
    LifelineDerivedName = 16,
    ViewElementStyles = 17,
    BackendElementSyntaxElement = 18,
    MessageEventCoveredLifeline = 19, ///< message ends only; nil for a gate
    MessageDefinitionTrigger = 20,
    MessageDefinitionConstraint = 21,
    ConditionTriggerElement = 22,
    ConditionConstraintElements = 23,
    ConditionConstraintParsedExpression = 24,
    ConditionElementFQN = 25,
    OperandInfoConstraint = 26, ///< alt, opt and loop operand infos only
  };

  /// `type` is the result type of `get<P>`.
  template <Properties P> struct PropertyTypeInfo;

  explicit Getter(qf::zero::Model const& model);

  template <Properties P> typename PropertyTypeInfo<P>::type get(boost::uuids::uuid const& uuid) const;
  /// Exists for the properties 1, 3, 4, 5, 6, 7, 8, 9, 17, 20, 21, 22, 23 and 25.
  template <Properties P> bool has(boost::uuids::uuid const& uuid) const;

private:
  qf::zero::Model model;
};

#define SD_GETTER_PROPERTY_TYPE(P, T)                                                            \
  template <> struct Getter::PropertyTypeInfo<Getter::P> {                                       \
    using type = T;                                                                              \
  };
SD_GETTER_PROPERTY_TYPE(NamedElementName, ustring const&)
SD_GETTER_PROPERTY_TYPE(NamedElementBackendID, ustring const&)
SD_GETTER_PROPERTY_TYPE(ViewElementSyntaxElement, boost::optional<boost::uuids::uuid>)
SD_GETTER_PROPERTY_TYPE(CompositeFragmentOperands, std::vector<boost::uuids::uuid>)
SD_GETTER_PROPERTY_TYPE(LifelineParent, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(ViewLifelinePrevious, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(FragmentPrevious, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(FragmentParent, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(MessageStart, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(MessageEnd, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(OperandOperandInfo, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(OperandInfoCondition, ustring const&)
SD_GETTER_PROPERTY_TYPE(MessageDefinition, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(MessageDefinitionCondition, ustring const&)
SD_GETTER_PROPERTY_TYPE(LoopCompositeFragmentMin, unsigned int)
SD_GETTER_PROPERTY_TYPE(LoopCompositeFragmentMax, unsigned int)
SD_GETTER_PROPERTY_TYPE(LifelineDerivedName, ustring)
SD_GETTER_PROPERTY_TYPE(ViewElementStyles, std::set<ustring> const&)
SD_GETTER_PROPERTY_TYPE(BackendElementSyntaxElement, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(MessageEventCoveredLifeline, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(MessageDefinitionTrigger, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(MessageDefinitionConstraint, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(ConditionTriggerElement, boost::uuids::uuid)
SD_GETTER_PROPERTY_TYPE(ConditionConstraintElements, std::vector<boost::uuids::uuid>)
SD_GETTER_PROPERTY_TYPE(ConditionConstraintParsedExpression, ustring const&)
SD_GETTER_PROPERTY_TYPE(ConditionElementFQN, std::vector<ustring> const&)
SD_GETTER_PROPERTY_TYPE(OperandInfoConstraint, boost::uuids::uuid)
#undef SD_GETTER_PROPERTY_TYPE

/// Only the properties that have a `has` can be asked for presence.
template <Getter::Properties P> bool Getter::has(boost::uuids::uuid const&) const {
  static_assert(P != P, "this property has no presence test");
  return false;
}

// The specialisations are defined in the library.
#define SD_GETTER_GET(P)                                                                         \
  template <>                                                                                    \
  SD_CORE_API Getter::PropertyTypeInfo<Getter::P>::type Getter::get<Getter::P>(boost::uuids::uuid const&) const;
#define SD_GETTER_HAS(P)                                                                         \
  template <> SD_CORE_API bool Getter::has<Getter::P>(boost::uuids::uuid const&) const;
SD_GETTER_GET(NamedElementName)
SD_GETTER_GET(NamedElementBackendID)
SD_GETTER_GET(ViewElementSyntaxElement)
SD_GETTER_GET(CompositeFragmentOperands)
SD_GETTER_GET(LifelineParent)
SD_GETTER_GET(ViewLifelinePrevious)
SD_GETTER_GET(FragmentPrevious)
SD_GETTER_GET(FragmentParent)
SD_GETTER_GET(MessageStart)
SD_GETTER_GET(MessageEnd)
SD_GETTER_GET(OperandOperandInfo)
SD_GETTER_GET(OperandInfoCondition)
SD_GETTER_GET(MessageDefinition)
SD_GETTER_GET(MessageDefinitionCondition)
SD_GETTER_GET(LoopCompositeFragmentMin)
SD_GETTER_GET(LoopCompositeFragmentMax)
SD_GETTER_GET(LifelineDerivedName)
SD_GETTER_GET(ViewElementStyles)
SD_GETTER_GET(BackendElementSyntaxElement)
SD_GETTER_GET(MessageEventCoveredLifeline)
SD_GETTER_GET(MessageDefinitionTrigger)
SD_GETTER_GET(MessageDefinitionConstraint)
SD_GETTER_GET(ConditionTriggerElement)
SD_GETTER_GET(ConditionConstraintElements)
SD_GETTER_GET(ConditionConstraintParsedExpression)
SD_GETTER_GET(ConditionElementFQN)
SD_GETTER_GET(OperandInfoConstraint)
SD_GETTER_HAS(NamedElementBackendID)
SD_GETTER_HAS(CompositeFragmentOperands)
SD_GETTER_HAS(LifelineParent)
SD_GETTER_HAS(ViewLifelinePrevious)
SD_GETTER_HAS(FragmentPrevious)
SD_GETTER_HAS(FragmentParent)
SD_GETTER_HAS(MessageStart)
SD_GETTER_HAS(MessageEnd)
SD_GETTER_HAS(ViewElementStyles)
SD_GETTER_HAS(MessageDefinitionTrigger)
SD_GETTER_HAS(MessageDefinitionConstraint)
SD_GETTER_HAS(ConditionTriggerElement)
SD_GETTER_HAS(ConditionConstraintElements)
SD_GETTER_HAS(ConditionElementFQN)
#undef SD_GETTER_GET
#undef SD_GETTER_HAS

} // namespace sd::core
