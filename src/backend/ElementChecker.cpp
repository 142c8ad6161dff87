#include <sd/core/ElementChecker.hpp>

#include "main/ModelHelpers.hpp"

#include <sd/core/FinderFactory.hpp>
#include <sd/core/Getter.hpp>
#include <sd/core/Operations.hpp>
#include <sd/core/SequenceDiagram.hpp>

#include <vkfeature/VkFeature.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <utility>

namespace {

/// Lives from library load to unload; the host's feature-flag facility sets its value.
VkFeature messageOperandOrphanHighlighting(
    "SDMessageOperandOrphanHighlighting",
    "Enable sequence diagram orphan highlighting for Message & Operand conditions", "backend/ElementChecker",
    "Archiplex (Sequence Diagram)", 2429466, 0, nullptr);

} // namespace

// Constant-initialised: the pointer is right before any static initialiser runs.
extern "C" SD_CORE_API VkFeature* const VKFEAT_SDMessageOperandOrphanHighlighting =
    &messageOperandOrphanHighlighting;

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
using boost::uuids::uuid;

namespace {

/// An answer that ends a combination: a diagnostic, or orphaned.
bool isOrphanedOrError(OrphanCheckResult const& result) {
  bool const* orphaned = boost::get<bool>(&result);
  return !orphaned || *orphaned;
}

/// The uuid that `P` of `element` names when its presence test says there is one, else nil.
template <Getter::Properties P> uuid presentOrNil(Getter const& getter, uuid const& element) {
  return getter.has<P>(element) ? getter.get<P>(element) : boost::uuids::nil_uuid();
}

/// The condition elements of a constraint, in collection order; none for a nil constraint.
std::vector<uuid> constraintElementsOf(Getter const& getter, uuid const& constraint) {
  if (constraint.is_nil() || !getter.has<Getter::ConditionConstraintElements>(constraint))
    return {};
  return getter.get<Getter::ConditionConstraintElements>(constraint);
}

/// Asks the backend about every condition element before looking at any answer, then takes
/// the answers in order, each in turn becoming the result, up to the first diagnostic or
/// orphaned one. The answers left over (diagnostics among them) are let go with the list:
/// nothing reports them. No elements leave `result` as it is.
OrphanCheckResult combineConditionElements(SequenceDiagram const& diagram, std::vector<uuid> const& elements,
                                           OrphanCheckResult result) {
  std::vector<OrphanCheckResult> answers;
  answers.reserve(elements.size());
  for (uuid const& element : elements)
    answers.push_back(ElementChecker::isElementOrphanedOrError<syntax::ConditionElement>(diagram, element));
  for (OrphanCheckResult& answer : answers) {
    result = std::move(answer);
    if (isOrphanedOrError(result))
      break;
  }
  return result;
}

/// The check shared by the alt, opt and loop operand infos. Condition text without any
/// condition element counts as orphaned.
OrphanCheckResult operandInfoOrphanedOrError(SequenceDiagram const& diagram, uuid const& element) {
  OrphanCheckResult result = false;
  Getter const& getter = diagram.syntaxGetter();
  if (getter.get<Getter::OperandInfoCondition>(element).empty())
    return result;
  uuid const constraint = getter.get<Getter::OperandInfoConstraint>(element);
  std::vector<uuid> const elements = constraintElementsOf(getter, constraint);
  if (elements.empty())
    return true;
  return combineConditionElements(diagram, elements, std::move(result));
}

/// One entry for every element found, with the boolean check of class T.
template <class T>
void appendStatus(SequenceDiagram const& diagram, FinderResults const& elements,
                  OrphanedElementStatus& status) {
  for (uuid const& element : elements)
    status.emplace_back(element, ElementChecker::isElementOrphaned<T>(diagram, element));
}

} // namespace

// ---- single checks: the root URI first, then the values, the backend last ----------------

template <>
OrphanCheckResult ElementChecker::isElementOrphanedOrError<syntax::Lifeline>(SequenceDiagram const& diagram,
                                                                             uuid const& element) {
  ustring const& rootUri = diagram.getBackendRootUri();
  Getter const& getter = diagram.syntaxGetter();
  ustring const& backendId = getter.get<Getter::NamedElementBackendID>(element);
  ustring const& name = getter.get<Getter::NamedElementName>(element);
  ustring const derivedName = getter.get<Getter::LifelineDerivedName>(element);
  return diagram.getBackendInterface()->isLifelineOrphanedOrError(rootUri, backendId, name, derivedName);
}

template <>
OrphanCheckResult ElementChecker::isElementOrphanedOrError<syntax::MessageEnd>(SequenceDiagram const& diagram,
                                                                               uuid const& element) {
  ustring const& rootUri = diagram.getBackendRootUri();
  ustring const& backendId = diagram.syntaxGetter().get<Getter::NamedElementBackendID>(element);
  return diagram.getBackendInterface()->isMessageEndOrphanedOrError(rootUri, backendId);
}

template <>
OrphanCheckResult ElementChecker::isElementOrphanedOrError<syntax::Message>(SequenceDiagram const& diagram,
                                                                            uuid const& element) {
  ustring const& rootUri = diagram.getBackendRootUri();
  Getter const& getter = diagram.syntaxGetter();
  ustring const& backendId = getter.get<Getter::NamedElementBackendID>(element);
  uuid const start = presentOrNil<Getter::MessageStart>(getter, element);
  uuid const end = presentOrNil<Getter::MessageEnd>(getter, element);
  ustring const& startId = start.is_nil() ? emptyText : getter.get<Getter::NamedElementBackendID>(start);
  ustring const& endId = end.is_nil() ? emptyText : getter.get<Getter::NamedElementBackendID>(end);
  return diagram.getBackendInterface()->isMessageOrphanedOrError(rootUri, backendId, startId, endId);
}

template <>
OrphanCheckResult
ElementChecker::isElementOrphanedOrError<syntax::ConditionElement>(SequenceDiagram const& diagram,
                                                                   uuid const& element) {
  ustring const& rootUri = diagram.getBackendRootUri();
  Getter const& getter = diagram.syntaxGetter();
  ustring const& backendId = getter.has<Getter::NamedElementBackendID>(element)
                                 ? getter.get<Getter::NamedElementBackendID>(element)
                                 : emptyText;
  std::vector<ustring> const& elementFQN = getter.get<Getter::ConditionElementFQN>(element);
  return diagram.getBackendInterface()->isConditionElementOrphanedOrError(rootUri, backendId, elementFQN);
}

// ---- conditions: combinations of condition-element checks --------------------------------

/// Every value is read before the backend is asked. A trigger element that is orphaned (or
/// cannot be checked) decides alone; otherwise every constraint element is asked. Condition
/// text without a trigger element or constraint elements is not orphaned.
template <>
OrphanCheckResult
ElementChecker::isElementOrphanedOrError<syntax::MessageDefinition>(SequenceDiagram const& diagram,
                                                                    uuid const& element) {
  OrphanCheckResult result = false;
  Getter const& getter = diagram.syntaxGetter();
  if (getter.get<Getter::MessageDefinitionCondition>(element).empty())
    return result;
  uuid const trigger = presentOrNil<Getter::MessageDefinitionTrigger>(getter, element);
  uuid const constraint = presentOrNil<Getter::MessageDefinitionConstraint>(getter, element);
  uuid const triggerElement = trigger.is_nil()
                                  ? boost::uuids::nil_uuid()
                                  : presentOrNil<Getter::ConditionTriggerElement>(getter, trigger);
  std::vector<uuid> const constraintElements = constraintElementsOf(getter, constraint);
  if (!triggerElement.is_nil()) {
    result = isElementOrphanedOrError<syntax::ConditionElement>(diagram, triggerElement);
    if (isOrphanedOrError(result))
      return result;
  }
  return combineConditionElements(diagram, constraintElements, std::move(result));
}

template <>
OrphanCheckResult
ElementChecker::isElementOrphanedOrError<syntax::AltOperandInfo>(SequenceDiagram const& diagram,
                                                                 uuid const& element) {
  return operandInfoOrphanedOrError(diagram, element);
}

template <>
OrphanCheckResult
ElementChecker::isElementOrphanedOrError<syntax::OptOperandInfo>(SequenceDiagram const& diagram,
                                                                 uuid const& element) {
  return operandInfoOrphanedOrError(diagram, element);
}

template <>
OrphanCheckResult
ElementChecker::isElementOrphanedOrError<syntax::LoopOperandInfo>(SequenceDiagram const& diagram,
                                                                  uuid const& element) {
  return operandInfoOrphanedOrError(diagram, element);
}

// ---- the boolean form -----------------------------------------------------------------------

template <class T>
std::enable_if_t<is_reference_element<T>::value && !std::is_same_v<T, syntax::ConditionElement>, bool>
ElementChecker::isElementOrphaned(SequenceDiagram const& diagram, uuid const& element) {
  OrphanCheckResult const result = isElementOrphanedOrError<T>(diagram, element);
  bool const* orphaned = boost::get<bool>(&result);
  return orphaned && *orphaned; // a diagnostic is let go: not orphaned
}

template bool ElementChecker::isElementOrphaned<syntax::Lifeline>(SequenceDiagram const&, uuid const&);
template bool ElementChecker::isElementOrphaned<syntax::MessageEnd>(SequenceDiagram const&, uuid const&);
template bool ElementChecker::isElementOrphaned<syntax::Message>(SequenceDiagram const&, uuid const&);
template bool ElementChecker::isElementOrphaned<syntax::MessageDefinition>(SequenceDiagram const&,
                                                                           uuid const&);
template bool ElementChecker::isElementOrphaned<syntax::AltOperandInfo>(SequenceDiagram const&, uuid const&);
template bool ElementChecker::isElementOrphaned<syntax::OptOperandInfo>(SequenceDiagram const&, uuid const&);
template bool ElementChecker::isElementOrphaned<syntax::LoopOperandInfo>(SequenceDiagram const&, uuid const&);

// ---- the whole diagram ---------------------------------------------------------------------

OrphanedElementStatus ElementChecker::getOrphanedElementStatus(SequenceDiagram const& diagram) {
  FinderFactory const& finders = diagram.syntaxFinderFactory();
  FinderResults const lifelines = finders.createFinder<syntax::Lifeline>().findAll();
  FinderResults const messages = finders.createFinder<syntax::Message>().findAll();
  FinderResults const gates = finders.createFinder<syntax::FormalGate>().findAll();
  FinderResults const definitions = finders.createFinder<syntax::MessageDefinition>().findAll();
  FinderResults const altInfos = finders.createFinder<syntax::AltOperandInfo>().findAll();
  FinderResults const optInfos = finders.createFinder<syntax::OptOperandInfo>().findAll();
  FinderResults const loopInfos = finders.createFinder<syntax::LoopOperandInfo>().findAll();

  OrphanedElementStatus status;
  status.reserve(lifelines.size() + messages.size() + gates.size() + definitions.size() + altInfos.size() +
                 optInfos.size() + loopInfos.size());
  appendStatus<syntax::Lifeline>(diagram, lifelines, status);
  appendStatus<syntax::Message>(diagram, messages, status);
  appendStatus<syntax::MessageEnd>(diagram, gates, status);

  // The flag is read once, after the checks that always run.
  if (messageOperandOrphanHighlighting.value() > 0) {
    appendStatus<syntax::MessageDefinition>(diagram, definitions, status);
    appendStatus<syntax::AltOperandInfo>(diagram, altInfos, status);
    appendStatus<syntax::OptOperandInfo>(diagram, optInfos, status);
    appendStatus<syntax::LoopOperandInfo>(diagram, loopInfos, status);
  }
  return status;
}

OrphanedElementStatus ElementChecker::styleOrphanedElements(SequenceDiagram& diagram) {
  OrphanedElementStatus status = getOrphanedElementStatus(diagram);
  diagram.modify([&status](Operations* operations) {
    for (auto const& [element, orphaned] : status)
      operations->updateReferencedElementOrphanState(element, orphaned);
  });
  return status;
}

bool ElementChecker::hasOrphanedElements(SequenceDiagram const& diagram) {
  // `modify` changes the models behind the diagram's implementation object, never the
  // diagram object itself, so this holds also for a diagram defined const.
  OrphanedElementStatus const status = styleOrphanedElements(const_cast<SequenceDiagram&>(diagram));
  return std::any_of(status.begin(), status.end(),
                     [](std::tuple<uuid, bool> const& entry) { return std::get<1>(entry); });
}

} // namespace sd::core
