/*
 * Answers questions about single model elements: each specialisation of `get` or `has` takes a
 * uuid, finds the element in `model`, checks its class and reads one property. The lookup comes
 * first in both forms, so even `has` raises an error for an unknown uuid instead of answering
 * false. Referenced elements are handed out as uuids rather than handles, and most getters pass
 * them through validUuid so that callers can test for nil. Nothing here writes to the model.
 */
#include <sd/core/Getter.hpp>

#include "main/CommandErrors.hpp"
#include "main/ModelHelpers.hpp"

#include <qf/zero/ModelElement.hpp>
#include <sequencediagram/lang/syntax/Syntax.hpp>
#include <sequencediagram/lang/view/View.hpp>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;
using boost::uuids::uuid;

namespace {

/// The element of class T with that uuid in `model`, or "InvalidModelElement".
template <class T> T getTypedElement(qf::zero::Model const& model, uuid const& id) {
  // The cast gives a null handle for an element of another class, so the one test below covers
  // both a uuid that is not in the model and a uuid of the wrong kind. Callers can therefore
  // dereference the result at once.
  T element = qf::zero::element_cast<T>(model->findElement(id, 1));
  if (!element)
    raiseInvalidModelElement();
  return element;
}

/// The uuid of a referenced element; nil when the reference is empty or the element is
/// not valid any more.
uuid validUuid(qf::zero::ModelElement const& element) { return element ? element.getUuid() : uuid(); }

// Keeps the order of the list and gives one uuid per entry. Entries do not go through validUuid,
// so the result always has as many uuids as the list has elements.
template <class T> std::vector<uuid> uuidsOf(qf::zero::ElementList<T> const& list) {
  std::vector<uuid> uuids;
  uuids.reserve(list.size());
  for (T const& entry : list)
    uuids.push_back(entry.getUuid());
  return uuids;
}

// Shared by the `get` and `has` of NamedElementBackendID, so that both agree on which kinds carry
// a backend id. Subclasses of the four classes count too.
bool supportsBackendId(syntax::NamedElement const& element) {
  qf::zero::meta::Class const& cls = element->metaClass();
  return cls.isKindOf(syntax::ConditionElement::metaClass()) || cls.isKindOf(syntax::Lifeline::metaClass()) ||
         cls.isKindOf(syntax::MessageEnd::metaClass()) || cls.isKindOf(syntax::Message::metaClass());
}

/// The alt, opt or loop operand info behind `info`, or the guard-condition message id.
syntax::GuardedOperandInfo guardedInfo(syntax::OperandInfo const& info) {
  // The static_cast at the end checks nothing at run time, so this class test must stay ahead of
  // it. A further kind of guarded operand info has to be added to the test, or its condition and
  // constraint stay unreadable through the getter.
  qf::zero::meta::Class const& cls = info->metaClass();
  if (!cls.isKindOf(syntax::AltOperandInfo::metaClass()) && !cls.isKindOf(syntax::OptOperandInfo::metaClass()) &&
      !cls.isKindOf(syntax::LoopOperandInfo::metaClass()))
    raiseCommandError(commandKeys::OperandTypeDoesNotSupportGuardCondition);
  return syntax::GuardedOperandInfo(static_cast<syntax::GuardedOperandInfoImpl*>(info.get()));
}

} // namespace

Getter::Getter(qf::zero::Model const& getterModel) : model(getterModel) {}

// These two macros write the head of an explicit specialisation, with the return type taken from
// PropertyTypeInfo. They also name the parameter `id`, which the bodies below rely on. Both are
// undefined at the end.
#define SD_GETTER_GET(P) template <> Getter::PropertyTypeInfo<Getter::P>::type Getter::get<Getter::P>(uuid const& id) const
#define SD_GETTER_HAS(P) template <> bool Getter::has<Getter::P>(uuid const& id) const

// 0
SD_GETTER_GET(NamedElementName) { return getTypedElement<syntax::NamedElement>(model, id)->getName(); }

// 1
SD_GETTER_GET(NamedElementBackendID) {
  syntax::NamedElement const element = getTypedElement<syntax::NamedElement>(model, id);
  // Tested before the read, so a caller can tell an element that cannot have a backend id, which
  // raises, from one whose id is merely empty, which is returned as it is.
  if (!supportsBackendId(element))
    raiseCommandError(commandKeys::NamedElementTypeDoesNotSupportBackendID);
  return backendIdOf(element);
}
SD_GETTER_HAS(NamedElementBackendID) {
  syntax::NamedElement const element = getTypedElement<syntax::NamedElement>(model, id);
  // An unsupported kind answers false here where `get` would raise, so asking `has` first avoids
  // that error. A message with an empty backend id also gives false.
  return supportsBackendId(element) && !backendIdOf(element).empty();
}

// 2
SD_GETTER_GET(ViewElementSyntaxElement) { return getTypedElement<view::ViewElement>(model, id)->getSyntaxElement(); }

// 3
SD_GETTER_GET(CompositeFragmentOperands) {
  return uuidsOf(getTypedElement<syntax::CompositeFragment>(model, id)->getOperands());
}
SD_GETTER_HAS(CompositeFragmentOperands) { return getTypedElement<syntax::CompositeFragment>(model, id)->hasOperands(); }

// 4
SD_GETTER_GET(LifelineParent) { return validUuid(getTypedElement<syntax::Lifeline>(model, id)->getParent()); }
// Asks the property itself, while `get` goes through validUuid. A caller that needs a usable
// parent should still test the uuid from `get` for nil; the other reference properties follow the
// same pattern.
SD_GETTER_HAS(LifelineParent) { return getTypedElement<syntax::Lifeline>(model, id)->hasParent(); }

// 5
SD_GETTER_GET(ViewLifelinePrevious) { return validUuid(getTypedElement<view::Lifeline>(model, id)->getPrevious()); }
SD_GETTER_HAS(ViewLifelinePrevious) { return getTypedElement<view::Lifeline>(model, id)->hasPrevious(); }

// 6
SD_GETTER_GET(FragmentPrevious) { return validUuid(getTypedElement<syntax::Fragment>(model, id)->getPrevious()); }
SD_GETTER_HAS(FragmentPrevious) { return getTypedElement<syntax::Fragment>(model, id)->hasPrevious(); }

// 7
SD_GETTER_GET(FragmentParent) { return validUuid(getTypedElement<syntax::Fragment>(model, id)->getParent()); }
SD_GETTER_HAS(FragmentParent) { return getTypedElement<syntax::Fragment>(model, id)->hasParent(); }

// 8
SD_GETTER_GET(MessageStart) { return validUuid(getTypedElement<syntax::Message>(model, id)->getStart()); }
SD_GETTER_HAS(MessageStart) { return getTypedElement<syntax::Message>(model, id)->hasStart(); }

// 9
SD_GETTER_GET(MessageEnd) { return validUuid(getTypedElement<syntax::Message>(model, id)->getEnd()); }
SD_GETTER_HAS(MessageEnd) { return getTypedElement<syntax::Message>(model, id)->hasEnd(); }

// 10
SD_GETTER_GET(OperandOperandInfo) { return validUuid(getTypedElement<syntax::Operand>(model, id)->getOperandInfo()); }

// 11
SD_GETTER_GET(OperandInfoCondition) {
  // Two errors are possible: a uuid that is not an operand info raises InvalidModelElement in the
  // lookup, and an operand info other than alt, opt or loop raises the guard-condition error in
  // guardedInfo.
  return guardedInfo(getTypedElement<syntax::OperandInfo>(model, id))->getCondition();
}

// 12
SD_GETTER_GET(MessageDefinition) { return validUuid(getTypedElement<syntax::Message>(model, id)->getDefinition()); }

// 13
SD_GETTER_GET(MessageDefinitionCondition) {
  return getTypedElement<syntax::MessageDefinition>(model, id)->getCondition();
}

// 14, 15
SD_GETTER_GET(LoopCompositeFragmentMin) { return getTypedElement<syntax::LoopCompositeFragment>(model, id)->getMin(); }
// Both bounds are read from the loop fragment, not from its operand, and are passed on without a
// check that min and max fit together.
SD_GETTER_GET(LoopCompositeFragmentMax) { return getTypedElement<syntax::LoopCompositeFragment>(model, id)->getMax(); }

// 16
SD_GETTER_GET(LifelineDerivedName) { return getTypedElement<syntax::Lifeline>(model, id)->getDerivedName(); }

// 17
SD_GETTER_GET(ViewElementStyles) { return getTypedElement<view::ViewElement>(model, id)->getStyles(); }
SD_GETTER_HAS(ViewElementStyles) { return getTypedElement<view::ViewElement>(model, id)->hasStyles(); }

// 18
SD_GETTER_GET(BackendElementSyntaxElement) {
  return validUuid(getTypedElement<syntax::BackendElement>(model, id)->getSyntaxElement());
}

// 19: no validity test.
SD_GETTER_GET(MessageEventCoveredLifeline) {
  // Looked up as the broad NamedElement so that a wrong kind reaches the specific error below
  // instead of InvalidModelElement.
  syntax::NamedElement const element = getTypedElement<syntax::NamedElement>(model, id);
  if (syntax::MessageEvent const event = qf::zero::element_cast<syntax::MessageEvent>(element))
    return event->getCoveredLifeline().getUuid();
  // Reached only when the element is not a message event. Another kind of message end has no
  // covered lifeline to report and yields nil, whereas a lifeline or a message, for example,
  // raises.
  if (!element->isKindOf(syntax::MessageEnd::metaClass()))
    raiseCommandError(commandKeys::NamedElementTypeDoesNotSupportCoveredLifeline);
  return uuid();
}

// 20, 21
SD_GETTER_GET(MessageDefinitionTrigger) {
  return validUuid(getTypedElement<syntax::MessageDefinition>(model, id)->getTrigger());
}
SD_GETTER_HAS(MessageDefinitionTrigger) { return getTypedElement<syntax::MessageDefinition>(model, id)->hasTrigger(); }
SD_GETTER_GET(MessageDefinitionConstraint) {
  return validUuid(getTypedElement<syntax::MessageDefinition>(model, id)->getConstraint());
}
SD_GETTER_HAS(MessageDefinitionConstraint) {
  return getTypedElement<syntax::MessageDefinition>(model, id)->hasConstraint();
}

// 22
SD_GETTER_GET(ConditionTriggerElement) {
  return validUuid(getTypedElement<syntax::ConditionTrigger>(model, id)->getElement());
}
SD_GETTER_HAS(ConditionTriggerElement) { return getTypedElement<syntax::ConditionTrigger>(model, id)->hasElement(); }

// 23
SD_GETTER_GET(ConditionConstraintElements) {
  // A constraint can refer to several elements, so this returns a list, where the trigger's getter
  // above returns a single uuid.
  return uuidsOf(getTypedElement<syntax::ConditionConstraint>(model, id)->getElement());
}
SD_GETTER_HAS(ConditionConstraintElements) {
  return getTypedElement<syntax::ConditionConstraint>(model, id)->hasElement();
}

// 24
SD_GETTER_GET(ConditionConstraintParsedExpression) {
  return getTypedElement<syntax::ConditionConstraint>(model, id)->getParsedExpression();
}

// 25
SD_GETTER_GET(ConditionElementFQN) { return getTypedElement<syntax::ConditionElement>(model, id)->getElementFQN(); }
SD_GETTER_HAS(ConditionElementFQN) { return getTypedElement<syntax::ConditionElement>(model, id)->hasElementFQN(); }

// 26: no validity test.
SD_GETTER_GET(OperandInfoConstraint) {
  // Goes through guardedInfo like the condition getter, so the same operand kinds are accepted and
  // the same error is raised for the rest.
  return guardedInfo(getTypedElement<syntax::OperandInfo>(model, id))->getConstraint().getUuid();
}

#undef SD_GETTER_GET
#undef SD_GETTER_HAS

} // namespace sd::core
