// Message edits: creating a message with its two ends, its definition, its backend
// elements and its view twins; and moving fragments to another place in the fragment
// chain of the same or another operand.
#include <sd/core/Operations.hpp>

#include "main/CommandErrors.hpp"
#include "main/OperationsLookups.hpp"

#include <boost/uuid/nil_generator.hpp>
#include <boost/uuid/uuid_hash.hpp>

#include <unordered_set>
#include <vector>

namespace sd::core {

namespace syntax = sequencediagram::lang::syntax;
namespace view = sequencediagram::lang::view;

namespace {

/// Refuses a message between `a` and one of the ancestors of `b`; `b` itself is not
/// compared with `a`, so a message from a lifeline to itself passes.
void checkNotAncestor(syntax::Lifeline const& a, syntax::Lifeline const& b) {
  for (syntax::Lifeline ancestor = b->getParent(); ancestor; ancestor = ancestor->getParent())
    if (ancestor == a)
      raiseCommandError(commandKeys::DirectMessageBetweenAncestorAndDescendant);
}

/// The syntax lifeline with that uuid, or a null handle when the uuid names none.
syntax::Lifeline findLifeline(qf::zero::Model const& syntaxModel, boost::uuids::uuid const& uuid) {
  return qf::zero::element_cast<syntax::Lifeline>(syntaxModel->findElement(uuid, 1));
}

/// The message that `end` starts or ends.
syntax::Message messageOf(syntax::MessageEnd const& end) {
  return end->hasStartMessage() ? end->getStartMessage() : end->getEndMessage();
}

} // namespace

boost::uuids::uuid Operations::createMessage(ustring const& name, ustring const& backendId, ustring const& startName,
                                             ustring const& startBackendId, boost::uuids::uuid const& startLifeline,
                                             ustring const& endName, ustring const& endBackendId,
                                             boost::uuids::uuid const& endLifeline, boost::uuids::uuid const& anchor,
                                             boost::uuids::uuid const& operand) const {
  {
    syntax::Lifeline const start = findLifeline(syntaxModel, startLifeline);
    syntax::Lifeline const end = findLifeline(syntaxModel, endLifeline);
    if (start && end) {
      checkNotAncestor(start, end);
      checkNotAncestor(end, start);
    }
  }
  auto const target = getElementOrThrow<syntax::Operand>(operand);
  // The anchor is checked before anything exists; the lifelines' lookups that follow raise
  // the same id.
  syntax::Fragment const anchorFragment = getAnchorFragment(target, anchor);

  // One end: a gate at the diagram border for a nil lifeline, else an event on it.
  auto const makeEnd = [this](ustring const& endText, ustring const& endId, boost::uuids::uuid const& lifelineUuid) {
    syntax::MessageEnd end;
    if (lifelineUuid.is_nil()) {
      end = syntax::FormalGate::create(syntaxModel, boost::uuids::nil_uuid());
      end->setName(endText);
    } else {
      auto const lifeline = getElementOrThrow<syntax::Lifeline>(lifelineUuid);
      auto const event = syntax::MessageEvent::create(syntaxModel, boost::uuids::nil_uuid());
      event->setName(endText);
      event->setCoveredLifeline(lifeline);
      end = event;
    }
    auto const endBackend = syntax::BackendElement::create(syntaxModel, boost::uuids::nil_uuid());
    endBackend->setElementID(endId);
    endBackend->setSyntaxElement(end);
    return end;
  };
  syntax::MessageEnd const startEnd = makeEnd(startName, startBackendId, startLifeline);
  syntax::MessageEnd const endEnd = makeEnd(endName, endBackendId, endLifeline);

  anchorFragment->setNext(startEnd);
  startEnd->setNext(endEnd);

  auto const message = syntax::Message::create(syntaxModel, boost::uuids::nil_uuid());
  message->setName(name);
  message->setStart(startEnd);
  message->setEnd(endEnd);
  auto const backendElement = syntax::BackendElement::create(syntaxModel, boost::uuids::nil_uuid());
  backendElement->setElementID(backendId);
  backendElement->setSyntaxElement(message);
  target->getMessagesMutable().insert(message);

  auto const definition = syntax::MessageDefinition::create(syntaxModel, boost::uuids::nil_uuid());
  definition->setDefinitionType(syntax::MessageType::SignalTriggered);
  message->setDefinition(definition);

  createViewTwin(startEnd.getUuid());
  createViewTwin(endEnd.getUuid());
  createViewTwin(message.getUuid());
  return message.getUuid();
}

void Operations::moveFragments(std::vector<boost::uuids::uuid> const& fragments, boost::uuids::uuid const& anchor,
                               boost::uuids::uuid const& operand) const {
  auto const target = getElementOrThrow<syntax::Operand>(operand);
  syntax::Fragment const anchorFragment = getAnchorFragment(target, anchor);
  // Every entry is checked before anything moves: a head or tail fragment would leave its
  // chain without an end, the anchor among the entries or an entry twice would move a
  // fragment behind itself.
  std::vector<syntax::Fragment> moved;
  moved.reserve(fragments.size());
  std::unordered_set<boost::uuids::uuid> listed;
  listed.reserve(fragments.size());
  for (boost::uuids::uuid const& uuid : fragments) {
    auto const fragment = getElementOrThrow<syntax::Fragment>(uuid);
    if (fragment == anchorFragment || !listed.insert(uuid).second ||
        fragment->isKindOf(syntax::OperandHeadFragment::metaClass()) ||
        fragment->isKindOf(syntax::OperandTailFragment::metaClass()))
      raiseInvalidModelElement();
    moved.push_back(fragment);
  }
  // Each entry goes directly behind the anchor, so walking the list backwards leaves the
  // entries in list order.
  for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
    syntax::Fragment const& fragment = *it;
    boost::uuids::uuid const formerOperand = fragment->getParent().getUuid();
    fragment->unlink();
    anchorFragment->setNext(fragment);
    if (auto const end = qf::zero::element_cast<syntax::MessageEnd>(fragment)) {
      if (formerOperand != target.getUuid()) {
        syntax::Message const message = messageOf(end);
        if (message && !target->getMessages().contains(message))
          target->getMessagesMutable().insert(message);
      }
    } else if (auto const composite = qf::zero::element_cast<syntax::CompositeFragment>(fragment)) {
      // A composite fragment moved into one of its own operands is refused here by the
      // framework ("ContainmentCycle").
      target->getCompositeFragmentsMutable().insert(composite);
    }
  }
}

} // namespace sd::core
