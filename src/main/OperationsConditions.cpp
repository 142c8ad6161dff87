// Conditions in the syntax model: condition elements, triggers and constraints built from
// what the condition parser found (with their orphaned forms for text that did not parse or
// named no candidate), and the message and operand conditions that store them.
#include <sd/core/Operations.hpp>

#include "condition/ConditionGrammar.hpp"
#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"

#include <sd/core/ConditionParser.hpp>

#include <qf/zero/Visitor.hpp>

#include <boost/uuid/nil_generator.hpp>
#include <boost/variant/get.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;

namespace {

/// Joins the name parts of a condition element into its path.
constexpr char16_t const* kPathSeparator = u".";
/// Stands for an element's path in a parsed expression.
constexpr char16_t const* kElementMarker = u"//";

/// The alternative index of a parse item that holds a condition element.
constexpr int kElementItem = 4;

/// The port names the parser is to recognise: the keys of the condition-data map, in the
/// map's ascending order.
std::vector<ustring> knownNames(PotentialConditionData const& data) {
  std::vector<ustring> names;
  names.reserve(data.getConditionDataMap().size());
  for (auto const& entry : data.getConditionDataMap())
    names.push_back(entry.first);
  return names;
}

/// The names that a parsed trigger's path must equal to be used.
std::vector<ustring> candidateNames(PotentialConditionData const& data) {
  std::vector<ustring> names;
  names.reserve(data.getConditionData().size());
  for (PotentialBase const& item : data.getConditionData())
    names.push_back(item.getName());
  return names;
}

/// The success flag that ends every item list of the parser.
bool accepted(std::vector<ConditionParseItem> const& items) { return boost::get<bool>(items.at(items.size() - 1)); }

/// The path of a stored condition element: its name parts joined by ".", a part standing
/// alone while nothing is in front of it.
ustring pathOf(qf::zero::StringList const& parts) {
  ustring path;
  for (ustring const& part : parts) {
    if (!path.empty())
      path += kPathSeparator;
    path += part;
  }
  return path;
}

/// The path of a parsed element: the head name, then "." and each hierarchy name.
ustring pathOf(ConditionElement const& element) {
  ustring path = element.head.name;
  for (ConditionElementPart const& part : element.hierarchy) {
    path += kPathSeparator;
    path += part.name;
  }
  return path;
}

/// `expression` with the first occurrence (plain substring) of each element's path replaced
/// by the marker, element by element, each search starting again at the front.
ustring parsedExpressionOf(ustring expression, qf::zero::ElementList<syntax::ConditionElement> const& elements) {
  for (syntax::ConditionElement const element : elements) {
    ustring const path = pathOf(element->getElementFQN());
    std::size_t const at = expression.find(path);
    if (at != ustring::npos)
      expression.replace(at, path.size(), kElementMarker);
  }
  return expression;
}

/// The metamodel's trigger type for a parsed one; a value outside the table gives 1.
std::int32_t triggerTypeOf(ConditionTriggerType type) {
  static std::map<ConditionTriggerType, std::int32_t> const table = {
      {ConditionTriggerType::Rising, 1}, {ConditionTriggerType::Falling, 2}, {ConditionTriggerType::Crossing, 3}};
  auto const found = table.find(type);
  return found == table.end() ? 1 : found->second;
}

/// The metamodel's trigger sign for a parsed one; None and every value outside the table
/// give 1.
std::int32_t triggerSignOf(ConditionTriggerSign sign) {
  static std::map<ConditionTriggerSign, std::int32_t> const table = {{ConditionTriggerSign::Plus, 1},
                                                                     {ConditionTriggerSign::Minus, 2}};
  auto const found = table.find(sign);
  return found == table.end() ? 1 : found->second;
}

/// True when accepted trigger items have one of the shapes `triggerTupleOf` reads: element
/// and flag; type, element and flag; type, element, sign and flag; or type, element, sign,
/// offset and flag. Known names that hold grammar characters ("(", "+") can make the parser
/// accept other lists; such a trigger is treated like one that did not parse.
bool hasTriggerShape(std::vector<ConditionParseItem> const& items) {
  auto is = [&](std::size_t i, auto tag) { return boost::get<decltype(tag)>(&items[i]) != nullptr; };
  switch (items.size()) {
  case 2:
    return is(0, ConditionElement{});
  case 3:
    return is(0, ConditionTriggerType{}) && is(1, ConditionElement{});
  case 4:
    return is(0, ConditionTriggerType{}) && is(1, ConditionElement{}) && is(2, ConditionTriggerSign{});
  case 5:
    return is(0, ConditionTriggerType{}) && is(1, ConditionElement{}) && is(2, ConditionTriggerSign{}) &&
           is(3, 0.0);
  default:
    return false;
  }
}

/// The trigger that the items of an accepted trigger describe: a bare reference (element
/// and flag) has type and sign None; otherwise type, element, then the sign when there are
/// more than three items (else Plus) and the offset when there are exactly five (else 0).
ConditionTriggerTuple triggerTupleOf(std::vector<ConditionParseItem> const& items) {
  if (items.size() == 2)
    return {ConditionTriggerType::None, boost::get<ConditionElement>(items.at(0)), ConditionTriggerSign::None, 0.0};
  return {boost::get<ConditionTriggerType>(items.at(0)), boost::get<ConditionElement>(items.at(1)),
          items.size() > 3 ? boost::get<ConditionTriggerSign>(items.at(2)) : ConditionTriggerSign::Plus,
          items.size() == 5 ? boost::get<double>(items.at(3)) : 0.0};
}

} // namespace

// ---- the operand-guard visitor -----------------------------------------------------------

/// Replaces the constraint and condition text of an alt, opt or loop operand info; every
/// other class raises "OperandTypeDoesNotSupportGuardCondition" before anything changes.
/// Lives for one call of `setOperandCondition`, with its own copies of the text and data.
class Operations::SetOperandConditionVisitor : public qf::zero::Visitor<void> {
public:
  SetOperandConditionVisitor(Operations const* owner, ustring conditionText, PotentialConditionData conditionData)
      : operations(owner), text(std::move(conditionText)), data(std::move(conditionData)) {
    registerHandler(syntax::AltOperandInfo::metaClass(), [this](qf::zero::ModelElement const& element) {
      visit(qf::zero::element_cast<syntax::AltOperandInfo>(element));
    });
    registerHandler(syntax::OptOperandInfo::metaClass(), [this](qf::zero::ModelElement const& element) {
      visit(qf::zero::element_cast<syntax::OptOperandInfo>(element));
    });
    registerHandler(syntax::LoopOperandInfo::metaClass(), [this](qf::zero::ModelElement const& element) {
      visit(qf::zero::element_cast<syntax::LoopOperandInfo>(element));
    });
    registerHandler(qf::zero::ModelElement::metaClass(), [](qf::zero::ModelElement const&) { visitUnsupported(); });
  }

  /// Dispatches `info` to the handler of its class.
  void dispatch(qf::zero::ModelElement const& info) { qf::zero::Visitor<void>::visit(info); }

  template <class Info> void visit(Info const& info) {
    std::vector<ConditionParseItem> const items = ConditionParser::parseConditionConstraint(text, knownNames(data));
    bool const guardAccepted = accepted(items);
    if (info->hasConstraint())
      info->getConstraint()->destroy();
    boost::uuids::uuid const created = guardAccepted ? operations->createConditionConstraint(text, items, data)
                                                     : operations->createOrphanedConditionConstraint(text);
    info->setConstraint(operations->getElementOrThrow<syntax::ConditionConstraint>(created));
    info->setCondition(text);
  }

private:
  [[noreturn]] static void visitUnsupported() {
    raiseCommandError(commandKeys::OperandTypeDoesNotSupportGuardCondition);
  }

  Operations const* operations;
  ustring text;
  PotentialConditionData data;
};

// ---- condition elements ------------------------------------------------------------------

boost::uuids::uuid Operations::createConditionElement(ConditionElement const& element,
                                                      PotentialConditionData const& data) const {
  qf::zero::StringList names;
  names.reserve(element.hierarchy.size() + 1);
  names.push_back(element.head.name);
  for (ConditionElementPart const& part : element.hierarchy)
    names.push_back(part.name);

  auto const conditionElement = syntax::ConditionElement::create(syntaxModel, boost::uuids::nil_uuid());
  conditionElement->setElementFQN(names);

  auto const& portIds = data.getConditionDataMap();
  auto const found = portIds.find(names.front());
  auto const backendElement = syntax::BackendElement::create(syntaxModel, boost::uuids::nil_uuid());
  backendElement->setElementID(found == portIds.end() ? ustring() : found->second);
  conditionElement->getBackendElementsMutable().insert(backendElement);
  return conditionElement.getUuid();
}

boost::uuids::uuid Operations::createConditionTrigger(ConditionTriggerTuple const& trigger,
                                                      PotentialConditionData const& data) const {
  auto const& [type, element, sign, value] = trigger;
  std::int32_t const metaType = triggerTypeOf(type);
  std::int32_t const metaSign = triggerSignOf(sign);
  auto const conditionElement = getElementOrThrow<syntax::ConditionElement>(createConditionElement(element, data));

  if (type == ConditionTriggerType::None) {
    auto const messageTrigger = syntax::MessageTrigger::create(syntaxModel, boost::uuids::nil_uuid());
    messageTrigger->setElement(conditionElement);
    return messageTrigger.getUuid();
  }
  auto const signalTrigger = syntax::SignalTrigger::create(syntaxModel, boost::uuids::nil_uuid());
  signalTrigger->setType(metaType);
  signalTrigger->setElement(conditionElement);
  signalTrigger->setSign(metaSign);
  signalTrigger->setPositiveReal(value);
  return signalTrigger.getUuid();
}

boost::uuids::uuid Operations::createConditionConstraint(ustring const& expression,
                                                         std::vector<ConditionParseItem> const& items,
                                                         PotentialConditionData const& data) const {
  std::vector<syntax::ConditionElement> elements;
  for (ConditionParseItem const& item : items)
    if (item.which() == kElementItem)
      elements.push_back(getElementOrThrow<syntax::ConditionElement>(
          createConditionElement(boost::get<ConditionElement>(item), data)));

  auto const constraint = syntax::ConditionConstraint::create(syntaxModel, boost::uuids::nil_uuid());
  auto constraintElements = constraint->getElementMutable();
  for (syntax::ConditionElement const& element : elements)
    constraintElements.insert(element);

  ustring const parsed = parsedExpressionOf(expression, constraint->getElement());
  constraint->setExpression(expression);
  constraint->setParsedExpression(parsed);
  return constraint.getUuid();
}

boost::uuids::uuid Operations::createOrphanedTrigger() const {
  auto const emptyElement = syntax::ConditionElement::create(syntaxModel, boost::uuids::nil_uuid());
  auto const trigger = syntax::MessageTrigger::create(syntaxModel, boost::uuids::nil_uuid());
  trigger->setElement(emptyElement);
  return trigger.getUuid();
}

boost::uuids::uuid Operations::createOrphanedConditionConstraint(ustring const& text) const {
  auto const emptyElement = syntax::ConditionElement::create(syntaxModel, boost::uuids::nil_uuid());
  auto const constraint = syntax::ConditionConstraint::create(syntaxModel, boost::uuids::nil_uuid());
  constraint->setExpression(text);
  constraint->setParsedExpression(text);
  constraint->getElementMutable().insert(emptyElement);
  return constraint.getUuid();
}

// ---- message and operand conditions ------------------------------------------------------

void Operations::setMessageCondition(boost::uuids::uuid const& message, ustring const& text,
                                     PotentialConditionData const& data) const {
  syntax::MessageDefinition const definition = getElementOrThrow<syntax::Message>(message)->getDefinition();
  // Every message is made with its definition; one without it has nowhere to keep a condition.
  if (!definition)
    raiseInvalidModelElement();

  std::vector<ustring> const candidates = candidateNames(data);
  ConditionParseResult const parsed = ConditionParser::parseCondition(text, knownNames(data));
  std::vector<ConditionParseItem> triggerItems = parsed.get<0>();
  // The type item of a first alternative that failed right after its keyword stays in front
  // of the bare reference that the second alternative found («risingEdge.s» with the known
  // name «risingEdge»): the trigger has a type only when "(" follows the keyword.
  if (!triggerItems.empty() && boost::get<ConditionTriggerType>(&triggerItems.front()) != nullptr &&
      !opensTriggerTypeCall(parsed.get<2>()))
    triggerItems.erase(triggerItems.begin());
  std::vector<ConditionParseItem> const& constraintItems = parsed.get<1>();
  bool const triggerAccepted = accepted(triggerItems) && hasTriggerShape(triggerItems);
  bool const constraintAccepted = accepted(constraintItems);

  // The old condition goes whatever the text gives, before anything new exists.
  if (definition->hasTrigger())
    definition->getTrigger()->destroy();
  if (definition->hasConstraint())
    definition->getConstraint()->destroy();

  if (!triggerAccepted || !constraintAccepted) {
    auto const trigger = getElementOrThrow<syntax::ConditionTrigger>(createOrphanedTrigger());
    auto const constraint = getElementOrThrow<syntax::ConditionConstraint>(createOrphanedConditionConstraint(text));
    definition->setDefinitionType(syntax::MessageType::MessageTriggered);
    definition->setTrigger(trigger);
    definition->setConstraint(constraint);
    definition->setCondition(text);
    return;
  }

  ConditionTriggerTuple const tuple = triggerTupleOf(triggerItems);
  bool const isCandidate =
      std::find(candidates.begin(), candidates.end(), pathOf(std::get<1>(tuple))) != candidates.end();
  auto const trigger = getElementOrThrow<syntax::ConditionTrigger>(isCandidate ? createConditionTrigger(tuple, data)
                                                                               : createOrphanedTrigger());
  definition->setTrigger(trigger);
  definition->setDefinitionType(trigger->isKindOf(syntax::MessageTrigger::metaClass())
                                    ? syntax::MessageType::MessageTriggered
                                    : syntax::MessageType::SignalTriggered);

  auto const constraint =
      getElementOrThrow<syntax::ConditionConstraint>(createConditionConstraint(parsed.get<3>(), constraintItems, data));
  definition->setConstraint(constraint);
  definition->setCondition(text);
}

void Operations::setOperandCondition(boost::uuids::uuid const& operand, ustring const& text,
                                     PotentialConditionData const& data) const {
  syntax::OperandInfo const info = getElementOrThrow<syntax::Operand>(operand)->getOperandInfo();
  if (!info)
    return;
  SetOperandConditionVisitor visitor(this, text, data);
  visitor.dispatch(info);
}

} // namespace sd::core
